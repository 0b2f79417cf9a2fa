// The account actions against the simulated centre: identity verification
// and the revert to an ordinary patient with its four shared steps.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "accounts/accountactions.h"
#include "accounts/accountstate.h"
#include "platform/comlib/comlib.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"
#include "shared/dialogs/frmChoiceTimes.h"
#include "window_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

namespace {

const char kYesQuestion[] = "从医保病人转为普通病人";

class ActionsTest : public WindowTest {
protected:
    // Patient 1001's stay 1 registered at the centre and marked insured.
    void admitZhang() {
        std::int32_t patient = 1001, page = 1;
        QString no, adv;
        gint就诊类型 = 4;  // an inpatient visit, as the card dialog records it
        // The card filed 张三 with the number the centre knows.
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
        db->executeProcedure(u8("kv_病案主页_补办医保入院(1001,1,697,'急性阑尾炎')"));
    }
    // The window listing every account, with 张三 (1001) current.
    frm医保帐户* openOnZhang() {
        frm医保帐户* w = open();
        accounts::WindowState().mstrFilter = QString();
        w->refresh();
        w->msh帐户_S()->setRow(1);
        EXPECT_EQ(w->msh帐户_S()->TextMatrix(1, 3), u8("1001"));
        return w;
    }
    QStringList procedureCalls() {
        QStringList calls;
        for (const comlib::TraceEntry& e : comlib::traceSink().statements())
            if (e.statement.startsWith(u8("kv_"), Qt::CaseInsensitive)) calls << e.statement;
        return calls;
    }
    struct Tables {
        long registrations;
        Variant stayClass;
        Variant accountState;
        bool operator==(const Tables&) const = default;
    };
    Tables tables(int patient = 1001) {
        return {count(u8("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=%1").arg(patient)),
                scalar(u8("SELECT 险类 FROM 病案主页 WHERE 病人ID=%1 AND 主页ID=1").arg(patient)),
                scalar(u8("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=%1").arg(patient))};
    }
};

}  // namespace

TEST_F(ActionsTest, RevertRunsItsThreeWritesInOrderInOneTransaction) {
    admitZhang();
    frm医保帐户* w = openOnZhang();
    comlib::traceSink().clear();
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(procedureCalls(), (QStringList{u8("kv_保险帐户_出院(1001,697)"), u8("kv_就诊登记记录_DELETE(697,1001,1)"),
                                             u8("KV_病案主页_撤消医保入院(1001,1)")}));
    EXPECT_EQ(ui->prompts(), (QStringList{u8("你是否要将病人“张三”从医保病人转为普通病人？"),
                                          u8("撤消成功，该病人已经由医保病人转为普通病人。")}));
    EXPECT_EQ(ui->shown()[0].message.defaultButton(), 1);  // No preselected
    EXPECT_EQ(tables(), (Tables{0, Variant::null(), Variant(0)}));
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(ActionsTest, CentreRefusalChangesNoTable) {
    admitZhang();
    const Tables before = tables();
    frm医保帐户* w = openOnZhang();
    centre::simulatorControl({u8("fail"), u8("of_updatetreat"), u8("refuse"), u8("不能撤销")});
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(tables(), before);
    EXPECT_TRUE(ui->prompts().last().startsWith(u8("入院撤销失败:不能撤销")));
    EXPECT_EQ(db->transactionLevel(), 0);
}

// The stay's undo belongs to the cancel's host side: when it cannot be
// written, none of the hospital's side is, the operator is told what the
// centre holds, and the cancel stays open in the business log with its
// serial.
TEST_F(ActionsTest, FailingStayUndoWritesNothingAndLeavesTheCancelOpen) {
    admitZhang();
    const QString serial = scalar(u8("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001")).toText();
    ASSERT_FALSE(serial.isEmpty());
    const Tables before = tables();
    frm医保帐户* w = openOnZhang();
    db->execScript(u8("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 "
                      "BEGIN SELECT RAISE(ABORT, '病案已封存'); END;"));
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(tables(), before);
    const QString last = ui->prompts().last();
    EXPECT_TRUE(last.startsWith(u8("医保中心已完成入院登记撤销（流水号：") + serial)) << last.toStdString();
    EXPECT_TRUE(last.contains(u8("病案已封存")));
    bool open = false;
    for (const journal::Intent& i : journal::rescan()) open |= i.what == u8("入院登记撤销") && i.serial == serial;
    EXPECT_TRUE(open);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// The cancel given up there is completed by the next 撤为普通病人 of the
// stay: from the reply the business log recorded, without calling the
// centre again, and the entry is closed.
TEST_F(ActionsTest, AGivenUpCancelIsCompletedByTheNextRevertWithoutTheCentre) {
    admitZhang();
    const QString serial = scalar(u8("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001")).toText();
    frm医保帐户* w = openOnZhang();
    db->execScript(u8("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 "
                      "BEGIN SELECT RAISE(ABORT, '病案已封存'); END;"));
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    ASSERT_EQ(journal::rescan().size(), 1u);

    db->execScript(u8("DROP TRIGGER stay_locked;"));
    const QString calls = centre::simulatorControl({u8("calls")});
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(centre::simulatorControl({u8("calls")}), calls);
    const QStringList told = ui->prompts();
    ASSERT_EQ(told.size(), 3) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[1].startsWith(u8("医保中心已于"))) << told[1].toStdString();
    EXPECT_TRUE(told[1].endsWith(u8("完成入院登记撤销（流水号：%1），现补写医院的记录，未再次调用医保中心。").arg(serial)))
        << told[1].toStdString();
    EXPECT_EQ(told[2], u8("撤消成功，该病人已经由医保病人转为普通病人。"));
    EXPECT_EQ(tables(), (Tables{0, Variant::null(), Variant(0)}));
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(ActionsTest, SharedChecksRefuseWithTheirMessages) {
    frm医保帐户* w = openOnZhang();
    // 1001 has no registration of the class.
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("无法找到病人有效登记记录，无法撤销!?"));
    EXPECT_EQ(ui->last()->message.title, u8("提示"));

    // No reads nothing further.
    comlib::traceSink().clear();
    ui->clear();
    ui->answer(ui::vbNo, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->shown().size(), 1u);
    EXPECT_TRUE(comlib::traceSink().statements().empty());

    // No selected patient: the empty row of an empty list.
    accounts::WindowState().mstrFilter = u8(" and 1=0");
    w->refresh();
    ui->clear();
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("请选择一位医保病人。")});
}

