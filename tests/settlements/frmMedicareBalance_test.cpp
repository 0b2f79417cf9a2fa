#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"
#include "platform/settings/registry.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

class MedicareBalance : public BalanceTest {
protected:
    // Opens checkout 1001 through the dialog's entry; `drive` works the loaded dialog.
    bool open(const std::function<void(BalanceControls&)>& drive, long checkout = 1001) {
        ui->dialog(QString(), [&](QDialog& d) {
            BalanceControls c(shownActive(d));
            drive(c);
            return 0;
        });
        return frmMedicareBalance::v10().ShowMeFromOut(nullptr, checkout);
    }
    QStringList paymentLines(long checkout = 1001) {
        return rows(QStringLiteral("SELECT 记录性质,结算方式,冲预交,结算号码 FROM 病人预交记录 WHERE 结帐ID=%1 "
                                   "ORDER BY 记录性质,ID").arg(checkout));
    }
};

TEST_F(MedicareBalance, WorkedFixtureFromOpeningToConfirmation) {
    struct Step {
        const char* what;
        std::function<void(BalanceControls&)> act;
        const char* cash;
        const char* cheque;
        const char* error;
        const char* margin;
        const char* pay;
    };
    const Step steps[] = {
        {"opened", [](BalanceControls&) {}, "42.00", "", "-0.03", "0.00", "42.00"},
        {"deposit 20", [](BalanceControls& c) { c.typeInto(c.deposit, QStringLiteral("20")); }, "22.00", "", "-0.03",
         "0.00", "22.00"},
        {"deposit emptied", [](BalanceControls& c) { c.typeInto(c.deposit, QString()); }, "42.00", "", "-0.03", "0.00",
         "42.00"},
        {"cheque 12.5", [](BalanceControls& c) { c.typeCell(2, 1, QStringLiteral("12.5")); }, "29.50", "12.50",
         "-0.03", "0.00", "42.00"},
        {"cash 30", [](BalanceControls& c) { c.typeCell(1, 1, QStringLiteral("30")); }, "30.00", "12.50", "-0.03",
         "-0.50", "42.00"},
        {"cash 29.5", [](BalanceControls& c) { c.typeCell(1, 1, QStringLiteral("29.5")); }, "29.50", "12.50",
         "-0.03", "0.00", "42.00"},
    };
    const bool ok = open([&](BalanceControls& c) {
        ASSERT_EQ(c.grid->Rows(), 4);
        EXPECT_EQ(c.cell(1, 0), u8("现金"));
        EXPECT_EQ(c.cell(2, 0), u8("支票"));
        EXPECT_EQ(c.cell(3, 0), u8("统筹金额"));
        EXPECT_EQ(c.cell(3, 1), QStringLiteral("58"));
        c.grid->setRow(3);
        c.grid->setCol(2);
        EXPECT_EQ(c.grid->CellBackColor(), 15191994);
        c.grid->setRow(1);
        c.grid->setCol(0);
        EXPECT_TRUE(c.grid->CellFontBold());
        EXPECT_EQ(c.total->text(), QStringLiteral("100.03"));
        EXPECT_EQ(c.total->toolTip(), u8("预结算时,误差金额:0.00"));
        EXPECT_EQ(c.deposit->text(), QStringLiteral("0.00"));
        EXPECT_TRUE(c.deposit->isEnabled());
        EXPECT_TRUE(c.cancel->isVisible());
        for (const Step& st : steps) {
            st.act(c);
            EXPECT_EQ(c.cell(1, 1), QString::fromLatin1(st.cash)) << st.what;
            EXPECT_EQ(c.cell(2, 1), QString::fromLatin1(st.cheque)) << st.what;
            EXPECT_EQ(frmMedicareBalance::v10().sheet().mstr收费误差, QString::fromLatin1(st.error)) << st.what;
            EXPECT_EQ(c.margin->text(), QString::fromLatin1(st.margin)) << st.what;
            EXPECT_EQ(c.pay->text(), QString::fromLatin1(st.pay)) << st.what;
        }
        EXPECT_EQ(c.pay->toolTip(), u8("正式结算后,误差金额:-0.03"));
        c.typeCell(2, 2, QStringLiteral("0001234"));
        EXPECT_EQ(c.cell(2, 2), QStringLiteral("0001234"));
        saveScreenshot(&c.dialog, QStringLiteral("frmMedicareBalance"));
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(gstrSQL, u8("kv_门诊收费结算_Update(1001,'现金|29.5| ||支票|12.5|0001234',0,'统筹金额|58',-0.03)"));
    EXPECT_EQ(paymentLines(), (QStringList{u8("3|现金|29.5|NULL"), u8("3|支票|12.5|0001234"), u8("3|统筹金额|58|NULL")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 实收金额 FROM 门诊费用记录 WHERE 结帐ID=1001 AND 附加标志=9")),
              QStringList{QStringLiteral("-0.03")});
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM 医保核对表 WHERE 结帐ID=1001")).isEmpty());
}

}  // namespace
}  // namespace kv::test
