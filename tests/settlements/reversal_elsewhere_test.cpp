// A correction waits for a reversal that another machine holds.  Machine 1
// reverses a settlement (a stay's, or an outpatient charge the host has
// refunded); the centre reverses it and machine 1's hospital write fails
// under another program's write lock.  Machine 2 (a settings store and
// business log of its own) has the correction dialog open: while machine
// 1's question stands, after machine 1 answered 取消, and after machine 1
// died at the question, the record of the reversal says accepted and
// awaiting its write, and machine 2's 确定 and its records window's
// 校正结算结果 are refused, in the real box answered by a key, naming the
// checkout; nothing is written.  Once machine 1's 重试 or its completion has
// written the reversal, the record is gone and machine 2 hears that the
// settlement is reversed.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "interface/two_desk_road.h"
#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "settlements/frm医保结算.h"
#include "shared/trace/doubts.h"
#include "support/other_machine.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

class ReversalElsewhere : public TwoDeskRoad {
protected:
    void SetUp() override {
        TwoDeskRoad::SetUp();
        db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
        machine2Desk = file.openDesk();
        machine1Store = registry::storePath();
    }
    void TearDown() override {
        comlib::setErrPolicy({});
        ui::Forms::unloadAll();
        QApplication::processEvents();
        TwoDeskRoad::TearDown();
    }

    // A stay of 张三 settled by the centre for 20 more from the pool than
    // pre-settled (so it carries 校正 and check rows).  Its checkout.
    std::int32_t correctedStay() {
        int stay = 0;
        const std::int32_t checkout = checkedOutStay(stay);
        knob(W({"of_balancefee", "shift", "20", "--times", "1"}));
        EXPECT_TRUE(staySettle(checkout));
        EXPECT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), 1);
        return checkout;
    }

    // A one-bill outpatient charge of 张三 settled by the centre for 5 more
    // from the pool than pre-settled.  Its checkout.
    std::int32_t correctedCharge() {
        gint就诊类型 = 2;
        hostschema::FeeItem a, b;
        a.itemId = 101;
        b.itemId = 112;
        const QString no = hostschema::writeOutpatientBill(*db, kZhang, {a, b}).no;
        RecordsetPtr rs = db->openRecordset(
            QStringLiteral("SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, "
                           "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID AS 保险支付大类ID, "
                           "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
                           "FROM 门诊费用记录 WHERE NO='%1' AND 记录状态=1 ORDER BY 序号")
                .arg(no));
        QString methods, advance;
        EXPECT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
        std::vector<hostschema::Payment> insurance = hostschema::paymentsOfMethods(methods);
        const std::int32_t checkout = std::int32_t(hostschema::checkOutOutpatientBills(
            *db, {no}, hostschema::chargePayments(insurance, Currency::fromInt(65), true)));
        knob(W({"of_balancefee", "shift", "5", "--times", "1"}));
        EXPECT_TRUE(clinicSettle(checkout));
        EXPECT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), 1);
        return checkout;
    }

    // Runs `work` on machine 2: its settings store and its connection.
    template <class Work>
    void onMachine2(Work&& work) {
        const ConnectionPtr before = gcnOracle;
        gcnOracle = machine2Desk;
        machine2.on([&] { work(); });
        gcnOracle = before;
    }

    // Runs `work` on machine 1 (from inside machine 2's dialog).
    template <class Work>
    void onMachine1(Work&& work) {
        const ConnectionPtr before = gcnOracle;
        const QString store = registry::storePath();
        gcnOracle = cn;
        registry::setStorePath(machine1Store);
        work();
        registry::setStorePath(store);
        gcnOracle = before;
    }

    // The records window on 收费 (tab 1) or 结算 (tab 2) with the record of
    // `checkout` selected.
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

    // What a correction would write: the checkout's lines and checks.
    QStringList linesOf(std::int32_t checkout) {
        QStringList out;
        RecordsetPtr rs = other->queryNative(
            QStringLiteral("SELECT ID,记录性质,结算方式,冲预交 FROM 病人预交记录 WHERE 结帐ID=%1 UNION ALL "
                           "SELECT 0,0,结算方式,金额 FROM 医保核对表 WHERE 结帐ID=%1 ORDER BY 1,3")
                .arg(checkout));
        if (rs->recordCount() > 0)
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                out << rs->value(0).toText() + u'|' + rs->value(1).toText() + u'|' + rs->value(2).toText() + u'|' +
                           rs->value(3).toText();
        return out;
    }
    // The in-doubt record of the checkout's reversal: entry, state, log
    // folder ("" when there is none).
    QStringList recordOf(std::int32_t checkout) {
        RecordsetPtr rs = other->queryNative(
            QStringLiteral("SELECT 业务日志项,状态,日志 FROM 医保交易待核 WHERE 结帐ID=%1 AND 交易 IN ('住院结算冲销','门诊冲销')")
                .arg(checkout));
        if (rs->recordCount() < 1) return {};
        rs->moveFirst();
        return {rs->value(0).toText(), rs->value(1).toText(), rs->value(2).toText()};
    }

    // Machine 2 acts in the real boxes, answered by Enter: the open
    // dialog's 确定, then 校正结算结果 again.  The boxes' words.  A dialog
    // the action opened instead of refusing is closed and told.
    QStringList machine2Refused(QDialog& d, frm医保结算* w) {
        QStringList words;
        onMachine2([&] {
            QTimer stray;
            QObject::connect(&stray, &QTimer::timeout, [&] {
                auto* up = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (up && up != &d && !qobject_cast<QMessageBox*>(up)) {
                    ADD_FAILURE() << "a correction dialog opened";
                    up->reject();
                }
            });
            stray.start(10);
            RealBoxes boxes;
            click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
            EXPECT_FALSE(d.isVisible());
            w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
            QApplication::processEvents();
            words = boxes.prompts();
        });
        return words;
    }
    // 校正结算结果 on machine 2 in the real box: its words.
    QStringList machine2Revise(frm医保结算* w) {
        QStringList words;
        onMachine2([&] {
            RealBoxes boxes;
            w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
            QApplication::processEvents();
            words = boxes.prompts();
        });
        return words;
    }

    OtherMachine machine2;
    QString machine1Store;
    std::shared_ptr<SqliteConnection> machine2Desk;
};

