// The outpatient correction shows and stores the cash of this correction,
// as the inpatient one does, and keeps the lines paid at the charge.  The
// demo's charge 5001 of 王五 (78.50 charged at 08:00 by 收费员): 现金 23.50,
// 统筹支付 45 and 医保帐户 10; the centre settled 43 + 10, so 2.00 more cash
// is due.  Her deposit Y0000003 (个人帐户 200) was paid in on 30 December.
// A cashier (校正员) corrects at 10:30, on a host of version 10 and of 9.
#include <QDateTime>
#include <QLabel>

#include "balance_fixture.h"
#include "platform/core/currency.h"
#include "settlements/frmMedicareBalance.h"
#include "support/host_fixture.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

const QDateTime kChargeTime(QDate(2026, 12, 31), QTime(8, 0));
const QDateTime kCorrectionTime(QDate(2026, 12, 31), QTime(10, 30));
const QString kCorrectionText = QStringLiteral("2026-12-31 10:30:00");
const QString kDepositText = QStringLiteral("2026-12-30 09:00:00");

class BalanceCash : public BalanceTest {
protected:
    void openDemo(bool version10) {
        clock = kChargeTime;
        db = openCorrectionDemo(&clock);
        gcnOracle = db;
        db->execScript(QStringLiteral("UPDATE 病人预交记录 SET 操作员姓名='收费员', 收款时间='2026-12-31 08:00:00' "
                                      "WHERE 结帐ID=5001;"
                                      "UPDATE 病人预交记录 SET 收款时间='2026-12-30 09:00:00' WHERE ID=8;"));
        if (!version10) db->execNative(QStringLiteral("UPDATE kvSystems SET 版本号='9.35.0' WHERE 编号=100"));
    }
    // The charge's cash and deposit offset lines: ID|记录性质|结算方式|冲预交|收款时间|操作员姓名.
    QStringList lines() {
        return rows(QStringLiteral("SELECT ID,记录性质,结算方式,冲预交,收款时间,操作员姓名 FROM 病人预交记录 "
                                   "WHERE 结帐ID=5001 AND (结算方式='现金' OR 记录性质 IN (1,11)) ORDER BY ID"));
    }
    Currency cashHeld() {
        const QStringList r = rows(QStringLiteral(
            "SELECT ROUND(TOTAL(冲预交),2) FROM 病人预交记录 WHERE 结帐ID=5001 AND 记录性质=3 AND 结算方式='现金'"));
        return correction::readAmount(r.value(0));
    }
    QDateTime clock;
};

// The box as the cashier fills it: a click, the text typed over it, Enter.
void typeIntoBox(QLineEdit* box, const QString& text) {
    click(box);
    box->selectAll();
    typeText(box, text);
    press(box, Qt::Key_Return);
}

