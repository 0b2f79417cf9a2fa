/*
 * Drives the insurance interface class clsI_TAVRYB the way a host does, both through its direct
 * members and through late-bound Invoke by dispatch number, against a test host database and a
 * scripted UI that records every box shown. InitInsure fills globals such as gblnInit, gstr医院编码,
 * gintInsure and grs门诊明细. Those globals are per thread: a fresh thread sees none of them. Each new
 * instance becomes gclsInsure and reuses the shared gobjComLib. Windows come from callbacks
 * registered per module number and run through RunOnGuiThread, which needs a thread running the Qt
 * event loop and otherwise fails once SetGuiWait's wait ends.
 */
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "interface/frmIdentifyTAVRYB.h"
#include "interface/guithread.h"
#include "platform/centre/centre.h"
#include "interface/startup.h"
#include "platform/com/classregistry.h"
#include "platform/settings/registry.h"
#include "platform/ui/forms.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPushButton>
#include <atomic>
#include <optional>
#include <thread>

using namespace kv;

namespace {

class HostInterface : public ::testing::Test {
protected:
    // Transaction state is reset before the database opens, so no test starts inside a transaction
    // left by the one before. cn is the same connection, held as the ConnectionPtr type that
    // InitInsure and CodeMan take.
    void SetUp() override {
        test::ResetTransactionState();
        db = test::openHostDb();
        cn = db;
    }
    test::TempSettings settings;
    // Records every message box the code under test shows. Tests read it through shown(), last()
    // and prompts(), and clear it between cases.
    test::ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    ConnectionPtr cn;
};

// The by-reference arguments below start with distinct values (7, 5, 3, "keep", "m"), so a member
// that wrote any of them back would fail the checks after the calls. No member may show a box
// either.
TEST_F(HostInterface, FixedAnswersLeaveByReferenceArgumentsAlone) {
    clsI_TAVRYB cls;
    EXPECT_EQ(cls.Version(), QStringLiteral("1.0.1"));
    cls.setVersion(QStringLiteral("x"));
    EXPECT_EQ(cls.Version(), QStringLiteral("x"));
    EXPECT_EQ(cls.I_RegInfo(), QStringLiteral("901|岚屿模拟医保|用于按医保政策结算"));
    // I_Support answers "1" for codes 0 and 1 and an empty string for 2.
    EXPECT_EQ(cls.I_Support(0), QStringLiteral("1"));
    EXPECT_EQ(cls.I_Support(1), QStringLiteral("1"));
    EXPECT_EQ(cls.I_Support(2), QString());
    EXPECT_FALSE(cls.EndInsure());

    std::int32_t id = 7;
    Currency amount = Currency::fromInt(5);
    QString adv = QStringLiteral("keep");
    EXPECT_FALSE(cls.RegistSwap(id, amount, 697, adv));
    EXPECT_FALSE(cls.RegistDelSwap(id, 697, adv));
    EXPECT_FALSE(cls.TransferSwap(id, amount, 697, adv));
    EXPECT_FALSE(cls.TransferDelSwap(id, 697, adv));
    EXPECT_EQ(cls.SelfBalance(id, adv), Currency());
    QString msg = QStringLiteral("m");
    EXPECT_TRUE(cls.TranChargeDetail(1, QStringLiteral("A1"), 1, 1, msg, 1, 697, adv));
    std::int32_t page = 3;
    EXPECT_TRUE(cls.ModiPatiSwap(id, page, 697, adv));
    EXPECT_EQ(cls.GetItemInsure(id, page, amount, true, 697, adv), QString());
    EXPECT_EQ(cls.Identify2(adv, msg), QString());
    EXPECT_EQ(cls.BusinessAffirm(1, true), QString());
    EXPECT_EQ(cls.GetItemInfo(697, 1, 2), QString());
    EXPECT_EQ(id, 7);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(amount, Currency::fromInt(5));
    EXPECT_EQ(adv, QStringLiteral("keep"));
    EXPECT_EQ(msg, QStringLiteral("m"));
    EXPECT_TRUE(ui->shown().empty());
}

// The first list answers true and the second false on a fresh instance. Codes 36 and 44 are in the
// false list until InitInsure has read the class's parameters.
TEST_F(HostInterface, CapabilityTable) {
    clsI_TAVRYB cls;
    for (int code : {0, 1, 10, 12, 13, 16, 17, 25, 28, 30, 32, 33, 34, 35, 39, 41})
        EXPECT_TRUE(cls.GetCapability(std::int16_t(code))) << code;
    for (int code : {-1, 2, 14, 36, 42, 44, 100}) EXPECT_FALSE(cls.GetCapability(std::int16_t(code))) << code;

    // 多次住院结算 switches 36 and 44 on, once a start-up has read it.
    db->execNative("INSERT INTO 保险参数 (险类, 中心, 参数名, 参数值, 是否固定, 序号) VALUES (697, NULL, '多次住院结算', '1', 0, 9)");
    // InitInsure takes the class by reference, so it needs an lvalue rather than the literal.
    std::int16_t insure = 697;
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    EXPECT_TRUE(cls.GetCapability(36));
    EXPECT_TRUE(cls.GetCapability(44));
}

// Both refusals return false and show a prompt. The first still leaves cn stored in gcnOracle. The
// second, a known class whose 医院编码 is NULL, leaves gblnInit false.
TEST_F(HostInterface, InitInsureRefusesAMissingClassOrHospitalCode) {
    clsI_TAVRYB cls;
    std::int16_t missing = 555;
    EXPECT_FALSE(cls.InitInsure(cn, missing));
    EXPECT_EQ(gcnOracle, cn);
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("本地选择的医保类型已经不存在，请重新设置！"));

