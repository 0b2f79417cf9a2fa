// A settlement the centre took back is not corrected.  Charges made
// through the roads against the simulated centre, settled for another
// pooled amount than pre-settled (so they carry 校正 and check rows), then
// refunded and reversed: 校正结算结果 says so and opens no dialog, on the
// 收费 and the 结算 list.  A reversal another desk makes while the
// correction dialog is open refuses its 确定, which writes nothing; so does
// a reversal that stands or waits to be completed.
#include "interface/inpatient_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "platform/ui/flexgrid.h"
#include "shared/journal.h"
#include "platform/ui/forms.h"
#include "settlements/frm医保结算.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

class ReversedCorrection : public InpatientRoad {
protected:
    // The road fixture on a host database file that a second desk opens too.
    void SetUp() override {
        ASSERT_TRUE(centreDir.isValid());
        centre::useSimulatedCentre(centreDir.filePath(QStringLiteral("centre.db")), true);
        ResetTransactionState();
        db = files.first;
        cn = db;
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"
                                      "UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"
                                      "UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14;"));
        comlib::setErrPolicy([](const Error&) { return 0; });
        deskB = files.openDesk();
        ui->clear();
    }
    void TearDown() override {
        ui::Forms::unloadAll();
        QApplication::processEvents();
        InpatientRoad::TearDown();
    }

    // A one-bill outpatient charge of 张三 settled by the centre for 5 more
    // from the pool than pre-settled.  Its checkout.
    std::int32_t correctedCharge() {
        gint就诊类型 = 2;
        hs::FeeItem a, b;
        a.itemId = 101;
        b.itemId = 112;
        const QString no = hs::writeOutpatientBill(*db, kZhang, {a, b}).no;
        RecordsetPtr rs = db->openRecordset(
            QStringLiteral("SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, "
                           "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID AS 保险支付大类ID, "
                           "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
                           "FROM 门诊费用记录 WHERE NO='%1' AND 记录状态=1 ORDER BY 序号")
                .arg(no));
        QString methods, advance;
        EXPECT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
        std::vector<hs::Payment> insurance = hs::paymentsOfMethods(methods);
        std::int32_t checkout =
            std::int32_t(hs::checkOutOutpatientBills(*db, {no}, hs::chargePayments(insurance, Currency::fromInt(65), true)));
        knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("5"), QStringLiteral("--times"),
              QStringLiteral("1")});
        Currency c1, c2, c3, c4;
        advance = QStringLiteral("1|1");
        EXPECT_TRUE(cls.ClinicSwap(checkout, c1, c2, c3, c4, 697, advance));
        EXPECT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), 1);
        return checkout;
    }
    // The host's refund of the charge and the component's reversal: the
    // refund's checkout.
    std::int32_t refundAndReverse(std::int32_t checkout, SqliteConnection& desk) {
        const std::int32_t refund = std::int32_t(hs::refundOutpatientCheckout(desk, checkout));
        QString advance;
        EXPECT_TRUE(cls.ClinicDelSwap(checkout, true, 697, advance));
        return refund;
    }
    // A stay of 张三 settled by the centre for 20 more from the pool than
    // pre-settled.  Its checkout.
    std::int32_t correctedStay() {
        gint就诊类型 = 4;
        const int stay = admit();
        addFees(stay, firstFees());
        EXPECT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
        const std::int32_t checkout = dischargeAndCheckOut(stay);
        knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("20"), QStringLiteral("--times"),
              QStringLiteral("1")});
        EXPECT_TRUE(settle(checkout));
        EXPECT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), 1);
        return checkout;
    }

    // The records window on a tab with the record of `checkout` selected.
    frm医保结算* recordsOn(int tab, long checkout) {
        frm医保结算::ShowForm(nullptr, 697);
        QApplication::processEvents();
        frm医保结算* w = frm医保结算::instance();
        if (tab != 1) w->selectTab(tab);
        ui::FlexGrid* list = w->msh记录_S();
        for (int r = 1; r < list->Rows(); ++r)
            if (list->TextMatrix(r, 0) == QString::number(checkout)) {
                list->setRow(r);
                list->setCol(1);
                QApplication::processEvents();
                return w;
            }
        ADD_FAILURE() << "no row " << checkout;
        return w;
    }
    // 校正结算结果: the boxes it shows.
    QStringList revise(frm医保结算* w) {
        ui->clear();
        w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
        return ui->prompts();
    }
    // What the correction would write: the lines and checks of the checkout.
    QStringList linesOf(std::int32_t checkout) {
        QStringList out;
        RecordsetPtr rs = deskB->queryNative(
            QStringLiteral("SELECT ID,记录性质,结算方式,冲预交 FROM 病人预交记录 WHERE 结帐ID=%1 UNION ALL "
                           "SELECT 0,0,结算方式,金额 FROM 医保核对表 WHERE 结帐ID=%1 ORDER BY 1,3")
                .arg(checkout));
        if (rs->recordCount() > 0)
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                out << rs->value(0).toText() + u'|' + rs->value(1).toText() + u'|' + rs->value(2).toText() + u'|' +
                           rs->value(3).toText();
        return out;
    }

    SharedHostFile files;
    std::shared_ptr<SqliteConnection> deskB;
};

