/*
 * Runs a window function on the Qt GUI thread for any other thread and carries the module's
 * globals across. The caller's globals are captured into a ModuleState and installed on the GUI
 * thread for the call. Afterwards they are captured again and applied back on the caller, while
 * the GUI thread gets its own state back. A Handover shared by both sides records start,
 * completion and abandonment, guarded by a mutex and condition variable. Cross-thread callers are
 * served one at a time, and an exception from the window is rethrown on the calling thread.
 */
#include "guithread.h"

#include "MdlTAVRTB.h"

#include "platform/core/error.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace kv {
namespace {

// The thread-held state a window reads and writes, in one value.
struct ModuleState {
    ConnectionPtr cnOracle;
    QString sql, sysName, userName, privs, dbUser, match, hospital, region;
    UserInfo user;
    long sys = 0;
    int insure = 0;
    std::shared_ptr<comlib::ComLib> comLib;
    std::shared_ptr<comlib::CommFun> commFun;
    std::shared_ptr<comlib::Control> control;
    std::shared_ptr<comlib::Database> database;
    std::shared_ptr<comlib::PrintMode> printMode;
    std::shared_ptr<comlib::Report> report;
    ui::MessageService* messages = nullptr;
    // The transaction module.
    QString type, input, status, data, message, chronic, serial, extra, extension, hospId, total, actual, reimbursed;
    bool init = false, multiStay = false, extended = false;
    std::int16_t visit = 0, injury = 0;
    std::int32_t disease = 0, stay = 0;
    double presettled = 0, hospitalTotal = 0;
    RecordsetPtr lines, tmp;

    // Copies the globals into one value so that apply() can install the same set on another
    // thread. apply() writes back each field captured here.
    static ModuleState capture() {
        ModuleState s;
        s.cnOracle = gcnOracle;
        s.sql = gstrSQL;
        s.sysName = gstrSysName;
        s.user = gUserInfo;
        s.userName = gstrUserName;
        s.sys = glngSys;
        s.privs = gstrPrivs;
        s.dbUser = gstrDbUser;
        s.match = gstrMatch;
        s.insure = gintInsure;
        s.hospital = gstr医院编码;
        s.region = gstr区域代码;
        s.comLib = gobjComLib;
        s.commFun = gobjCommFun;
        s.control = gobjControl;
        s.database = gobjDatabase;
        s.printMode = gobjPrintMode;
        s.report = gobjReport;
        s.messages = &ui::service();
        s.type = gstr交易类型;
        s.input = gstr入参;
        s.status = gstr返回标志;
        s.data = gstr返回数据;
        s.message = gstr返回信息;
        s.init = gblnInit;
        s.multiStay = gbln多次住院结算;
        s.visit = gint就诊类型;
        s.chronic = gstr慢病病种;
        s.serial = gstr就诊流水号;
        s.disease = glng病种ID;
        s.injury = gint外伤;
        s.extra = gstr结算附加;
        s.presettled = gdbl预结算金额;
        s.hospitalTotal = gdbl医院总额;
        s.stay = glng主页ID;
        s.lines = grs门诊明细;
        s.tmp = grsTmp;
        s.extended = gbln返回扩展;
        s.extension = gstr扩展信息;
        s.hospId = gstrHospId;
        s.total = gstr总金额;
        s.actual = gstr实际金额;
        s.reimbursed = gstr进入报销;
        return s;
    }