TEST_F(BalanceCash, TheCashOfThisCorrectionIsShownTakenAndStored) {
    // The charge used 20 of the deposit at 08:00 (its cash 3.50).
    const char* heldOffset =
        "UPDATE 病人预交记录 SET 冲预交=3.5 WHERE ID=2;"
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID, 收款时间, 操作员姓名) "
        "VALUES (60, 'M0000001', 1003, 11, 1, '个人帐户', 20, 5001, '2026-12-31 08:00:00', '收费员');"
        "UPDATE 病人余额 SET 预交余额=180 WHERE 病人ID=1003;";
    struct Case {
        const char* what;
        const char* before;   // native SQL before the opening
        const char* offsetOpened;
        const char* offsetTyped;   // "" = left as it was; a refused try first when it holds "/"
        const char* cheque;   // typed into 支票's amount cell ("" = none)
        const char* caption;  // lbl本次现金
        const char* pay;      // 应缴金额
        const char* tendered; // "" = nothing; a short try first when it holds "/"
        const char* change;
        const char* stored;   // 缴款|找补
        QStringList added;    // 记录性质|结算方式|冲预交|收款时间 of the new cash and deposit lines
        QStringList prompts;  // the boxes answered on the way
    };
    const QString tooMuch = u8("预交款冲款金额不能超过病人的预交余额:200 ！");
    const QString shortTender = u8("缴款金额不足,请补足应缴金额！");
    const Case cases[] = {
        {"cash due up, 缴款 tendered", "", "0.00", "", "", "本次现金应收：2.00", "2.00", "1/30", "28.00", "30|28",
         {u8("3|现金|2|") + kCorrectionText}, {shortTender}},
        {"cash due down", "UPDATE 医保核对表 SET 金额=50 WHERE 结帐ID=5001 AND 结算方式='统筹金额';", "0.00", "", "",
         "本次现金应退：5.00", "0.00", "", "0.00", "NULL|NULL", {u8("3|现金|-5|") + kCorrectionText}, {}},
        {"a cheque typed in its cell, 缴款 tendered", "", "0.00", "", "1", "本次现金应收：1.00", "1.00", "5", "4.00",
         "5|4", {u8("3|现金|1|") + kCorrectionText}, {}},
        {"a deposit offset of 20 pays out", "", "0.00", "300/20", "", "本次现金应退：18.00", "0.00", "", "0.00",
         "NULL|NULL", {u8("3|现金|-18|") + kCorrectionText, u8("11|个人帐户|20|") + kDepositText}, {tooMuch}},
        {"the held offset raised to 25", heldOffset, "20.00", "25", "", "本次现金应退：3.00", "0.00", "", "0.00",
         "NULL|NULL", {u8("3|现金|-3|") + kCorrectionText, u8("11|个人帐户|5|") + kDepositText}, {}},
        {"the held offset lowered to 5, 缴款 tendered", heldOffset, "20.00", "5", "", "本次现金应收：17.00", "17.00",
         "20", "3.00", "20|3", {u8("3|现金|17|") + kCorrectionText, u8("11|个人帐户|-15|") + kDepositText}, {}},
    };
    for (const bool version10 : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(version10 ? "host 10: " : "host 9: ") + k.what);
            openDemo(version10);
            db->execScript(u8(k.before));
            const QStringList before = lines();
            const Currency heldBefore = cashHeld();
            clock = kCorrectionTime;
            QString caption;
            QString dialogName;
            driveWithRealBoxes(
                ui,
                [&](QDialog& d) {
                    BalanceControls c(d);
                    dialogName = d.objectName();
                    EXPECT_EQ(c.deposit->text(), QString::fromLatin1(k.offsetOpened));
                    for (const QString& typed : QString::fromLatin1(k.offsetTyped).split(u'/', Qt::SkipEmptyParts))
                        typeIntoBox(c.deposit, typed);
                    if (*k.cheque) {
                        ASSERT_EQ(c.cell(2, 0), u8("支票"));
                        clickCell(c.grid, 2, 1);
                        typeText(c.grid, QString::fromLatin1(k.cheque).left(1));
                        typeText(c.editor, QString::fromLatin1(k.cheque).mid(1));
                        press(c.editor, Qt::Key_Return);
                    }
                    auto* label = d.findChild<QLabel*>(QStringLiteral("lbl本次现金"));
                    ASSERT_NE(label, nullptr);
                    caption = label->text();
                    EXPECT_EQ(caption, u8(k.caption));
                    EXPECT_EQ(c.pay->text(), QString::fromLatin1(k.pay));
                    EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
                    // 缴款 is asked only when money is taken.
                    EXPECT_EQ(c.cash->isEnabled(), caption.contains(u8("应收")));
                    for (const QString& t : QString::fromLatin1(k.tendered).split(u'/', Qt::SkipEmptyParts))
                        typeIntoBox(c.cash, t);
                    EXPECT_EQ(c.change->text(), QString::fromLatin1(k.change));
                    if (version10 && &k == &cases[0]) {
                        // Nothing of the new caption is cut, nor does it reach the buttons.
                        const QString shot = saveScreenshot(&d, QStringLiteral("frmMedicareBalance-cashnow"));
                        EXPECT_FALSE(shot.isEmpty());
                        EXPECT_GE(label->width(), label->sizeHint().width());
                        EXPECT_TRUE(d.rect().contains(label->geometry()));
                        EXPECT_LT(label->geometry().right(), c.ok->geometry().left());
                        EXPECT_GT(label->geometry().top(), c.cash->geometry().bottom());
                    }
                    click(c.ok);
                },
                prompts, QStringLiteral("cmdCancel"));
            EXPECT_TRUE(frmMedicareBalance::v10().ShowMeFromOut(nullptr, 5001));
            EXPECT_EQ(dialogName, version10 ? QStringLiteral("frmMedicareBalance") : QStringLiteral("frmMedicareBalance9"));
            EXPECT_EQ(prompts, k.prompts);
            // Every line paid at the charge stays, with its time and cashier.
            const QStringList after = lines();
            ASSERT_GE(after.size(), before.size());
            EXPECT_EQ(after.mid(0, before.size()), before);
            // Each change is a new line of the difference by the correcting cashier.
            QStringList added;
            for (const QString& l : after.mid(before.size())) {
                const QStringList f = l.split(u'|');
                EXPECT_EQ(f.value(5), u8("校正员")) << l.toStdString();
                added << f.mid(1, 4).join(u'|');
            }
            EXPECT_EQ(added, k.added);
            // What the dialog showed as this correction's cash is what was written.
            const Currency shown = correction::readAmount(caption.mid(caption.indexOf(u'：') + 1));
            EXPECT_EQ(cashHeld() - heldBefore, caption.contains(u8("应退")) ? Currency() - shown : shown);
            EXPECT_EQ(rows(QStringLiteral("SELECT IFNULL(缴款,'NULL'),IFNULL(找补,'NULL') FROM 病人结帐记录 WHERE ID=5001")),
                      QStringList{QString::fromLatin1(k.stored)});
        }
    }
}

}  // namespace
}  // namespace kv::test
