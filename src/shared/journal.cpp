#include "journal.h"

#include "businesslog.h"
#include "globals.h"
#include "texthelpers.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/core/process.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace kv::journal {
namespace {

const QString kIntent = QStringLiteral("医保交易意图");
const QString kReply = QStringLiteral("医保交易应答");
const QString kDone = QStringLiteral("医保交易完成");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The intents read from one business-log folder, in order, with the ids
// that are completed.  Shared by every thread of the process.
struct Memory {
    std::mutex mutex;
    QString folder;  // empty: nothing read yet
    std::vector<Intent> open;
    // Intents of this process whose call has returned, the reply line
    // written or not (a log that failed after the acceptance).
    QSet<QString> repliedHere;
};

Memory& memory() {
    static Memory m;
    return m;
}

QString clean(QString value) {
    return FullWidthSeparators(std::move(value), u"|").replace(u'\r', u' ').replace(u'\n', u' ');
}

QString intentLine(const Intent& i) {
    return QStringList{kIntent,
                       i.id,
                       clean(i.what),
                       QStringLiteral("结帐ID=%1").arg(i.checkout),
                       QStringLiteral("病人ID=%1").arg(i.patient),
                       QStringLiteral("主页ID=%1").arg(i.stay),
                       QStringLiteral("流水号=") + clean(i.serial),
                       QStringLiteral("金额=") + clean(i.amounts),
                       QStringLiteral("时间=") + i.time,
                       QStringLiteral("主机=") + clean(i.host),
                       QStringLiteral("进程=%1").arg(i.pid),
                       QStringLiteral("进程启动=") + clean(i.processStart)}
               .join(u'|') +
           (i.details.isEmpty() ? QString() : QStringLiteral("|明细ID=") + clean(i.details));
}

QString valueOf(const QStringList& fields, const QString& key) {
    const QString prefix = key + u'=';
    for (const QString& f : fields)
        if (f.startsWith(prefix)) return f.mid(prefix.size());
    return QString();
}

// Adds the intents, replies and completions of one day file, in order.
void readFile(const QString& path, std::vector<Intent>& intents, QHash<QString, qsizetype>& at,
              QHash<QString, bool>& done) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray marker = kIntent.toUtf8().left(12);  // every line kind begins "医保交易"
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine();
        if (!raw.startsWith(marker)) continue;
        const QStringList fields = QString::fromUtf8(raw).trimmed().split(u'|');
        if (fields.size() < 3) continue;
        if (fields.at(0) == kDone) {
            done.insert(fields.at(1), true);
        } else if (fields.at(0) == kReply) {
            const auto found = at.constFind(fields.at(1));
            if (found == at.constEnd()) continue;
            Intent& i = intents[*found];
            i.replied = true;
            const QString serial = valueOf(fields, QStringLiteral("流水号"));
            if (!serial.isEmpty()) i.serial = serial;
        } else if (fields.at(0) == kIntent) {
            Intent i;
            i.id = fields.at(1);
            i.what = fields.at(2);
            i.checkout = valueOf(fields, QStringLiteral("结帐ID")).toLongLong();
            i.patient = valueOf(fields, QStringLiteral("病人ID")).toLongLong();
            i.stay = valueOf(fields, QStringLiteral("主页ID")).toLongLong();
            i.serial = valueOf(fields, QStringLiteral("流水号"));
            i.amounts = valueOf(fields, QStringLiteral("金额"));
            i.time = valueOf(fields, QStringLiteral("时间"));
            i.details = valueOf(fields, QStringLiteral("明细ID"));
            i.host = valueOf(fields, QStringLiteral("主机"));
            i.pid = valueOf(fields, QStringLiteral("进程")).toLongLong();
            i.processStart = valueOf(fields, QStringLiteral("进程启动"));
            at.insert(i.id, qsizetype(intents.size()));
            intents.push_back(std::move(i));
        }
    }
}