TEST_F(ReversedCorrection, TheActionRefusesAReversedSettlementBeforeTheDialog) {
    const std::int32_t charge = correctedCharge();
    const std::int32_t refund = refundAndReverse(charge, *db);
    const std::int32_t stay = correctedStay();
    ASSERT_TRUE(reverse(stay));
    const struct {
        const char* what;
        int tab;
        std::int32_t checkout;
    } cases[] = {
        {"the refunded and reversed charge", 1, charge},
        {"the charge's reversal record", 1, refund},
        {"the reversed stay", 2, stay},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        frm医保结算* w = recordsOn(k.tab, k.checkout);
        // No dialog is scripted: one that opened would fail the test.
        EXPECT_EQ(revise(w), QStringList{u8("此次结算已经冲销，不能校正！")});
        ui::Forms::unloadAll();
        QApplication::processEvents();
    }
}

TEST_F(ReversedCorrection, AReversalByAnotherDeskRefusesTheOpenCorrection) {
    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        const std::int32_t checkout = tab == 1 ? correctedCharge() : correctedStay();
        frm医保结算* w = recordsOn(tab, checkout);
        QStringList afterReversal;
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            // The other desk refunds and reverses on its own connection.
            gcnOracle = deskB;
            if (tab == 1)
                refundAndReverse(checkout, *deskB);
            else
                EXPECT_TRUE(reverse(checkout));
            gcnOracle = db;
            afterReversal = linesOf(checkout);
            click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        const QStringList shown = revise(w);
        EXPECT_TRUE(ui->allAnswersUsed());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), u8("此次结算已经冲销，不能校正！"));
        EXPECT_FALSE(shown.contains(u8("结算结果校正成功！")));
        EXPECT_EQ(linesOf(checkout), afterReversal);
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout)), 0);
        ui::Forms::unloadAll();
        QApplication::processEvents();
    }
}