TEST_F(ActionsTest, ChooserListsStaysNewestFirstAndCancelWritesNothing) {
    exec("INSERT INTO 就诊登记记录 (险类, 病人ID, 主页ID, 登记时间, HIS流水号) VALUES (697, 1002, 3, '2026-05-19', 'ZY9')");
    frm医保帐户* w = open();
    w->msh帐户_S()->setRow(1);
    ASSERT_EQ(w->msh帐户_S()->TextMatrix(1, 3), u8("1002"));
    const Tables before = tables(1002);
    ui->answer(ui::vbYes, u8(kYesQuestion));
    ui->dialog("frmChoiceTimes", [](QDialog& d) {
        auto& dlg = shownAs<dialogs::frmChoiceTimes>(d);
        EXPECT_EQ(dlg.cmb()->count(), 2);
        EXPECT_EQ(dlg.cmb()->itemText(0), u8("第3次"));
        EXPECT_EQ(dlg.cmb()->itemText(1), u8("第1次"));
        EXPECT_EQ(dlg.cmb()->currentIndex(), 0);
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
        return dlg.result();
    });
    comlib::traceSink().clear();
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_TRUE(procedureCalls().isEmpty());
    EXPECT_EQ(tables(1002), before);

    // A registration that disappears before the check is reported by name.
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    ui->dialog("frmChoiceTimes", [this](QDialog& d) {
        auto& dlg = shownAs<dialogs::frmChoiceTimes>(d);
        exec("DELETE FROM 就诊登记记录 WHERE 病人ID=1002 AND 主页ID=3");
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
        return dlg.result();
    });
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("病人 李四 无法找到有效的登记信息！"));
}

TEST_F(ActionsTest, VerificationReloadsOnlyForAFiledCard) {
    StubMembers stub;
    accounts::SetMembers(&stub);
    frm医保帐户* w = open();
    exec("UPDATE 保险帐户 SET 就诊时间='2026-05-20 09:00:00' WHERE 病人ID=1003");
    for (const char* identity : {"", "YB1003;;王五;女;1990-07-01;110101199007010022;;1003;x"}) {
        stub.identity = u8(identity);
        w->action(u8("Modify"))->trigger();
        EXPECT_EQ(w->statusText(), *identity ? u8("当前共有3个医保帐户") : u8("当前共有2个医保帐户")) << identity;
    }
    EXPECT_EQ(stub.identifyCalls, 2);
    stub.initResult = false;
    w->action(u8("mnuEditModify"))->trigger();
    EXPECT_EQ(stub.identifyCalls, 2);  // the start-up refused
}

namespace {

// Two desks on one host file: the other desk is a second connection.
using ActionsDesksTest = TwoDesks<ActionsTest>;

}  // namespace