    void apply() const {
        gcnOracle = cnOracle;
        gstrSQL = sql;
        gstrSysName = sysName;
        gUserInfo = user;
        gstrUserName = userName;
        glngSys = sys;
        gstrPrivs = privs;
        gstrDbUser = dbUser;
        gstrMatch = match;
        gintInsure = insure;
        gstr医院编码 = hospital;
        gstr区域代码 = region;
        gobjComLib = comLib;
        gobjCommFun = commFun;
        gobjControl = control;
        gobjDatabase = database;
        gobjPrintMode = printMode;
        gobjReport = report;
        ui::setService(messages);
        // The service components answer the connection of the thread they run on.
        comlib::setConnectionSource([] { return gcnOracle; });
        gstr交易类型 = type;
        gstr入参 = input;
        gstr返回标志 = status;
        gstr返回数据 = data;
        gstr返回信息 = message;
        gblnInit = init;
        gbln多次住院结算 = multiStay;
        gint就诊类型 = visit;
        gstr慢病病种 = chronic;
        gstr就诊流水号 = serial;
        glng病种ID = disease;
        gint外伤 = injury;
        gstr结算附加 = extra;
        gdbl预结算金额 = presettled;
        gdbl医院总额 = hospitalTotal;
        glng主页ID = stay;
        grs门诊明细 = lines;
        grsTmp = tmp;
        gbln返回扩展 = extended;
        gstr扩展信息 = extension;
        gstrHospId = hospId;
        gstr总金额 = total;
        gstr实际金额 = actual;
        gstr进入报销 = reimbursed;
    }
};

// What the caller and the GUI thread share for one window.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    // The GUI thread sets started before it touches the caller's stack and done after it has
    // finished. A caller that timed out sets abandoned. All three are read and written only under
    // mutex.
    bool started = false, done = false, abandoned = false;
};

// Bounds only the wait for the GUI thread to start the window (30000 ms, that is 30 s). It never
// limits how long the window stays open.
std::atomic<long long> guiWaitMs{30000};

}  // namespace

void SetGuiWait(std::chrono::milliseconds wait) { guiWaitMs = wait.count(); }

// False when no application object exists. Such callers take the cross-thread path and fail there.
bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnGuiThread(const std::function<void()>& window) {
    if (OnGuiThread()) {
        window();
        return;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A QCoreApplication without widgets, or no application at all, has no thread that can show a
    // window.
    if (!app)
        throw Error(QStringLiteral("没有运行中的界面线程，不能在此线程显示窗口。"), err::InvalidProcedureCall,
                    QStringLiteral("医保接口"));

    // Allows one cross-thread window at a time: a second caller blocks here until the first
    // handover has completed.
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> serial(oneAtATime);
    // Held by shared_ptr so that the queued lambda still owns a valid Handover after a timed-out
    // caller has returned.
    auto handover = std::make_shared<Handover>();
    ModuleState mine = ModuleState::capture();
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [handover, &mine, &failure, &window] {
            {
                std::lock_guard lock(handover->mutex);
                if (handover->abandoned) return;  // the caller gave up waiting: its stack is gone
                handover->started = true;
            }
            handover->changed.notify_all();
            // The GUI thread's own globals are saved and the caller's are installed, so the window
            // sees the caller's connection, insurance class and transaction values.
            const ModuleState own = ModuleState::capture();
            mine.apply();
            try {
                window();
            } catch (...) {
                failure = std::current_exception();
            }
            // What the window left behind (for example gstrSQL or gint就诊类型) goes back to the
            // caller through mine, before the GUI thread's own state is restored.
            mine = ModuleState::capture();
            own.apply();
            {
                std::lock_guard lock(handover->mutex);
                handover->done = true;
            }
            handover->changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(handover->mutex);
    if (!handover->changed.wait_for(lock, std::chrono::milliseconds(guiWaitMs.load()), [&] { return handover->started; })) {
        // Set while the mutex is still held. The lambda therefore either sees abandoned and
        // returns without touching anything, or had already set started, in which case the wait
        // would have succeeded.
        handover->abandoned = true;
        throw Error(QStringLiteral("界面线程没有响应，不能显示窗口。"), err::InvalidProcedureCall, QStringLiteral("医保接口"));
    }
    // No timeout once started: the lambda refers to mine, failure and window on this stack, so
    // returning early would leave those references dangling.
    handover->changed.wait(lock, [&] { return handover->done; });
    lock.unlock();
    // The window's results reach the calling thread before any exception it raised is rethrown.
    mine.apply();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kv
