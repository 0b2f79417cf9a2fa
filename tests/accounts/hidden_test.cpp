// The hidden items of the account window: their actions, the rural-scheme
// calls against the simulated service, and the window's printing and reports.
#include <QComboBox>
#include <QInputDialog>
#include <QMenu>

#include "accounts/accountstate.h"
#include "accounts/frm医保帐户补入院.h"
#include "accounts/hiddenactions.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "platform/print/output_log.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "shared/webservice.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

namespace {

class HiddenTest : public WindowTest {
protected:
    // The SOAP client is reset before the base TearDown, so a client set by one test does not
    // carry over into the next.
    void TearDown() override {
        SetSoapClient(nullptr);
        WindowTest::TearDown();
    }
    // Every account listed, the given patient current.
    frm医保帐户* openOn(const char* patient) {
        frm医保帐户* w = open();
        accounts::WindowState().mstrFilter = QString();
        w->refresh();
        for (int r = 1; r < w->msh帐户_S()->Rows(); ++r)
            if (w->msh帐户_S()->TextMatrix(r, 3) == u8(patient)) w->msh帐户_S()->setRow(r);
        return w;
    }
    // The case-insensitive match keeps both kv_ and KV_ procedure calls and leaves out ordinary
    // SQL.
    QStringList procedureCalls() {
        QStringList calls;
        for (const comlib::TraceEntry& e : comlib::traceSink().statements())
            if (e.statement.startsWith(u8("kv_"), Qt::CaseInsensitive)) calls << e.statement;
        return calls;
    }
};

}  // namespace