std::vector<Intent> scan(const QString& folder) {
    std::vector<Intent> intents;
    QHash<QString, qsizetype> at;
    QHash<QString, bool> done;
    const QDate last = businesslog::today();
    for (int back = kScanDays - 1; back >= -1; --back) {  // -1: a file dated tomorrow by a clock change
        const QDate day = last.addDays(-back);
        readFile(folder + u'/' + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"), intents, at, done);
    }
    std::vector<Intent> open;
    for (Intent& i : intents)
        if (!done.contains(i.id)) open.push_back(std::move(i));
    return open;
}

bool writtenHere(const Intent& i) {
    const ProcessIdentity me = currentProcess();
    return i.host == me.host && i.pid == me.pid && i.processStart == me.started;
}

// An intent another process wrote and had not answered when it was read:
// what memory holds of it may be out of date.
bool mayHaveMoved(const Intent& i) { return !i.replied && !writtenHere(i); }

std::vector<Intent> notInFlight(const std::vector<Intent>& open) {
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<Intent> out;
    for (const Intent& i : open)
        if (!inFlight(i, now)) out.push_back(i);
    return out;
}

// The open intents of the folder, with what this process knows of its own.
std::vector<Intent> scanKnown(Memory& m) {
    std::vector<Intent> open = scan(m.folder);
    for (Intent& i : open)
        if (m.repliedHere.contains(i.id)) i.replied = true;
    return open;
}

// The memory for the folder in use, read when it was not yet.
Memory& loaded(std::unique_lock<std::mutex>& lock) {
    Memory& m = memory();
    lock = std::unique_lock(m.mutex);
    const QString folder = businesslog::folder();
    if (m.folder != folder) {
        m.folder = folder;
        m.open = scanKnown(m);
    }
    return m;
}

void toErrorLog(const kv::Error& e) {
    comlib::setCurrentError(e);
    CreateServiceComponents();
    gobjComLib->SaveErrLog();
}

std::atomic<long long> spentNs{0};

// Adds the time of a trace write to the process's total.
struct Timed {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timed() {
        spentNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

QString newId() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

}  // namespace

void begin(Intent& intent) {
    const Timed timed;
    intent.id = newId();
    intent.time = QDateTime::currentDateTime().toString(kTimeFormat);
    const ProcessIdentity me = currentProcess();
    intent.host = me.host;
    intent.pid = me.pid;
    intent.processStart = me.started;
    intent.replied = false;
    std::unique_lock<std::mutex> lock;
    Memory& m = loaded(lock);
    businesslog::appendSynced(intentLine(intent));  // raises: the call does not go on
    m.open.push_back(intent);
}

bool start(Intent& intent) {
    try {
        begin(intent);
        return true;
    } catch (const kv::Error& e) {
        toErrorLog(e);
        ui::MsgBox(QStringLiteral("业务日志无法写入，医保%1没有执行：%2").arg(intent.what, e.description()),
                   ui::vbCritical, gstrSysName);
        return false;
    }
}

void note(const QString& text) {
    try {
        WriteLog(text);
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
}

namespace {

// Writes a completion line and forgets the intent; raises when not written.
void writeCompletion(Memory& m, const Intent& intent, const QString& outcome) {
    // Not flushed: a completion lost in a crash only makes its intent show
    // as open, which is the safe side.
    WriteLog(QStringList{kDone, intent.id, clean(intent.what), clean(outcome)}.join(u'|'));
    std::erase_if(m.open, [&](const Intent& i) { return i.id == intent.id; });
}

void tellCompletionLost(const Intent& intent, const kv::Error& e) {
    toErrorLog(e);
    ui::MsgBox(QStringLiteral("医保%1（流水号：%2）已处理，但业务日志无法写入：%3\r\n下次启动时将提示核对该交易。")
                   .arg(intent.what, intent.serial, e.description()),
               ui::vbExclamation, gstrSysName);
}

// Whether `earlier` is the same operation on the same checkout or stay as
// `done` and carries its serial.
bool sameCall(const Intent& earlier, const Intent& done) {
    if (earlier.id == done.id || earlier.what != done.what || done.serial.isEmpty() || earlier.serial != done.serial)
        return false;
    if (done.checkout != 0) return earlier.checkout == done.checkout;
    return earlier.checkout == 0 && earlier.patient == done.patient && earlier.stay == done.stay;
}

}  // namespace

void replied(Intent& intent, const QString& answer) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    intent.replied = true;
    try {
        std::unique_lock<std::mutex> lock;
        Memory& m = loaded(lock);
        m.repliedHere.insert(intent.id);
        for (Intent& i : m.open)
            if (i.id == intent.id) {
                i.replied = true;
                i.serial = intent.serial;
            }
        WriteLog(QStringList{kReply, intent.id, clean(intent.what), QStringLiteral("流水号=") + clean(intent.serial),
                             clean(answer)}
                     .join(u'|'));
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
}

void notSent(Intent& intent, const QString& reason) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        std::unique_lock<std::mutex> lock;
        writeCompletion(loaded(lock), intent, QStringLiteral("未发送：") + reason);
    } catch (const kv::Error& e) {
        // Nothing reached the centre: the intent left open is the safe side.
        toErrorLog(e);
    }
    intent.id.clear();
}

void complete(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        std::unique_lock<std::mutex> lock;
        writeCompletion(loaded(lock), intent, outcome);
    } catch (const kv::Error& e) {
        tellCompletionLost(intent, e);
    }
}