    db->execNative("UPDATE 保险类别 SET 医院编码 = NULL WHERE 序号 = 901");
    std::int16_t noCode = 901;
    EXPECT_FALSE(cls.InitInsure(cn, noCode));
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("由于未设置医院编号，无法执行医保交易！"));
    EXPECT_FALSE(gblnInit);
}

TEST_F(HostInterface, StartUpRunsOncePerThreadAndTheHospitalCodeFollowsOneRule) {
    // The stored code holds two parts separated by ';'. Only the part before the separator becomes
    // gstr医院编码, here "HOSP001".
    db->execNative("UPDATE 保险类别 SET 医院编码 = 'HOSP001;备用' WHERE 序号 = 697");
    clsI_TAVRYB cls;
    std::int16_t insure = 697;
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    EXPECT_TRUE(gblnInit);
    EXPECT_EQ(gstr医院编码, QStringLiteral("HOSP001"));
    EXPECT_EQ(gstr区域代码, QStringLiteral("100000"));
    // Start-up builds grs门诊明细 as an empty recordset with 23 fields, the fifth (index 4) named
    // 病人id.
    ASSERT_TRUE(grs门诊明细);
    EXPECT_EQ(grs门诊明细->fieldCount(), 23);
    EXPECT_EQ(grs门诊明细->field(4).name, QStringLiteral("病人id"));
    EXPECT_EQ(grs门诊明细->recordCount(), 0);

    // Again for the same class: nothing is built twice.
    RecordsetPtr before = grs门诊明细;
    // A second start-up for the same class keeps the very same recordset object instead of
    // rebuilding it.
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    EXPECT_EQ(grs门诊明细, before);
    EXPECT_EQ(grs门诊明细->fieldCount(), 23);

    // Another class: its code and its class-dependent parameters.
    std::int16_t other = 901;
    // Switching to class 901 re-reads everything that depends on the class: the code becomes H01
    // and gstr区域代码 becomes empty again.
    ASSERT_TRUE(cls.InitInsure(cn, other));
    EXPECT_EQ(gstr医院编码, QStringLiteral("H01"));
    EXPECT_EQ(gintInsure, 901);
    EXPECT_EQ(gstr区域代码, QString());

    // Another thread starts from nothing.
    bool otherThreadInit = true;
    QString otherThreadCode = QStringLiteral("?");
    // The lambda reads the globals on a new thread. It sees the defaults, false and an empty code,
    // even though this thread has just initialised.
    std::thread t([&] { otherThreadInit = gblnInit; otherThreadCode = gstr医院编码; });
    t.join();
    EXPECT_FALSE(otherThreadInit);
    EXPECT_EQ(otherThreadCode, QString());
}

// gclsInsure always points at the newest instance, while gobjComLib is created once and then
// shared.
TEST_F(HostInterface, ASecondInstanceBecomesTheNewestAndSharesTheServices) {
    auto first = std::make_unique<clsI_TAVRYB>();
    EXPECT_EQ(gclsInsure, first.get());
    auto services = gobjComLib;
    ASSERT_TRUE(services);
    auto second = std::make_unique<clsI_TAVRYB>();
    EXPECT_EQ(gclsInsure, second.get());
    EXPECT_EQ(gobjComLib, services);
    // Releasing the newest instance clears gclsInsure even though first is still alive. It does
    // not fall back to first.
    second.reset();
    EXPECT_EQ(gclsInsure, nullptr);
    // A window calling back after the release gets an instance that answers.
    EXPECT_EQ(Insure().I_RegInfo(), QStringLiteral("901|岚屿模拟医保|用于按医保政策结算"));
    EXPECT_EQ(gclsInsure, &Insure());
    EXPECT_EQ(gobjComLib, services);
}

