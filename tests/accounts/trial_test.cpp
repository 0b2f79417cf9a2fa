// The trial settlement window and its launcher 预结算.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "accounts/accountstate.h"
#include "accounts/frm结算窗体.h"
#include "accounts/hiddenactions.h"
#include "platform/hostschema/host_writes.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm结算窗体;

namespace {

// Fixture that admits patient 1001 and drives the trial settlement dialog opened by the action
// yujie.
class TrialTest : public WindowTest {
protected:
    void admitZhang() {
        // gint就诊类型 is read by ComeInSwap, so it is set first; patient 1001 is admitted under page
        // 1 of class 697.
        gint就诊类型 = 4;
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        std::int32_t patient = 1001, page = 1;
        QString no, adv;
        ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
    }
    // Runs the window through 预结算 with `drive` once the timer has run
    // (it may have run already: the window is waited for, never raced).
    void run(accounts::frm医保帐户* w, std::function<void(frm结算窗体&)> drive) {
        ui->dialog("frm结算窗体", [drive](QDialog& d) {
            auto& dlg = shownAs<frm结算窗体>(d);
            // The dialog loads through a 10 ms timer; drive runs only once that timer is inactive.
            EXPECT_EQ(dlg.Timer1()->interval(), 10);
            EXPECT_TRUE(waitUntil([&] { return !dlg.Timer1()->isActive(); }));
            drive(dlg);
            return dlg.result();
        });
        w->action(u8("yujie"))->trigger();
    }
    // Counts patient 1001's page-1 lines marked as uploaded.
    long uploaded() { return count("SELECT COUNT(*) FROM 住院费用记录 WHERE 病人ID=1001 AND 主页ID=1 AND 是否上传=1"); }
};

}  // namespace

TEST_F(TrialTest, StatementsOfTheWindow) {
    // The quantity defaults 付数 to 1 through Nvl.
    EXPECT_EQ(accounts::TrialFeeLinesSql(12, 3),
              u8("select t.*, t.开单人 as 医生, t.标准单价 as 价格, t.数次*Nvl(t.付数,1) as 数量, t.实收金额 as 金额 "
                 "from 住院费用记录 t where t.病人id=12 and t.主页id=3"));
    // The newest checkout of the stay, max(t.id), is taken through its advance records.
    EXPECT_EQ(accounts::TrialCheckoutSql(12, 3),
              u8("select max(t.id)\r\nfrom 病人结帐记录 t,病人预交记录 z\r\nwhere t.id=z.结帐id       and "
                 "t.病人id=z.病人id\r\n      and z.病人id=12 and z.主页id=3 and t.记录状态=1"));
}

TEST_F(TrialTest, VirtualSettlementOnceThenSettlementOfTheNewestCheckout) {
    admitZhang();
    accounts::frm医保帐户* w = open();
    accounts::WindowState().mstrFilter = QString();
    w->refresh();
    w->msh帐户_S()->setRow(1);
    ASSERT_EQ(w->msh帐户_S()->TextMatrix(1, 3), u8("1001"));

    // Before any checkout the 6 lines are uploaded but reimbursement finds no settlement record,
    // so the dialog stays open and Command2 closes it.
    run(w, [this](frm结算窗体& dlg) {
        EXPECT_TRUE(dlg.Command1()->isEnabled()) << ui->prompts().join(u8("|")).toStdString();
        EXPECT_EQ(uploaded(), 6);
        EXPECT_EQ(dlg.Text1(0)->text(), QString());
        saveScreenshot(&dlg, QStringLiteral("frm结算窗体"));
        ui->clear();
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), QStringList{u8("没有找到结算记录，无法进行报销！！！")});
        EXPECT_EQ(ui->last()->message.title, u8("aa"));
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
    });

    // Discharged and checked out: the checkout is settled.
    hostschema::dischargePatient(*db, 1001, 1);
    // This checkout is the newest one, so its id must become the 记录ID of the 性质=2 settlement.
    const long long first = hostschema::checkOutStay(*db, 1001, 1, {{u8("现金"), Currency::fromInt(10), QString()}});
    run(w, [this](frm结算窗体& dlg) {
        ui->clear();
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
        EXPECT_EQ(ui->prompts().last(), u8("结算成功！")) << ui->prompts().join(u8("|")).toStdString();
        // A successful settlement hides the dialog.
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险结算记录 WHERE 性质=2 AND 记录ID=%1").arg(first)), 1);
}

TEST_F(TrialTest, NoLinesDisablesSettlementAndSettledStaysAreNotOffered) {
    admitZhang();
    // With no fee lines Command1 is disabled and a prompt gives the reason.
    exec("DELETE FROM 住院费用记录 WHERE 病人ID=1001");
    accounts::frm医保帐户* w = open();
    accounts::WindowState().mstrFilter = QString();
    w->refresh();
    w->msh帐户_S()->setRow(1);
    run(w, [](frm结算窗体& dlg) {
        EXPECT_FALSE(dlg.Command1()->isEnabled());
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
    });
    EXPECT_TRUE(ui->prompts().contains(u8("没有费用明细，不能结算!")));

    // 赵六's only stay has an unreversed positive settlement.
    for (int r = 1; r < w->msh帐户_S()->Rows(); ++r)
        if (w->msh帐户_S()->TextMatrix(r, 3) == u8("1004")) w->msh帐户_S()->setRow(r);
    // The loop above selected 1004, whose only stay is already settled, so yujie refuses with the
    // single prompt below.
    ui->clear();
    w->action(u8("yujie"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("没有找到该病人的登记记录，无法进行预结算!?")});
}
