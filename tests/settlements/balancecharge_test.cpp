// The demo's outpatient charge 5001 (78.50: the centre settled 统筹金额 43
// and 医保帐户 10) opened for correction beside other settlements that share
// its serial, several payment lines of one method and a deposit tied to it:
// the dialog shows the charge's own amounts, an untouched 确定 writes back
// what it shows and leaves every other row as it was, and an edit changes
// only what the cashier changed.
#include "settlements/frmMedicareBalance.h"

#include <algorithm>

#include "balance_fixture.h"
#include "support/host_fixture.h"

namespace kv::test {
namespace {

class BalanceCharge : public BalanceTest {
protected:
    void SetUp() override {
        BalanceTest::SetUp();
        db = openHostDb(true);
        gcnOracle = db;
        db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    }

    bool open(const std::function<void(BalanceControls&)>& drive) { return openWithRealBoxes(drive, 5001); }

    static QStringList sorted(QStringList l) {
        std::sort(l.begin(), l.end());
        return l;
    }
    // The charge's lines: 记录性质|结算方式|冲预交|结算号码.
    QStringList charge() {
        // What the charge holds of each method and number: its lines summed.
        return sorted(rows(QStringLiteral("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),2),IFNULL(结算号码,'-') "
                                          "FROM 病人预交记录 WHERE 结帐ID=5001 GROUP BY 记录性质,结算方式,结算号码 "
                                          "HAVING ROUND(TOTAL(冲预交),2)<>0")));
    }
    // Every other row of 病人预交记录 but the deposit the charge may hold.
    QStringList elsewhere() {
        return rows(QStringLiteral("SELECT * FROM 病人预交记录 WHERE IFNULL(结帐ID,0)<>5001 AND ID<>8 ORDER BY ID"));
    }
    QString deposit8() {
        return rows(QStringLiteral("SELECT IFNULL(结帐ID,'-'),IFNULL(冲预交,'-') FROM 病人预交记录 WHERE ID=8")).value(0);
    }
    QStringList balances() {
        return rows(QStringLiteral("SELECT 病人ID,性质,费用余额,预交余额 FROM 病人余额 ORDER BY 病人ID,性质"));
    }
    QString shown(BalanceControls& c, const QString& method, int col = 1) {
        for (int r = 1; r < c.grid->Rows(); ++r)
            if (c.cell(r, 0) == method) return c.cell(r, col);
        return QStringLiteral("(no row)");
    }
};

// An outpatient settlement record as the settlement writes it (a reversal
// with the amounts negated), through the host's own procedure.
QString record(int checkout, int cls, int patient, const char* total, const char* pooled, const char* serial) {
    return QStringLiteral("kv_保险结算记录_insert(1,%1,%2,%3,2026,0,0,0,0,NULL,0,0,0,%4,0,0,0,%5,0,0,0,'%6',NULL,NULL,"
                          "'YB1003',0,'WS01','YB1003',1,'',1,'')")
        .arg(QString::number(checkout), QString::number(cls), QString::number(patient), QString::fromLatin1(total),
             QString::fromLatin1(pooled), QString::fromLatin1(serial));
}

// A checkout of a bill under the charge's serial with a pooled-fund line.
QString bill(int checkout, int patient, const char* pooled) {
    return QStringLiteral("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) "
                          "VALUES (%1, 'M%1', %2, 3, 1, '统筹支付', %3, %1);")
        .arg(QString::number(checkout), QString::number(patient), QString::fromLatin1(pooled));
}

// The settlement of two days ago (checkout 5000) written again under the
// serial MZ0002 with its reversal; the charge then shares that serial.
const char* kReversedBill = "DELETE FROM 保险结算记录 WHERE 记录ID=5000;";
const char* kChargeTakesItsSerial = "UPDATE 保险结算记录 SET 支付顺序号='MZ0002' WHERE 记录ID=5001;";

// The cashier's hand: an amount or a number typed into a cell, with Enter.
void typeIntoCell(BalanceControls& c, int row, int col, const QString& text) {
    clickCell(c.grid, row, col);
    typeText(c.grid, text.left(1));
    typeText(c.editor, text.mid(1));
    press(c.editor, Qt::Key_Return);
}

TEST_F(BalanceCharge, OtherSettlementsUnderTheSerialLinesOfOneMethodAndADeposit) {
    const QString base3 = u8("3|医保帐户|10|-");
    struct Case {
        const char* what;
        QStringList setup;      // native statements and procedure calls (kv_…), in order
        const char* pooled;     // 统筹金额 shown
        const char* cash;       // 现金 shown
        const char* cheque;     // 支票 shown: amount|number
        QStringList untouched;  // the charge's lines after an untouched 确定
        std::function<void(BalanceControls&)> edit;
        const char* cashEdited;
        QStringList edited;     // the charge's lines after the edit and 确定
        const char* deposit8Edited = nullptr;  // deposit 8 after the edit (nullptr: as before)
        const char* balanceEdited = nullptr;   // 1003's 预交余额 after the edit (nullptr: as before)
        const char* screenshot = nullptr;      // the dialog as opened, saved under this name
    };
    const auto cheque5 = [](BalanceControls& c) { typeIntoCell(c, 2, 1, QStringLiteral("5")); };
    const auto plain = [&](const char* pooled, const char* cash, QStringList more = {}) {
        return sorted(QStringList{base3, u8("3|现金|") + QString::fromLatin1(cash) + u8("|-"),
                                  u8("3|统筹金额|") + QString::fromLatin1(pooled) + u8("|-")} +
                      more);
    };
    // The cash line of 23.50 paid as 13.50 cash and two cheques of 7 and 3.
    const QStringList twoCheques{
        QStringLiteral("UPDATE 病人预交记录 SET 冲预交=13.5 WHERE ID=2;"),
        u8("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 结算号码, 冲预交, 结帐ID) VALUES "
           "(17, 'M0000001', 1003, 3, 1, '支票', 'ZP01', 7, 5001), (18, 'M0000001', 1003, 3, 1, '支票', 'ZP02', 3, 5001);")};
    const QStringList twoChequesKept = plain("43", "15.5", {u8("3|支票|7|ZP01"), u8("3|支票|3|ZP02")});
    // The charge shows its own amounts (统筹金额 43, 现金 25.50); the edit is 5 on 支票.
    const auto ownAmounts = [&](const char* what, QStringList setup) {
        return Case{what, std::move(setup), "43", "25.50", "|", plain("43", "25.5"), cheque5, "20.50",
                    plain("43", "20.5", {u8("3|支票|5|-")})};
    };
    const Case cases[] = {
        ownAmounts("another class's bill of another patient under the serial",
                   {record(7001, 901, 1001, "30", "30", "MZ0003"), bill(7001, 1001, "30")}),
        ownAmounts("another class's bill of the same patient under the serial",
                   {record(7001, 901, 1003, "30", "30", "MZ0003"), bill(7001, 1003, "30")}),
        ownAmounts("another patient's bill of the class under the serial",
                   {record(7001, 697, 1001, "30", "30", "MZ0003"), bill(7001, 1001, "30")}),
        {"a bill of the charge: its pooled fund counted once, however many records its checkout holds",
         {record(7001, 697, 1003, "NULL", "NULL", "MZ0003"), record(7001, 697, 1003, "30", "30", "MZ0003"),
          bill(7001, 1003, "30")},
         "13", "55.50", "|", plain("13", "55.5"), cheque5, "50.50", plain("13", "50.5", {u8("3|支票|5|-")})},
        ownAmounts("the demo's reversed bill, as it stands", {u8(kChargeTakesItsSerial)}),
        ownAmounts("a reversed bill, its reversal on the same checkout",
                   {u8(kReversedBill), record(5000, 697, 1003, "15", "10", "MZ0002"),
                    record(5000, 697, 1003, "-15", "-10", "MZ0002"), u8(kChargeTakesItsSerial)}),
        ownAmounts("a reversed bill, its reversal on the reversal's checkout",
                   {u8(kReversedBill), record(5000, 697, 1003, "15", "10", "MZ0002"),
                    record(5002, 697, 1003, "-15", "-10", "MZ0002"), u8(kChargeTakesItsSerial)}),
        ownAmounts("a reversed bill, its reversal written with patient 0",
                   {u8(kReversedBill), record(5000, 697, 1003, "15", "10", "MZ0002"),
                    record(5000, 697, 0, "-15", "-10", "MZ0002"), u8(kChargeTakesItsSerial)}),
        {"two cheque lines with their numbers, the number retyped",
         twoCheques, "43", "15.50", "10|ZP01", twoChequesKept,
         [](BalanceControls& c) { typeIntoCell(c, 2, 2, QStringLiteral("zp09")); }, "15.50",
         plain("43", "15.5", {u8("3|支票|10|ZP09")}), nullptr, nullptr, "frmMedicareBalance-lines"},
        {"two cheque lines with their numbers, the amount retyped",
         twoCheques, "43", "15.50", "10|ZP01", twoChequesKept,
         [](BalanceControls& c) { typeIntoCell(c, 2, 1, QStringLiteral("12")); }, "13.50",
         plain("43", "13.5", {u8("3|支票|9|ZP01"), u8("3|支票|3|ZP02")})},
        {"a deposit tied on its own row, the offset retyped",
         {QStringLiteral("UPDATE 病人预交记录 SET 结帐ID=5001, 冲预交=20 WHERE ID=8;"
                         "UPDATE 病人预交记录 SET 冲预交=3.5 WHERE ID=2;"
                         "UPDATE 病人余额 SET 预交余额=180 WHERE 病人ID=1003;")},
         "43", "5.50", "|", plain("43", "5.5", {u8("1|个人帐户|20|-")}),
         [](BalanceControls& c) {
             EXPECT_EQ(c.deposit->text(), QStringLiteral("20.00"));
             click(c.deposit);
             QTest::keyClick(c.deposit, Qt::Key_Home);
             QTest::keyClick(c.deposit, Qt::Key_End, Qt::ShiftModifier);
             typeText(c.deposit, QStringLiteral("10"));
             clickCell(c.grid, 1, 0);  // the focus leaves the box by a click
         },
         // The deposit stays tied as it was used; the change is a line of the difference.
         "15.50", plain("43", "15.5", {u8("1|个人帐户|20|-"), u8("11|个人帐户|-10|-")}), nullptr, "190"},
    };
    for (const Case& k : cases) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (edited ? ", edited" : ", untouched"));
            SetUp();
            for (const QString& step : k.setup) {
                try {
                    if (step.startsWith(QStringLiteral("kv_")))
                        db->executeProcedure(step);
                    else
                        db->execScript(step);
                } catch (const Error& e) {
                    FAIL() << step.toStdString() << " → " << e.description().toStdString();
                }
            }
            const QStringList others = elsewhere();
            const QString deposit = deposit8();
            const QStringList balancesBefore = balances();
            prompts.clear();
            const bool saved = open([&](BalanceControls& c) {
                EXPECT_EQ(shown(c, u8("统筹金额")), QString::fromLatin1(k.pooled));
                EXPECT_EQ(shown(c, u8("医保帐户")), QStringLiteral("10"));
                EXPECT_EQ(shown(c, u8("现金")), QString::fromLatin1(k.cash));
                EXPECT_EQ(shown(c, u8("支票")) + u'|' + shown(c, u8("支票"), 2), QString::fromLatin1(k.cheque));
                if (!edited && k.screenshot) saveScreenshot(&c.dialog, QString::fromLatin1(k.screenshot));
                if (edited) {
                    k.edit(c);
                    EXPECT_EQ(shown(c, u8("现金")), QString::fromLatin1(k.cashEdited));
                }
                EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
                click(c.ok);
            });
            EXPECT_TRUE(saved);
            EXPECT_EQ(prompts, QStringList());
            EXPECT_EQ(charge(), sorted(edited ? k.edited : k.untouched));
            EXPECT_EQ(elsewhere(), others);
            EXPECT_EQ(deposit8(), edited && k.deposit8Edited ? QString::fromLatin1(k.deposit8Edited) : deposit);
            QStringList balancesAfter = balancesBefore;
            if (edited && k.balanceEdited) {
                for (QString& b : balancesAfter)
                    if (b.startsWith(QStringLiteral("1003|1|")))
                        b = QStringLiteral("1003|1|0|") + QString::fromLatin1(k.balanceEdited);
            }
            EXPECT_EQ(balances(), balancesAfter);
        }
    }
}

// A deposit offset wider than the box's typing limit (ten characters) is
// shown whole, never cut to its first ten.
TEST_F(BalanceCharge, ALargeDepositOffsetIsShownWhole) {
    db->execScript(QStringLiteral("UPDATE 病人预交记录 SET 结帐ID=5001, 冲预交=12345678.5 WHERE ID=8;"));
    open([&](BalanceControls& c) {
        EXPECT_EQ(c.deposit->text(), QStringLiteral("12345678.50"));
        click(c.cancel);
    });
}

}  // namespace
}  // namespace kv::test