// The window registered for module 1600 opens only for a CodeMan call with that module. Calls for
// 1602 and 1700 open nothing but still set glngSys, gstrDbUser and gstrMatch "0".
TEST_F(HostInterface, CodeManOpensTheWindowOfItsModuleOnly) {
    clsI_TAVRYB cls;
    int opened = 0;
    RegisterMaintenanceWindow(1600, [&](QWidget*, std::int16_t insure) {
        ++opened;
        EXPECT_EQ(insure, 697);
    });
    QWidget* owner = nullptr;
    cls.CodeMan(100, 1602, cn, owner, QStringLiteral("KVHIS"), 697);
    cls.CodeMan(100, 1700, cn, owner, QStringLiteral("KVHIS"), 697);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(glngSys, 100);
    EXPECT_EQ(gstrDbUser, QStringLiteral("KVHIS"));
    EXPECT_EQ(gstrMatch, QStringLiteral("0"));
    // Only this call reaches the callback, which checks that the class 697 is passed through. It
    // also leaves gstrPrivs non-empty.
    cls.CodeMan(100, 1600, cn, owner, QStringLiteral("KVHIS"), 697);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(gstrPrivs.isEmpty());
    // The callback captures this test's local counter by reference. It is unregistered with
    // nullptr so that no later CodeMan call reaches it after the counter is gone.
    RegisterMaintenanceWindow(1600, nullptr);
}

TEST_F(HostInterface, AWindowRegisteredOnTheLoadingThreadOpensFromAnyThread) {
    // The component's registrars run on the thread that loads it; a host may
    // call CodeMan from another one.
    int opened = 0;
    // Registration happens on a thread that has ended before CodeMan runs on the main thread. The
    // opening shows the registry is not kept per thread.
    std::thread loader([&] { RegisterMaintenanceWindow(1600, [&](QWidget*, std::int16_t) { ++opened; }); });
    loader.join();
    clsI_TAVRYB cls;
    QWidget* owner = nullptr;
    cls.CodeMan(100, 1600, cn, owner, QStringLiteral("KVHIS"), 697);
    EXPECT_EQ(opened, 1);
    RegisterMaintenanceWindow(1600, nullptr);
}

TEST_F(HostInterface, CloseWindowsUnloadsEveryWindow) {
    clsI_TAVRYB cls;
    // With no windows loaded, CloseWindows still answers true.
    EXPECT_TRUE(cls.CloseWindows());
    auto* w = new QWidget;
    // Forms::add puts the widget in the list that count() reports and that CloseWindows unloads.
    ui::Forms::add(w);
    w->show();
    EXPECT_EQ(ui::Forms::count(), 1);
    EXPECT_TRUE(cls.CloseWindows());
    EXPECT_EQ(ui::Forms::count(), 0);
}

TEST_F(HostInterface, LateBindingByDispid) {
    clsI_TAVRYB cls;
    std::vector<DispArg> none;
    EXPECT_EQ(cls.Invoke(dispid::Version, InvokeKind::PropertyGet, none).toText(), QStringLiteral("1.0.1"));
    // Name lookup ignores case: "i_reginfo" finds I_RegInfo's number, and Invoke on that number
    // returns the registration text. An unknown name gives -1.
    EXPECT_EQ(_clsI_TAVRYB::GetIDOfName(QStringLiteral("i_reginfo")), 0x6003001E);
    EXPECT_EQ(_clsI_TAVRYB::GetIDOfName(QStringLiteral("RePrintBill")), dispid::RePrintBill);
    EXPECT_EQ(_clsI_TAVRYB::GetIDOfName(QStringLiteral("Nope")), -1);
    EXPECT_EQ(cls.Invoke(0x6003001E, InvokeKind::Method, none).toText(),
              QStringLiteral("901|岚屿模拟医保|用于按医保政策结算"));

    std::vector<DispArg> cap{DispArg(Variant(36))};
    // Dispatch 0x60030005 with 36 answers false, matching GetCapability on an instance that has
    // not started up.
    EXPECT_FALSE(cls.Invoke(0x60030005, InvokeKind::Method, cap).toBool());

    // InitInsure writes its by-reference class back.
    std::vector<DispArg> init{DispArg(cn), DispArg(Variant(697))};
    // The second argument is passed by reference. After the call it holds the class that
    // InitInsure wrote back, still 697.
    EXPECT_TRUE(cls.Invoke(0x60030003, InvokeKind::Method, init).toBool());
    EXPECT_EQ(init[1].value.toLong(), 697);

    std::vector<DispArg> regist{DispArg(Variant(7)), DispArg(Variant(Currency::fromInt(5))), DispArg(Variant(697))};
    // With arguments 7, 5 and 697 the call answers false and leaves the first argument at 7.
    EXPECT_FALSE(cls.Invoke(0x60030009, InvokeKind::Method, regist).toBool());
    EXPECT_EQ(regist[0].value.toLong(), 7);

    std::vector<DispArg> tooFew;
    // An empty argument list raises Error both for a number that has parameters and for
    // 0x60030018, which the comment calls the free number.
    EXPECT_THROW(cls.Invoke(0x60030007, InvokeKind::Method, tooFew), Error);
    EXPECT_THROW(cls.Invoke(0x60030018, InvokeKind::Method, tooFew), Error);  // the free number
}