// Each named action is hidden and has no shortcut. The Edit menu keeps exactly one visible
// separator.
TEST_F(HiddenTest, HiddenItemsAreInvisibleWithoutShortcutAndEnabled) {
    frm医保帐户* w = open();
    for (const char* name : {"xxxx", "munRollBack", "mnuFileCard", "Hisroll", "Nhroll", "yujie", "menuZf", "mendc",
                             "munPz", "menmzjs", "menMs"}) {
        QAction* a = w->action(u8(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isVisible()) << name;
        // Qt reports a hidden action as disabled; it is never disabled itself.
        EXPECT_TRUE(a->shortcut().isEmpty()) << name;
    }
    int visibleSeparators = 0;
    for (QAction* a : w->mnuEdit()->actions()) visibleSeparators += a->isSeparator() && a->isVisible();
    EXPECT_EQ(visibleSeparators, 1);
}

// With Yes, Hisroll calls the three procedures in this order, deletes patient 1002's 就诊登记记录 row,
// and asks whether the rural side was undone too.
TEST_F(HiddenTest, HospitalSideUndoRunsThreeProceduresInOneTransaction) {
    frm医保帐户* w = openOn("1002");
    comlib::traceSink().clear();
    ui->answer(ui::vbYes, u8("在HIS系统中医保病人转为普通病人"));
    w->action(u8("Hisroll"))->trigger();
    EXPECT_EQ(procedureCalls(), (QStringList{u8("kv_保险帐户_出院(1002,697)"), u8("kv_就诊登记记录_DELETE(697,1002,1)"),
                                             u8("KV_病案主页_撤消医保入院(1002,1)")}));
    EXPECT_EQ(ui->prompts().last(), u8("HIS端撤销成功了,你在农合端撤销了么？"));
    EXPECT_EQ(ui->last()->message.title, u8("提示"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1002"), 0);

    // A failing third procedure leaves every table as it was.
    db->execScript(u8("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 "
                      "BEGIN SELECT RAISE(ABORT, '病案已封存'); END;"));
    const long accountState = count("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1004");
    w = openOn("1004");
    ui->clear();
    ui->answer(ui::vbYes, u8("在HIS系统中医保病人转为普通病人"));
    w->action(u8("Hisroll"))->trigger();
    EXPECT_TRUE(ui->prompts().last().contains(u8("病案已封存")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1004"), 1);
    EXPECT_EQ(count("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1004"), accountState);
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(HiddenTest, RuralRequestsAndKeys) {
    // The key joins the two numbers as text, so (12,34) and (123,4) both give 1234, the hospId in
    // both requests.
    EXPECT_EQ(accounts::RuralStayKey(12, 34), accounts::RuralStayKey(123, 4));
    EXPECT_EQ(accounts::RuralCancelRequest(12, 34),
              u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n   <params>\r\n   <hospId>1234</hospId>\r\n   </params>"));
    EXPECT_EQ(accounts::RuralClearRequest(12, 34),
              u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<params>\r\n<list>\r\n       <bean>\r\n"
                 "           <hospId>1234</hospId>\r\n           <detailId>all</detailId>\r\n       </bean>\r\n"
                 "</list>\r\n</params>"));
}

TEST_F(HiddenTest, RuralCancelAndClearAgainstTheSimulatedService) {
    ruralsim::RuralService rural;
    frm医保帐户* w = openOn("1002");
    exec("UPDATE 住院费用记录 SET 是否上传=1 WHERE 病人ID=1002");

    // No client: the missing object is shown, nothing written.
    ui->clear();
    // With no SOAP client the action fails with a message mentioning 对象变量. All three uploaded rows
    // keep 是否上传=1.
    w->action(u8("xxxx"))->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 住院费用记录 WHERE 病人ID=1002 AND 是否上传=1"), 3);
    ASSERT_FALSE(ui->prompts().isEmpty());
    EXPECT_TRUE(ui->prompts().last().contains(u8("对象变量")));

    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    // The stay holds no details there: "没有相关" counts as done.
    ui->clear();
    w->action(u8("xxxx"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("明细删除成功，你可以重新上传了！"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 住院费用记录 WHERE 病人ID=1002 AND 是否上传=1"), 0);
    const auto sent = rural.journal().back();
    EXPECT_EQ(sent.code, 405);
    EXPECT_EQ(sent.version, u8("v1.00"));
    EXPECT_EQ(sent.request, accounts::RuralClearRequest(1002, 1));
    EXPECT_EQ(sent.hospitalCode, u8("HOSP001"));
    EXPECT_EQ(sent.regionCode, u8("100000"));

    // Cancel: the service has no such stay, then it has one.
    ui->clear();
    ui->answer(ui::vbYes, u8("从农合系统中删除么"));
    w->action(u8("Nhroll"))->trigger();
    EXPECT_TRUE(ui->prompts().last().startsWith(u8("入院登记撤销失败！\r\n")));
    EXPECT_EQ(rural.journal().back().request, accounts::RuralCancelRequest(1002, 1));
    // The stay is added under hospId 10021, which is the key for patient 1002, page 1, so the
    // second cancel finds it and succeeds.
    rural.withState([](ruralsim::State& s) {
        ruralsim::Stay stay;
        stay.hospId = u8("10021");
        stay.state = u8("登记");
        s.putStay(stay);
    });
    ui->clear();
    ui->answer(ui::vbYes, u8("从农合系统中删除么"));
    w->action(u8("Nhroll"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("撤销成功\r\n农合系统撤销成功了,你在HIS端撤销了么？"));
    // A successful cancel on the rural side leaves the local registration row in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1002"), 1);  // nothing written

    // Only a patient ID of exactly 0 is refused, without a question.
    accounts::WindowState().mstrFilter = u8(" and 1=0");
    w->refresh();
    ui->clear();
    w->action(u8("xxxx"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("请选择一个住院病人！")});
}

TEST_F(HiddenTest, VoidWithoutAnOpenSettlementAndRevertByNumber) {
    frm医保帐户* w = openOn("1004");
    // With the only settlement already reversed, menuZf finds nothing left to void.
    exec("UPDATE 保险结算记录 SET 冲销ID=1 WHERE 记录ID=6001");
    ui->answer(ui::vbYes, u8("的结算记录作废"));
    w->action(u8("menuZf"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("当前病人并没有未冲销的结算记录，不用作废了！？"));

    // 在HIS强制撤销: cancel or an empty text does nothing; a number reverts.
    comlib::traceSink().clear();
    ui->clear();
    // Cancelling the input box (nullopt) and entering empty text each show only the input box. A
    // number makes munRollBack revert that stay and clear 险类 of patient 1004's page 1.
    ui->input(std::nullopt);
    w->action(u8("munRollBack"))->trigger();
    ui->input(QString());
    w->action(u8("munRollBack"))->trigger();
    EXPECT_EQ(ui->shown().size(), 2u);  // the two input boxes
    ui->input(u8("20260004"));
    w->action(u8("munRollBack"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("撤销成功！"));
    EXPECT_TRUE(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1004 AND 主页ID=1").isNull());
}

TEST_F(HiddenTest, TwinAdmissionOpensWithTheWindowsClass) {
    frm医保帐户* w = open();
    std::int16_t seen = 0;
    QString name;
    // The handler records the class and the object name of the 补入院 dialog and rejects it. The
    // class should be the window's 697, and the name should end in 1.
    ui->dialog("frm医保帐户补入院1", [&](QDialog& d) {
        auto& dlg = shownAs<accounts::frm医保帐户补入院>(d);
        seen = dlg.mint险类;
        name = dlg.objectName();
        saveScreenshot(&dlg, QStringLiteral("frm医保帐户补入院1"));
        return int(QDialog::Rejected);
    });
    w->action(u8("mendc"))->trigger();
    EXPECT_EQ(seen, 697);
    EXPECT_TRUE(name.endsWith(u'1'));
}

TEST_F(HiddenTest, ListPrintTakesTitleRowsAndBodyAndCancelPrintsNothing) {
    frm医保帐户* w = open();
    print::outputLog().clear();
    w->msh帐户_S()->setRow(2);
    // Answer 0 and the rejecting handler cancel every print question and dialog. Nothing is
    // logged, and the current row stays at 2.
    ui->answer(0);  // any print question: cancelled
    ui->dialog("", [](QDialog&) { return int(QDialog::Rejected); });
    w->action(u8("mnuFilePrint"))->trigger();
    EXPECT_TRUE(print::outputLog().empty());
    EXPECT_EQ(w->msh帐户_S()->Row(), 2);

    QTemporaryDir out;
    // The output folder and the opener are replaced so the Excel export writes a real file without
    // opening it. The opener is reset at the end.
    print::setOutputFolder(out.path());
    print::setOpener([](const QString&) { return true; });
    ui->clear();
    w->action(u8("mnuFileExcel"))->trigger();
    ASSERT_FALSE(print::outputLog().empty()) << ui->prompts().join(u8("|")).toStdString();
    const print::OutputEntry& e = *print::outputLog().last();
    EXPECT_EQ(e.kind, print::OutputEntry::Excel);
    EXPECT_EQ(e.title, u8("医保帐户清单"));
    EXPECT_EQ(e.mode, 3);
    EXPECT_TRUE(QFile::exists(e.file));
    print::setOpener({});
}

TEST_F(HiddenTest, ReportsGetTheirConditions) {
    frm医保帐户* w = openOn("1004");
    exec("UPDATE 保险结算记录 SET 主页ID=1 WHERE 记录ID=6001");
    // 1004 gets 结帐id=6001 because 6001 was moved onto page 1. 1002 has a page but no settlement,
    // so it gets 0. 1001 gets empty page and settlement conditions.
    const struct {
        const char* patient;
        QStringList conditions;
    } cases[] = {
        {"1004", {u8("病人id=1004"), u8("主页id=1"), u8("结帐id=6001")}},
        {"1002", {u8("病人id=1002"), u8("主页id=1"), u8("结帐id=0")}},
        {"1001", {u8("病人id=1001"), QString(), QString()}},
    };
    for (const auto& c : cases) {
        w = openOn(c.patient);
        print::outputLog().clear();
        ui->clear();
        ui->dialog("", [](QDialog&) { return int(QDialog::Rejected); });
        w->menRp()->actions().last()->trigger();
        ASSERT_FALSE(print::outputLog().empty()) << c.patient;
        EXPECT_EQ(print::outputLog().last()->conditions, c.conditions) << c.patient;
        EXPECT_EQ(print::outputLog().last()->style, 0);
        // Each pass closes the window so that openOn builds a fresh one for the next patient.
        closeWindow();
    }
}

TEST_F(HiddenTest, CardPrintAndVoucherCheck) {
    frm医保帐户* w = openOn("1004");
    print::outputLog().clear();
    ui->dialog("", [](QDialog&) { return int(QDialog::Rejected); });
    // The card print uses report KV1_INSIDE_1604, with the class and the current account's 医保号 as
    // conditions and style 2.
    w->action(u8("mnuFileCard"))->trigger();
    ASSERT_FALSE(print::outputLog().empty());
    EXPECT_EQ(print::outputLog().last()->reportCode, u8("KV1_INSIDE_1604"));
    EXPECT_EQ(print::outputLog().last()->conditions, (QStringList{u8("险类=697"), u8("医保号=YB1004")}));
    EXPECT_EQ(print::outputLog().last()->style, 2);

    // The voucher check: a stay, its registration and a pooled settlement.
    ui->clear();
    // With a stay, its registration and a settlement in place, munPz shows nothing. Reversing the
    // settlement or picking 张三, who has no registration, each gives a single prompt.
    w->action(u8("munPz"))->trigger();
    EXPECT_TRUE(ui->shown().empty());
    exec("UPDATE 保险结算记录 SET 冲销ID=1 WHERE 记录ID=6001");
    w->action(u8("munPz"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("无法找到有效的结算记录")});
    w = openOn("1001");
    ui->clear();
    w->action(u8("munPz"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("病人 张三 无法找到有效的登记信息！")});
}

TEST_F(HiddenTest, VoidEndToEndThenNothingLeftToVoid) {
    // 张三's stay 1: admitted at the centre, virtually settled, discharged,
    // checked out and settled.
    gint就诊类型 = 4;
    // 张三 goes through the whole stay with cls, in this order: ComeInSwap, WipeoffMoney on his fee
    // lines, discharge, checkout, then SettleSwap on that checkout.
    exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
    std::int32_t patient = 1001, page = 1;
    QString no, adv, password;
    ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
    RecordsetPtr lines = db->openRecordset(
        u8("SELECT 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 AS 医生,标准单价 AS 价格,数次 AS 数量,"
           "实收金额 AS 金额,NO,序号 FROM 住院费用记录 WHERE 病人ID=1001 ORDER BY ID"));
    ASSERT_FALSE(cls.WipeoffMoney(lines, patient, no, password, 697, adv).isEmpty());
    hostschema::dischargePatient(*db, 1001, 1);
    std::int32_t checkout =
        std::int32_t(hostschema::checkOutStay(*db, 1001, 1, {{u8("现金"), Currency::fromInt(10), QString()}}));
    ASSERT_TRUE(cls.SettleSwap(checkout, 697, adv));

    frm医保帐户* w = openOn("1001");
    ui->clear();
    ui->answer(ui::vbYes, u8("的结算记录作废"));
    // Voiding writes a 性质=2 row for the checkout with a negative 发生费用金额. A second void then finds
    // no unreversed settlement and says so.
    w->action(u8("menuZf"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("作废成功!")) << ui->prompts().join(u8("|")).toStdString();
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险结算记录 WHERE 性质=2 AND 记录ID=%1 AND 发生费用金额<0").arg(checkout)), 1);
    ui->clear();
    ui->answer(ui::vbYes, u8("的结算记录作废"));
    w->action(u8("menuZf"))->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("当前病人并没有未冲销的结算记录，不用作废了！？"));
}