// Another desk's cancel of the stay's registration whose outcome is not
// known: the revert tells it, and while that warning stands the window holds
// no transaction, so the other desk's plain statement and procedure call go
// through within its busy wait.
TEST_F(ActionsDesksTest, TheOtherDeskWritesWhileTheOpenCallsWarningStands) {
    admitZhang();
    frm医保帐户* w = openOnZhang();
    EXPECT_TRUE(journal::rescan().empty());  // this desk has read the log
    {
        const QString time = QDateTime::currentDateTime().addSecs(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QDir().mkpath(businesslog::folder());
        QFile f(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(u8("医保交易意图|rvw1|入院登记撤销|结帐ID=0|病人ID=1001|主页ID=1|流水号=ZYrvw1|金额=|时间=%1|"
                   "主机=另一台电脑|进程=4242|进程启动=1\r\n医保交易应答|rvw1|入院登记撤销|流水号=ZYrvw1|出错：连接中断\r\n")
                    .arg(time)
                    .toUtf8());
    }
    int during = 0;
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    {
        StandingBox standing(*ui, u8("发现未完成的医保交易"), [&] {
            ++during;
            EXPECT_EQ(db->transactionLevel(), 0);
            OtherDeskWrites(*other, u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1002"),
                            u8("kv_保险帐户_更新信息(1002,697,'病种ID','0')"));
        });
        w->action(u8("mnuEditRoll"))->trigger();
    }
    const QStringList shown = ui->prompts();
    EXPECT_EQ(during, 1) << shown.join(u'\n').toStdString();
    ASSERT_EQ(shown.filter(u8("发现未完成的医保交易")).size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.filter(u8("发现未完成的医保交易"))[0].contains(u8("流水号 ZYrvw1")));
    EXPECT_EQ(db->transactionLevel(), 0);
    journal::Intent told;
    told.id = u8("rvw1");
    told.what = u8("入院登记撤销");
    journal::complete(told, u8("测试已核对"));
}

// A second desk's call on the stay stands (its live claim): the revert is
// refused before its call, naming the stay, and writes nothing; once that
// attempt has ended it goes through.
TEST_F(ActionsTest, RevertIsRefusedBeforeItsCallWhileAnotherDesksCallOnTheStayStands) {
    admitZhang();
    const Tables before = tables();
    frm医保帐户* w = openOnZhang();
    exec(u8("INSERT INTO 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) VALUES "
            "('住院','1001|1','ward-pc',4242,'1','%1','other')")
             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    const QString calls = centre::simulatorControl({u8("calls")});
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->prompts(), (QStringList{u8("你是否要将病人“张三”从医保病人转为普通病人？"),
                                          u8("病人[张三]第1次住院正由其他操作员办理医保业务，请稍后再试。")}));
    EXPECT_EQ(centre::simulatorControl({u8("calls")}), calls);
    EXPECT_EQ(tables(), before);

    exec(u8("DELETE FROM 医保调用占用 WHERE 令牌='other'"));
    ui->clear();
    ui->answer(ui::vbYes, u8(kYesQuestion));
    w->action(u8("mnuEditRoll"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8(accounts::kRevertDone));
    EXPECT_EQ(tables(), (Tables{0, Variant::null(), Variant(0)}));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 医保调用占用")), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// 撤为普通病人 whose desk died inside the call after the centre cancelled (no
// reply logged): the next revert hears "已撤销" and asks; 是 makes the stay
// ordinary once and closes the entry, after which the revert finds nothing
// to cancel; 否 writes nothing and the entry stays listed.
TEST_F(ActionsTest, ARevertTheCentreHasDoneIsCompletedOnTheOperatorsWord) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "是" : "否");
        if (!yes) {
            closeWindow();
            TearDown();
            SetUp();
        }
        admitZhang();
        const Tables before = tables();
        centre::simulatorControl({u8("fail"), u8("of_updatetreat"), u8("exit"), u8("--times"), u8("1")});
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ui->answer(ui::vbYes, u8(kYesQuestion));
            accounts::RevertToOrdinary(1001, u8("张三"), 697, u8("医保帐户管理"));
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), 137);
        journal::forget();
        ASSERT_EQ(journal::rescan().size(), 1u);

        frm医保帐户* w = openOnZhang();
        ui->clear();
        ui->answer(ui::vbYes, u8(kYesQuestion));
        ui->answer(yes ? ui::vbYes : ui::vbNo, u8("是否按已办理补写医院的记录"));
        w->action(u8("mnuEditRoll"))->trigger();
        const QStringList told = ui->prompts();
        EXPECT_EQ(told.filter(u8("医保中心称入院登记撤销（流水号：")).size(), 1) << told.join(u'\n').toStdString();
        EXPECT_EQ(told.last(), yes ? u8(accounts::kRevertDone) : told.filter(u8("医保中心称")).value(0));
        EXPECT_EQ(tables(), yes ? (Tables{0, Variant::null(), Variant(0)}) : before);
        journal::forget();
        EXPECT_EQ(journal::rescan().size(), yes ? 0u : 1u);
        if (yes) {
            // Already reverted: the window finds no registration to cancel.
            ui->clear();
            ui->answer(ui::vbYes, u8(kYesQuestion));
            w->action(u8("mnuEditRoll"))->trigger();
            EXPECT_EQ(ui->prompts().last(), u8("无法找到病人有效登记记录，无法撤销!?"));
        }
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}