// A late-bound argument out of range of its long or short parameter raises
// 溢出 (6) before the member runs: nothing is read, asked or shown (a
// wrapped 4294973298 would be checkout 6002).
TEST_F(HostInterface, LateBoundArgumentOutOfRangeOverflowsAndCallsNothing) {
    clsI_TAVRYB cls;
    std::vector<DispArg> init{DispArg(cn), DispArg(Variant(697))};
    // The class is started first, so any member that was reached would go on to read the database
    // or show a box. The box list is then cleared so only boxes from the cases count.
    ASSERT_TRUE(cls.Invoke(0x60030003, InvokeKind::Method, init).toBool());
    ui->clear();
    struct Case {
        const char* what;
        long id;
        std::vector<Variant> args;
    };
    // 4294973298 exceeds a 32-bit long both as an integer and as a double; wrapped it would be
    // 4294973298 - 4294967296 = 6002. -2147483649 is one below the long minimum. 99999 exceeds a
    // 16-bit short whether it comes as a number or as text.
    const Case cases[] = {
        {"long checkout of ClinicDelSwap", 0x6003000D, {Variant(4294973298LL), Variant(true), Variant(697)}},
        {"long checkout of SettleDelSwap", 0x60030012, {Variant(4294973298.0), Variant(697)}},
        {"negative long", 0x6003000D, {Variant(-2147483649LL), Variant(true), Variant(697)}},
        {"short class of ClinicDelSwap", 0x6003000D, {Variant(6002), Variant(true), Variant(99999)}},
        {"short class as text", 0x60030012, {Variant(6002), Variant(QStringLiteral("99999"))}},
        {"short of GetCapability", 0x60030005, {Variant(99999)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DispArg> args;
        for (const Variant& v : c.args) args.emplace_back(v);
        try {
            cls.Invoke(c.id, InvokeKind::Method, args);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 6);
        }
        EXPECT_TRUE(ui->shown().empty());
        // The first argument is compared with its original even when a later argument is the one
        // out of range. A failed call must write nothing back, whichever argument caused it.
        EXPECT_EQ(args[0].value, c.args[0]);  // nothing written back
    }
    // The limits themselves pass.
    std::vector<DispArg> edge{DispArg(Variant(2147483647LL)), DispArg(Variant(true)), DispArg(Variant(697))};
    EXPECT_TRUE(cls.Invoke(0x6003000D, InvokeKind::Method, edge).toBool());
}

// Two host threads identifying at once, many times in a row: each card
// dialog runs on the GUI thread with its own thread's state, one at a time,
// and each thread gets its own patient back.
TEST_F(HostInterface, TwoThreadsIdentifyingAtOnceNeverCrash) {
    QTemporaryDir centreDir;
    // Both threads use the same simulated centre file in the temporary folder, with the same card
    // in the reader.
    centre::useSimulatedCentre(centreDir.filePath(QStringLiteral("centre.db")), true);
    centre::simulatorControl({QStringLiteral("card"), QStringLiteral("0101000001")});
    constexpr int kRounds = 25;
    std::atomic<int> finished{0}, identified{0}, onGui{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        try {
            // Each thread has its own scripted UI, database, connection and instance. It also runs
            // its own InitInsure, because the start-up globals are per thread.
            test::ScriptedUi threadUi;
            auto threadDb = test::openHostDb();
            ConnectionPtr threadCn = threadDb;
            clsI_TAVRYB cls;
            std::int16_t insure = 697;
            if (!cls.InitInsure(threadCn, insure)) failed = true;
            for (int round = 0; round < kRounds; ++round) {
                threadUi->dialog(QStringLiteral("frmIdentifyTAVRYB"), [&](QDialog& d) {
                    // The handler counts how often it runs on the GUI thread. A count of 50 after
                    // both threads shows every dialog was handed over to that thread.
                    if (OnGuiThread()) ++onGui;
                    auto& dlg = dynamic_cast<frmIdentifyTAVRYB&>(d);
                    dlg.Com_读卡()->click();
                    dlg.chooseVisitType(0);
                    dlg.Com_确定()->click();
                    // If 确定 did not accept, 退出 closes the dialog so that Identify returns and the
                    // loop can go on.
                    if (dlg.result() != QDialog::Accepted) dlg.Com_退出()->click();
                    return dlg.result();
                });
                BYTE type = 0;
                std::int32_t patient = 0;
                QString advance;
                const QString identity = cls.Identify(type, patient, insure, advance);
                const QStringList f = identity.split(u';');
                // The identity names the patient filed in this thread's own database.
                if (patient > 0 && f.size() > 8 && f[8] == QString::number(patient) &&
                    threadDb->openRecordset(QStringLiteral("select 姓名 from 病人信息 where 病人ID=%1").arg(patient))
                            ->recordCount() == 1)
                    ++identified;
            }
        } catch (...) {
            // Catching everything keeps an exception from escaping the thread function, where
            // std::terminate would end the whole test run. The failure is recorded instead.
            failed = true;
        }
        ++finished;
    };
    std::thread a(worker), b(worker);
    // The GUI thread runs its event loop meanwhile, as a host's does.
    while (finished < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    // Two threads of 25 rounds each, so 50 identifications, each naming a patient filed in that
    // thread's own database.
    EXPECT_EQ(identified, 2 * kRounds);
    EXPECT_EQ(onGui, 2 * kRounds);
}

// Without a GUI thread taking it up, a window asked for on another thread is
// refused with an error instead of being built on that thread.
TEST_F(HostInterface, WindowOnAnotherThreadWithoutARunningGuiThreadIsRefused) {
    // A 200 ms wait makes the refusal arrive quickly. The 30 s wait is restored at the end, so
    // later tests that do pump events are not cut short.
    SetGuiWait(std::chrono::milliseconds(200));
    std::optional<long> number;
    std::thread t([&] {
        try {
            RunOnGuiThread([] {});
        } catch (const Error& e) {
            number = e.number();
        }
    });
    // The GUI thread is blocked in join() here: it never takes the window up.
    t.join();
    SetGuiWait(std::chrono::seconds(30));
    ASSERT_TRUE(number.has_value());
    // The refusal is an Error with number 5, raised on the asking thread rather than building the
    // window there.
    EXPECT_EQ(*number, 5);
    // Pumping events now runs whatever was posted for the GUI thread after the refusal. The empty
    // task has no effect.
    QCoreApplication::processEvents();  // the abandoned window does nothing
}

TEST(ClassRegistry, HostCreatesTheClassByProgId) {
    QTemporaryDir dir;
    // The registry file lives in a temporary folder, and the path is reset to empty at the end so
    // that other tests do not use this file.
    com::setRegistryPath(dir.filePath(QStringLiteral("classes.ini")));
    // Before registration the ProgId is unknown and createObject raises Error.
    EXPECT_THROW(com::createObject(QString::fromLatin1(kProgIdClsI_TAVRYB)), Error);
    // Registration links the ProgId with the class id and the component library. After it,
    // createObject returns an object that casts to the _clsI_TAVRYB interface.
    com::registerServer(QString::fromLatin1(kProgIdClsI_TAVRYB), QString::fromLatin1(kClsidClsI_TAVRYB),
                        QStringLiteral(KV_COMPONENT_LIBRARY));
    auto obj = com::createObject(QString::fromLatin1(kProgIdClsI_TAVRYB));
    auto* cls = dynamic_cast<_clsI_TAVRYB*>(obj.get());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Version(), QStringLiteral("1.0.1"));
    std::vector<DispArg> none;
    // Dispatch 0x60030017 with argument 1 answers "1" through the object created from the
    // registry.
    EXPECT_EQ(cls->Invoke(0x60030017, InvokeKind::Method, *std::make_unique<std::vector<DispArg>>(
                                                               std::vector<DispArg>{DispArg(Variant(1))})).toText(),
              QStringLiteral("1"));
    EXPECT_TRUE(cls->CloseWindows());
    // After unregistering, creating by the same ProgId fails again.
    com::unregisterServer(QString::fromLatin1(kProgIdClsI_TAVRYB));
    EXPECT_THROW(com::createObject(QString::fromLatin1(kProgIdClsI_TAVRYB)), Error);
    com::setRegistryPath(QString());
}

}  // namespace