// A reversal of the checkout that stands (another desk's claim, a call
// still unanswered in the business log: standing at the centre or killed
// there), that was given up after the centre's reply, or of which only the
// host's refund is written: 校正结算结果 refuses before its dialog, and an
// open dialog's 确定 refuses and writes nothing.  Once the reversal is
// completed the reversed visit's lines net to nothing per method.
TEST_F(ReversedCorrection, ACorrectionWaitsForItsCheckoutsReversal) {
    enum class Pending { Claim, Unanswered, GivenUp, Refund };
    const struct {
        const char* what;
        int tab;
        Pending pending;
    } cases[] = {
        {"收费: another desk's reversal claims the checkout", 1, Pending::Claim},
        {"收费: a reversal unanswered in the business log", 1, Pending::Unanswered},
        {"收费: a reversal given up after the centre's reply", 1, Pending::GivenUp},
        {"收费: only the host's refund written", 1, Pending::Refund},
        {"结算: another desk's reversal claims the checkout", 2, Pending::Claim},
        {"结算: a reversal unanswered in the business log", 2, Pending::Unanswered},
        {"结算: a reversal given up after the centre's reply", 2, Pending::GivenUp},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::int32_t checkout = k.tab == 1 ? correctedCharge() : correctedStay();
        const QString pending =
            u8("结帐单[%1]的医保冲销正在进行或尚未补写完成，不能校正，请稍后刷新再试。").arg(checkout);
        journal::Intent intent;
        QString advance;
        std::int32_t reversed = checkout;
        // What another desk leaves of the reversal, on its own connection.
        const auto leavePending = [&] {
            gcnOracle = deskB;
            switch (k.pending) {
            case Pending::Claim:
                deskB->execNative(u8("INSERT INTO 医保调用占用 (对象类别, 对象, 主机, 进程, 进程启动, 时间, 令牌) VALUES "
                                     "('结帐单', '%1', '另一台', 4242, '1700000000000', '%2', 'other-desk')")
                                      .arg(QString::number(checkout),
                                           QDateTime::currentDateTime().toString(u8("yyyy-MM-dd HH:mm:ss"))));
                break;
            case Pending::Unanswered:
                intent.what = k.tab == 1 ? u8("门诊冲销") : u8("住院结算冲销");
                intent.checkout = checkout;
                intent.patient = kZhang;
                journal::begin(intent);
                break;
            case Pending::GivenUp:
                deskB->execNative(u8("CREATE TRIGGER t_fail BEFORE INSERT ON 保险结算记录 WHEN NEW.发生费用金额 <= 0 "
                                     "BEGIN SELECT RAISE(ABORT, '表空间已满'); END"));
                EXPECT_FALSE(k.tab == 1 ? cls.ClinicDelSwap(reversed, true, 697, advance) : reverse(checkout));
                deskB->execNative(u8("DROP TRIGGER t_fail"));
                break;
            case Pending::Refund:
                hs::refundOutpatientCheckout(*deskB, checkout);
                break;
            }
            gcnOracle = db;
        };
        frm医保结算* w = recordsOn(k.tab, checkout);
        QStringList before;
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            leavePending();
            before = linesOf(checkout);
            click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        QStringList shown = revise(w);
        EXPECT_TRUE(ui->allAnswersUsed());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), pending);
        EXPECT_FALSE(shown.contains(u8("结算结果校正成功！")));
        EXPECT_EQ(linesOf(checkout), before);
        // Asked again, the action refuses before its dialog (none is scripted).
        EXPECT_EQ(revise(w), QStringList{pending});
        EXPECT_EQ(linesOf(checkout), before);
        ui::Forms::unloadAll();
        QApplication::processEvents();

        // The reversal completed: the claim gone, the killed call found not
        // sent, the given-up one written from its reply.
        if (k.pending == Pending::Claim) deskB->execNative(u8("DELETE FROM 医保调用占用"));
        if (k.pending == Pending::Unanswered) journal::notSent(intent, u8("进程已结束，中心没有收到"));
        if (k.tab == 1) {
            if (k.pending != Pending::Refund) hs::refundOutpatientCheckout(*db, checkout);
            EXPECT_TRUE(cls.ClinicDelSwap(reversed, true, 697, advance));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT 结算方式 FROM 病人预交记录 WHERE 结帐ID IN ("
                                           "SELECT A.结帐ID FROM 病人费用记录 A, 病人费用记录 B WHERE A.NO=B.NO "
                                           "AND A.记录性质=B.记录性质 AND B.结帐ID=%1) GROUP BY 结算方式 "
                                           "HAVING ROUND(TOTAL(冲预交),2)<>0)")
                              .arg(checkout)),
                      0);
        } else {
            EXPECT_TRUE(reverse(checkout));
            EXPECT_EQ(linesOf(checkout), before);
        }
        EXPECT_EQ(revise(recordsOn(k.tab, checkout)), QStringList{u8("此次结算已经冲销，不能校正！")});
        ui::Forms::unloadAll();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace kv::test
