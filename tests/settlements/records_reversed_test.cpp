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
#include "shared/trace/journal.h"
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
        const char* message;
    } cases[] = {
        {"the refunded and reversed charge", 1, charge, "此次结算已经冲销，不能校正！"},
        // The reversal's own record was never to be corrected: that comes first.
        {"the charge's reversal record", 1, refund, "此次结算不需要进行校正！"},
        {"the reversed stay", 2, stay, "此次结算已经冲销，不能校正！"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        frm医保结算* w = recordsOn(k.tab, k.checkout);
        // No dialog is scripted: one that opened would fail the test.
        EXPECT_EQ(revise(w), QStringList{u8(k.message)});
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
// host's refund is written (that says the reversal is to be made again):
// 校正结算结果 refuses before its dialog, and an open dialog's 确定 refuses
// and writes nothing.  A record marked as needing no correction says that
// first, whatever else stands.  Once the reversal is completed the reversed
// visit's lines net to nothing per method.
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
            (k.pending == Pending::Refund
                 ? u8("结帐单[%1]已有医院的退费记录，而医保中心尚未冲销，不能校正，请先再次办理门诊冲销。")
                 : u8("结帐单[%1]的医保冲销正在进行或尚未补写完成，不能校正，请稍后刷新再试。"))
                .arg(checkout);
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
        // Marked as needing none, the record says so before anything else.
        db->execNative(QStringLiteral("UPDATE 保险结算记录 SET 校正=0 WHERE 记录ID=%1").arg(checkout));
        EXPECT_EQ(revise(w), QStringList{u8("此次结算不需要进行校正！")});
        db->execNative(QStringLiteral("UPDATE 保险结算记录 SET 校正=1 WHERE 记录ID=%1").arg(checkout));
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

// The host refunds the charge while the cashier's correction dialog is
// open; nothing of the reversal is in flight yet.  The cashier confirms
// with the access key and hears in a real box, answered with a key, that
// the reversal is to be made again; nothing is written, and the action
// refuses before its dialog until the reversal is made.
TEST_F(ReversedCorrection, AStandingRefundIsHeardInARealBox) {
    const std::int32_t checkout = correctedCharge();
    const QString refunded =
        u8("结帐单[%1]已有医院的退费记录，而医保中心尚未冲销，不能校正，请先再次办理门诊冲销。").arg(checkout);
    frm医保结算* w = recordsOn(1, checkout);
    QStringList before, heard;
    driveWithRealBoxes(
        ui,
        [&](QDialog& d) {
            hs::refundOutpatientCheckout(*deskB, checkout);
            before = linesOf(checkout);
            pressAccessKey(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::Key_O);
            EXPECT_TRUE(waitUntil([&] { return !d.isVisible(); }));
        },
        heard, QStringLiteral("cmdCancel"));
    EXPECT_EQ(revise(w), QStringList());
    EXPECT_TRUE(ui->allAnswersUsed());
    EXPECT_EQ(heard, QStringList{refunded});
    EXPECT_EQ(linesOf(checkout), before);
    EXPECT_EQ(revise(w), QStringList{refunded});

    QString advance;
    std::int32_t reversed = checkout;
    EXPECT_TRUE(cls.ClinicDelSwap(reversed, true, 697, advance));
    EXPECT_EQ(revise(recordsOn(1, checkout)), QStringList{u8("此次结算已经冲销，不能校正！")});
}

// An inpatient checkout shares its fee bills with later checkouts of the
// stay: a line of one of its bills cancelled after it and settled by the
// next checkout, or a bill split between a mid-stay checkout and the final
// one.  That is no reversal: 校正结算结果 opens the dialog and its 确定
// writes the correction, whether the later checkout was there before the
// action or another desk wrote it while the dialog was open.
TEST_F(ReversedCorrection, AnInpatientCheckoutSharingItsBillsWithALaterCheckoutIsCorrected) {
    enum class Later { CancelledLine, SplitBill };
    const struct {
        const char* what;
        Later later;
        bool whileOpen;
    } cases[] = {
        {"a line cancelled after the checkout, the later checkout first", Later::CancelledLine, false},
        {"a line cancelled after the checkout, checked out while the dialog is open", Later::CancelledLine, true},
        {"a bill split with the final checkout, the later checkout first", Later::SplitBill, false},
        {"a bill split with the final checkout, checked out while the dialog is open", Later::SplitBill, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::int32_t checkout = correctedStay();
        const int stay = int(count(QStringLiteral("SELECT 主页ID FROM 病人结帐记录 WHERE ID=%1").arg(checkout)));
        const QString bill =
            scalar(QStringLiteral("SELECT MIN(NO) FROM 住院费用记录 WHERE 结帐ID=%1").arg(checkout)).toText();
        // The later checkout of the stay, by another desk, holding a line of
        // the checkout's bill.
        std::int32_t laterCheckout = 0;
        const auto checkOutLater = [&] {
            if (k.later == Later::CancelledLine) {
                deskB->execScript(
                    QStringLiteral("CREATE TEMP TABLE 撤销行 AS SELECT * FROM 住院费用记录 WHERE NO='%1' AND 结帐ID=%2 "
                                   "ORDER BY 序号 LIMIT 1;"
                                   "UPDATE 撤销行 SET ID=(SELECT MAX(ID)+1 FROM 住院费用记录), 记录状态=2, 数次=-数次, "
                                   "实收金额=-实收金额, 结帐金额=NULL, 结帐ID=NULL;"
                                   "INSERT INTO 住院费用记录 SELECT * FROM 撤销行;"
                                   "UPDATE 住院费用记录 SET 记录状态=3 WHERE NO='%1' AND 结帐ID=%2 AND 记录状态=1 AND "
                                   "序号=(SELECT 序号 FROM 撤销行);"
                                   "DROP TABLE 撤销行;")
                        .arg(bill)
                        .arg(checkout));
            } else {
                const hs::Bill rest = hs::writeInpatientFees(*deskB, kZhang, stay, {{108, Currency::fromInt(12)}});
                deskB->execNative(QStringLiteral("UPDATE 住院费用记录 SET NO='%1' WHERE NO='%2'").arg(bill, rest.no));
            }
            laterCheckout = std::int32_t(
                hs::checkOutStay(*deskB, kZhang, stay, {{QStringLiteral("现金"), Currency::fromInt(-10), QString()}}));
            // The host's stay checkout takes the open lines, the cancelling one
            // among them.
            deskB->execNative(QStringLiteral("UPDATE 住院费用记录 SET 结帐ID=%1, 结帐金额=实收金额 WHERE 病人ID=%2 AND "
                                             "主页ID=%3 AND 结帐ID IS NULL")
                                  .arg(laterCheckout)
                                  .arg(kZhang)
                                  .arg(stay));
            ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM 住院费用记录 WHERE NO='%1' AND 结帐ID=%2")
                                .arg(bill)
                                .arg(laterCheckout)),
                      0);
        };
        if (!k.whileOpen) checkOutLater();
        frm医保结算* w = recordsOn(2, checkout);
        clickCell(w->msh记录_S(), w->msh记录_S()->Row(), 1);
        QStringList shown;
        bool opened = false;
        driveWithRealBoxes(
            ui,
            [&](QDialog& d) {
                opened = true;
                if (k.whileOpen) checkOutLater();
                pressAccessKey(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::Key_O);
                EXPECT_TRUE(waitUntil([&] { return !d.isVisible(); }));
            },
            shown, QStringLiteral("cmdCancel"));
        EXPECT_EQ(revise(w), QStringList{u8("结算结果校正成功！")});
        EXPECT_TRUE(opened);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        // The write-back corrected the checkout: its check rows are gone.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout)), 0);
        EXPECT_EQ(revise(w), QStringList{u8("此次结算已完成校正！")});
        ui::Forms::unloadAll();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace kv::test