// The accepted reversal's words at machine 2.
QString acceptedElsewhere(std::int32_t checkout, const QString& serial, const QString& entry) {
    return u8("结帐单[%1]的医保冲销（流水号：%2）已被医保中心受理而医院的记录尚未写入，不能校正。医保中心的应答只记在"
              "工作站 %3 的业务日志中（业务日志项 %4）：请在该工作站再次冲销该结帐单以补写医院的记录。")
        .arg(QString::number(checkout), serial, currentProcess().host, entry);
}

TEST_F(ReversalElsewhere, ACorrectionWaitsForAReversalAnotherMachineHolds) {
    enum class Left { QuestionStands, Cancelled, Killed };
    const struct {
        const char* name;
        int tab;  // 1 the outpatient charge (ClinicDelSwap), 2 the stay (SettleDelSwap)
        Left left;
    } cases[] = {
        {"结算: machine 1's question stands, then 重试", 2, Left::QuestionStands},
        {"结算: machine 1 answered 取消, then completed", 2, Left::Cancelled},
        {"结算: machine 1 died at its question, then completed", 2, Left::Killed},
        {"收费: machine 1's question stands, then 重试", 1, Left::QuestionStands},
        {"收费: machine 1 answered 取消, then completed", 1, Left::Cancelled},
        {"收费: machine 1 died at its question, then completed", 1, Left::Killed},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const bool outpatient = k.tab == 1;
        const std::int32_t checkout = outpatient ? correctedCharge() : correctedStay();
        const auto reverse = [&] { return outpatient ? clinicReverse(checkout) : stayReverse(checkout); };
        const QString serial =
            scalar(QStringLiteral("SELECT 支付顺序号 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)).toText();
        frm医保结算* w = nullptr;
        onMachine2([&] { w = recordsOn(k.tab, checkout); });

        QStringList before, record, refused;
        // Machine 1's reversal: the centre reverses, the hospital write
        // meets the other program's lock once the record says accepted.
        const auto lockOnceAccepted = [&] {
            desk->armedWhen = [this, checkout] { return recordOf(checkout).value(1) == u8("已受理待写入"); };
            desk->atFirstWrite = [this] {
                other->beginTrans();
                other->execute(QStringLiteral("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"));
            };
        };
        const auto machine2Acts = [&](QDialog& d) {
            record = recordOf(checkout);
            refused = machine2Refused(d, w);
        };
        // Machine 1's reversal, left as the case says while machine 2's
        // correction dialog is open; machine 2 acts while it stands so.
        const auto leave = [&](QDialog& d) {
            // The host writes an outpatient refund before it asks for the
            // reversal.
            if (outpatient) hostschema::refundOutpatientCheckout(*db, checkout);
            switch (k.left) {
                case Left::QuestionStands: {
                    lockOnceAccepted();
                    int asked = 0;
                    comlib::setErrPolicy([&](const kv::Error&) {
                        if (asked++ == 0) {
                            other->rollbackTrans();
                            machine2Acts(d);
                        }
                        return 1;  // 重试
                    });
                    EXPECT_TRUE(reverse()) << ui->prompts().join(u'\n').toStdString();
                    EXPECT_EQ(asked, 1) << ui->prompts().join(u'\n').toStdString();
                    break;
                }
                case Left::Cancelled:
                    lockOnceAccepted();
                    comlib::setErrPolicy([&](const kv::Error&) {
                        if (other->transactionLevel() > 0) other->rollbackTrans();
                        return 0;  // 取消
                    });
                    EXPECT_FALSE(reverse());
                    machine2Acts(d);
                    break;
                case Left::Killed:
                    GTEST_FLAG_SET(death_test_style, "fast");
                    EXPECT_EXIT(
                        {
                            lockOnceAccepted();
                            comlib::setErrPolicy([](const kv::Error&) -> int { ::_exit(137); });
                            reverse();
                        },
                        ::testing::ExitedWithCode(137), "");
                    machine2Acts(d);
                    break;
            }
            comlib::setErrPolicy([](const kv::Error&) { return 0; });
            desk->atFirstWrite = nullptr;
            desk->armedWhen = nullptr;
        };
        ui->clear();
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            before = linesOf(checkout);
            onMachine1([&] { leave(d); });
            return d.result();
        });
        onMachine2([&] { w->action(QStringLiteral("mnuBalanceRevise"))->trigger(); });

        // Machine 2 was refused, naming the checkout, and wrote nothing;
        // the record said accepted and named machine 1's log.
        ASSERT_EQ(record.size(), 3);
        EXPECT_EQ(record[1], u8("已受理待写入"));
        EXPECT_EQ(record[2], QDir::cleanPath(QDir(businesslog::folder()).absolutePath()));
        const QString words = acceptedElsewhere(checkout, serial, record[0]);
        EXPECT_EQ(refused, QStringList({words, words}));
        EXPECT_EQ(linesOf(checkout), before);

        // Machine 1's 重试 wrote the reversal; after 取消 or its death, its
        // next reversal completes it from the reply in its log.
        if (k.left != Left::QuestionStands) {
            EXPECT_TRUE(reverse());
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 性质=%1 AND 发生费用金额<0 AND 支付顺序号='%2'")
                            .arg(k.tab)
                            .arg(serial)),
                  1);
        EXPECT_TRUE(recordOf(checkout).isEmpty());
        EXPECT_EQ(machine2Revise(w), QStringList{u8("此次结算已经冲销，不能校正！")});
        EXPECT_EQ(linesOf(checkout), before);
        ui::Forms::unloadAll();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace kv::test