void recorded(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        std::unique_lock<std::mutex> lock;
        Memory& m = loaded(lock);
        writeCompletion(m, intent, outcome.isEmpty() ? QStringLiteral("已记录") : outcome);
        const QDateTime now = QDateTime::currentDateTime();
        std::vector<Intent> earlier;
        for (const Intent& i : m.open)
            if (sameCall(i, intent) && !inFlight(i, now)) earlier.push_back(i);
        for (const Intent& i : earlier)
            writeCompletion(m, i,
                            QStringLiteral("由%1关闭：同一%2（流水号：%3）已完成并记录").arg(intent.id, intent.what, intent.serial));
    } catch (const kv::Error& e) {
        tellCompletionLost(intent, e);
    }
}

bool logAccepted(const QString& text, const QString& serial) {
    try {
        WriteLog(text);
        return true;
    } catch (const kv::Error& e) {
        toErrorLog(e);
        ui::MsgBox(QStringLiteral("医保中心已受理交易（流水号：%1），业务日志无法写入：%2\r\n医院的记录照常写入，请通知系统管理员。")
                       .arg(serial, e.description()),
                   ui::vbExclamation, gstrSysName);
        return false;
    }
}

std::vector<Intent> rescan() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.folder = businesslog::folder();
    m.open = scanKnown(m);
    return notInFlight(m.open);
}

std::vector<Intent> openFor(long long checkout, long long patient, long long stay) {
    std::unique_lock<std::mutex> lock;
    Memory& m = loaded(lock);
    auto matching = [&] {
        std::vector<Intent> out;
        for (const Intent& i : m.open) {
            const bool match = checkout != 0 ? i.checkout == checkout
                               : stay != 0   ? i.stay == stay && i.patient == patient
                                             : patient != 0 && i.checkout == 0 && i.stay == 0 && i.patient == patient;
            if (match) out.push_back(i);
        }
        return out;
    };
    std::vector<Intent> out = matching();
    if (std::any_of(out.begin(), out.end(), mayHaveMoved)) {
        m.open = scanKnown(m);
        out = matching();
    }
    return notInFlight(out);
}

bool inFlight(const Intent& i, const QDateTime& now) {
    if (i.replied || i.pid == 0 || i.host.isEmpty()) return false;
    const QDateTime written = QDateTime::fromString(i.time, kTimeFormat);
    if (!written.isValid() || written.addSecs(kInFlightSeconds) < now) return false;
    if (i.host != currentProcess().host) return true;  // another machine's process cannot be looked at
    return isRunning(ProcessIdentity{i.host, i.pid, i.processStart});
}

QString describe(const Intent& i) {
    QString where;
    if (i.checkout != 0) where += QStringLiteral("结帐ID %1，").arg(i.checkout);
    if (i.patient != 0) where += QStringLiteral("病人ID %1，").arg(i.patient);
    if (i.stay != 0) where += QStringLiteral("主页ID %1，").arg(i.stay);
    return QStringLiteral("%1 %2：%3流水号 %4%5")
        .arg(i.time, i.what, where, i.serial.isEmpty() ? QStringLiteral("（调用前未知）") : i.serial,
             i.amounts.isEmpty() ? QString() : QStringLiteral("，金额 ") + i.amounts) +
           (i.details.isEmpty() ? QString() : QStringLiteral("，明细ID ") + i.details);
}

QString remedy(const Intent& i) {
    // Kinds whose remedy is not the centre's: what the operator does about
    // an open one.
    struct Kind {
        QString what;
        QString remedy;
    };
    static const std::vector<Kind> kinds{
        {QStringLiteral("农合费用上传"),
         QStringLiteral("农合可能已经收到这批明细，而医院仍记为未上传。下次上传该病人本次住院的费用时会重新发送这些明细，"
                        "农合按明细ID替换，不会重复。")},
        {QStringLiteral("农合明细清空"),
         QStringLiteral("农合可能已经删除了该次住院已上传的明细，而医院的上传标记没有改变。请按流水号再次清空上传明细"
                        "（再次清空是安全的），然后重新上传。")},
    };
    for (const Kind& k : kinds)
        if (k.what == i.what) return k.remedy;
    return QStringLiteral("医保中心可能已经受理该交易而医院没有记录。请按流水号（未知时按病人和日期）"
                          "向医保中心查询该%1是否已完成，核对医院的结算记录后再处理。")
        .arg(i.what);
}

void report(const std::vector<Intent>& open) {
    for (const Intent& i : open) {
        const QString text = QStringLiteral("发现未完成的医保交易：") + describe(i) + QStringLiteral("\r\n") + remedy(i);
        toErrorLog(kv::Error(text, -1, QStringLiteral("医保交易核对")));
        ui::MsgBox(text, ui::vbExclamation, gstrSysName);
    }
}

double secondsSpent() { return double(spentNs.load()) / 1e9; }

void forget() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.folder.clear();
    m.open.clear();
    m.repliedHere.clear();
}

}  // namespace kv::journal
