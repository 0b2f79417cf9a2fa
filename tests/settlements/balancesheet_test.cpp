/*
 * Tests BalanceSheet, the model behind the outpatient correction dialog, with no widgets involved.
 * Each test fills a fresh sheet's fields, then calls loadRows with in-memory recordsets of payment
 * methods and their applications. loadRows reads those fields, so they must be set first. The
 * tests then call checkDeposit, commitAmount, commitNumber and ReCalcMoney the way the dialog's
 * boxes would, and check the rows, chargeString, cashNow and the procedure call text that callText
 * builds from them.
 */
#include "settlements/balancesheet.h"
#include "shared/correction/correctionmoney.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"

namespace kv::correction {
namespace {

using test::u8;

// Dereferences the result of parse without checking it, so only amounts that parse may be passed.
Currency c(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// Each tuple gives code, name, nature and default flag; nature and flag are Variants so that a
// case can pass Null.
RecordsetPtr methods(std::initializer_list<std::tuple<const char*, const char*, Variant, Variant>> rows) {
    RecordsetPtr rs = Recordset::create();
    rs->appendField(u8("编码"), ado::adVarChar);
    rs->appendField(u8("名称"), ado::adVarChar);
    rs->appendField(u8("性质"), ado::adVarNumeric);
    rs->appendField(u8("缺省标志"), ado::adVarNumeric);
    rs->open();
    for (const auto& [code, name, nature, flag] : rows) rs->appendRow({Variant(code), Variant(u8(name)), nature, flag});
    return rs;
}

// Every row is tagged 收费, so a method left out of the list has no 收费 application, which is what
// triggers the load notice in LoadMessages.
RecordsetPtr applications(std::initializer_list<const char*> names) {
    RecordsetPtr rs = Recordset::create();
    rs->appendField(u8("应用场合"), ado::adVarChar);
    rs->appendField(u8("结算方式"), ado::adVarChar);
    rs->open();
    for (const char* n : names) rs->appendRow({Variant(u8("收费")), Variant(u8(n))});
    return rs;
}

// The worked fixture: charged 100.03, cash 40.03 and pooled 60.00 paid,
// the centre settled 58, deposit balance 50, default 现金, cent mode 3.
BalanceSheet workedFixture() {
    // These fields are set before loadRows because it reads the insurance string, the default
    // method and the charge's lines from them.
    BalanceSheet s;
    s.mlng结帐ID = 1001;
    s.mcur实收金额 = c("100.03");
    s.mstr收费误差 = QStringLiteral("0");
    s.mstr收费结算 = u8("现金|40.03|");
    s.mstr保险结算 = u8("统筹金额|58");
    s.mcur预交余额 = c("50");
    s.mstr缺省结算方式 = u8("现金");
    s.mbyt缺省分币方式 = 3;
    // 统筹金额 appears twice, the second time flagged; the sheet still gets one row for it and the
    // insured total counts it once.
    s.loadRows(methods({{"01", "现金", Variant(1), Variant(1)},
                        {"02", "支票", Variant(2), Variant(0)},
                        {"07", "统筹金额", Variant(3), Variant(0)},
                        {"07", "统筹金额", Variant(3), Variant(1)}}),
               applications({"现金", "支票", "统筹金额"}));
    return s;
}

TEST(BalanceSheet, LoadsTheWorkedFixture) {
    BalanceSheet s = workedFixture();
    // Methods start at row 1, so in these tests a mint缺省行 of 0 means no default row.
    ASSERT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.rows[1].name, u8("现金"));
    EXPECT_EQ(s.rows[2].name, u8("支票"));
    EXPECT_EQ(s.rows[3].name, u8("统筹金额"));
    EXPECT_EQ(s.rows[3].amount, QStringLiteral("58"));  // as stored
    EXPECT_EQ(s.mint缺省行, 1);
    EXPECT_EQ(s.mcur医保合计, c("58"));  // the method listed twice counts once
    EXPECT_TRUE(s.loadMessages.isEmpty());
    EXPECT_FALSE(s.okHidden);
}

// The payable cash is 100.03 less the 58 settled, which is 42.03. Each step changes one input and
// checks the cash row, which absorbs the remainder.
TEST(BalanceSheet, WorkedFixtureStepByStep) {
    BalanceSheet s = workedFixture();
    struct Step {
        const char* what;
        std::function<QString(BalanceSheet&)> act;  // returns txtMargin
        const char* cash;
        const char* cheque;
        const char* offset;
        const char* error;
        const char* margin;
    };
    // Holds the last accepted deposit text and passes it to the next checkDeposit as the box's
    // previous value.
    QString previousDeposit = QStringLiteral("0.00");
    auto deposit = [&](const char* text) {
        // Captures previousDeposit by reference so that each step updates it, and text by value
        // because the literal outlives the outer call.
        return [&, text](BalanceSheet& b) {
            const DepositCheck d = b.checkDeposit(QString::fromLatin1(text), previousDeposit);
            EXPECT_FALSE(d.message) << text;
            previousDeposit = d.text;
            // A deposit that is not taken leaves the sheet as it was, so no recalculation is run
            // and the margin is taken as 0.00.
            return d.taken ? b.ReCalcMoney(true) : QStringLiteral("0.00");
        };
    };
    auto type = [](int row, const char* text) {
        return [row, text](BalanceSheet& b) {
            EXPECT_EQ(b.commitAmount(row, QString::fromLatin1(text)), AmountCommit::Written) << text;
            // Passes whether the typed row is not the default row; typing into the cash row itself
            // must not make it absorb the remainder again.
            return b.ReCalcMoney(row != b.mint缺省行);
        };
    };
    // The cash row absorbs each difference cent-rounded (mode 3): the 40.03
    // the charge holds stays, 2.00 is due.
    const Step steps[] = {
        {"opened", [](BalanceSheet& b) { return b.ReCalcMoney(true); }, "42.03", "", "0", "0", "0.00"},
        {"deposit 20", deposit("20"), "22.03", "", "20", "0", "0.00"},
        {"deposit emptied", deposit(""), "42.03", "", "0", "0", "0.00"},
        {"cheque 12.5", type(2, "12.5"), "29.53", "12.50", "0", "0", "0.00"},
        {"cash 30", type(1, "30"), "30.00", "12.50", "0", "0", "-0.47"},
        {"cheque 12.03", type(2, "12.03"), "30.00", "12.03", "0", "0", "0.00"},
    };
    // Cash 30 with cheque 12.50 sums to 42.50 against 42.03, which gives the margin of -0.47.
    // Cheque 12.03 then brings the sum back to 42.03 and the margin to 0.00.
    for (const Step& st : steps) {
        const QString margin = st.act(s);
        EXPECT_EQ(s.rows[1].amount, QString::fromLatin1(st.cash)) << st.what;
        EXPECT_EQ(s.rows[2].amount, QString::fromLatin1(st.cheque)) << st.what;
        EXPECT_EQ(s.mcur冲预交额.toShortString(), QString::fromLatin1(st.offset)) << st.what;
        EXPECT_EQ(s.mstr收费误差, QString::fromLatin1(st.error)) << st.what;
        EXPECT_EQ(margin, QString::fromLatin1(st.margin)) << st.what;
    }
    EXPECT_EQ(s.payTooltip(), u8("正式结算后,误差金额:0.00"));
    // The charge string is rebuilt after setting the cheque number so that callText sees the
    // number.
    s.rows[2].number = QStringLiteral("0001234");
    s.mstr收费结算 = s.chargeString();
    // 10.03 is paid out: nothing tendered is stored.
    EXPECT_EQ(s.cashNow(), c("-10.03"));
    const QString call = u8("kv_门诊收费结算_Update(1001,'现金|30| ||支票|12.03|0001234',0,'统筹金额|58',0)");
    // Both calls give the same text: when cash is paid out, the tendered and change arguments do
    // not reach the call, and it ends with 0.
    EXPECT_EQ(s.callText(QStringLiteral("0.00"), QStringLiteral("0.00")), call);
    EXPECT_EQ(s.callText(QStringLiteral("50.00"), QStringLiteral("60.03")), call);
}

// The cash of the correction is the cash row less what the charge holds;
// the rounding touches the difference only; tendered cash is stored only
// when money is taken.
TEST(BalanceSheet, TheCashOfThisCorrection) {
    struct Case {
        const char* what;
        const char* settled;  // 统筹金额
        const char* offset;   // the deposit offset
        const char* cash;     // the cash row
        const char* now;
        const char* tail;     // the call's 缴款 and 找补 with 50 tendered
    };
    // Second case: 100.03 less 58.07 gives 41.96; the difference of 1.93 from the 40.03 held is
    // rounded to 1.90, so the row shows 41.93. With 50 tendered the change is 48.1. An empty tail
    // only checks that the call is closed.
    const Case cases[] = {
        {"2.00 due", "58", "0", "42.03", "2", ",50,48"},
        {"1.97 due rounds down to 1.90", "58.07", "0", "41.93", "1.9", ",50,48.1"},
        {"a deposit offset pays out", "58", "20", "22.03", "-18", ""},
        {"the centre settled more: paid out", "60.5", "0", "39.53", "-0.5", ""},
    };
    for (const Case& k : cases) {
        BalanceSheet s = workedFixture();
        s.mstr保险结算 = u8("统筹金额|") + QString::fromLatin1(k.settled);
        // The sheet is reloaded because the insurance string changed, and loadRows takes the
        // insured amounts from it.
        s.loadRows(methods({{"01", "现金", Variant(1), Variant(1)}, {"02", "支票", Variant(2), Variant(0)},
                            {"07", "统筹金额", Variant(3), Variant(0)}}),
                   applications({"现金", "支票", "统筹金额"}));
        // The offset is set directly, bypassing checkDeposit's limits.
        s.mcur冲预交额 = c(k.offset);
        s.ReCalcMoney(true);
        EXPECT_EQ(s.rows[1].amount, QString::fromLatin1(k.cash)) << k.what;
        // The cash the charge holds stays 40.03 whatever is settled or offset.
        EXPECT_EQ(s.heldCash(), c("40.03")) << k.what;
        EXPECT_EQ(s.cashNow().toShortString(), QString::fromLatin1(k.now)) << k.what;
        s.mstr收费结算 = s.chargeString();
        const QString change = correction::changeText(c("50"), s.cashNow());
        EXPECT_TRUE(s.callText(QStringLiteral("50"), change).endsWith(QString::fromLatin1(k.tail) + u')'))
            << k.what << " " << s.callText(QStringLiteral("50"), change).toStdString();
    }
}

TEST(BalanceSheet, DepositBoxChecks) {
    struct Case {
        const char* typed;
        const char* message;  // "" = accepted
        const char* text;
    };
    // The limits are the 42.03 payable and the balance of 50. 50.01 breaks both but gets the
    // balance message and is clamped to 50, so the balance is checked first. A blank box becomes
    // 0.00, which is accepted but not taken.
    const Case cases[] = {
        {"42.03", "", "42.03"},
        {"42.04", "预交款冲款金额不能大于应付金额:42.03 ！", "42.04"},
        {"50.01", "预交款冲款金额不能超过病人的预交余额:50 ！", "50"},
        {"-5", "预交款冲款金额不能为负！", "-5"},
        {"1a", "无效数值！", "1a"},
        {"  ", "", "0.00"},
        {"50", "预交款冲款金额不能大于应付金额:42.03 ！", "50"},
    };
    for (const Case& k : cases) {
        BalanceSheet s = workedFixture();
        const DepositCheck d = s.checkDeposit(QString::fromLatin1(k.typed), QStringLiteral("0.00"));
        EXPECT_EQ(d.message.value_or(QString()), u8(k.message)) << k.typed;
        EXPECT_EQ(d.text, QString::fromLatin1(k.text)) << k.typed;
        // A deposit is taken only when it is accepted and not zero.
        EXPECT_EQ(d.taken, std::string(k.message) == "" && std::string(k.text) != "0.00") << k.typed;
    }
}

TEST(BalanceSheet, DepositRefusedWhenThePayableIsNegative) {
    BalanceSheet s = workedFixture();
    // With 50 charged and 58 settled, the payable is -8, so any offset is refused and the box is
    // reset.
    s.mcur实收金额 = c("50");
    const DepositCheck d = s.checkDeposit(QStringLiteral("1"), QStringLiteral("0.00"));
    EXPECT_EQ(d.message.value_or(QString()), u8("单据应付金额为负时不能使用预交款！"));
    EXPECT_EQ(d.text, QStringLiteral("0.00"));
}

TEST(BalanceSheet, AmountCommitCases) {
    struct Case {
        int row;
        const char* typed;
        AmountCommit result;
        const char* cell;
    };
    // The cheque row accepts a negative amount, while 0 or a blank on an empty cheque row changes
    // nothing. On the cash row, which already holds 42.03, a 0 is a change and is written as an
    // empty cell.
    const Case cases[] = {
        {2, "1-2", AmountCommit::Refused, ""},   {2, "-3", AmountCommit::Written, "-3.00"},
        {2, "0", AmountCommit::Unchanged, ""},   {2, "", AmountCommit::Unchanged, ""},
        {1, "42.03", AmountCommit::Written, "42.00"},  // a typed cash amount is rounded whole
        {1, "0", AmountCommit::Written, ""},     {1, "12.37", AmountCommit::Written, "12.30"},  // mode 3
        {1, "0.05", AmountCommit::Written, ""},  // cent rounding brings it to 0.00
    };
    for (const Case& k : cases) {
        BalanceSheet s = workedFixture();
        // Fills the cash row first so that each typed amount is compared with a real value.
        s.ReCalcMoney(true);
        EXPECT_EQ(s.commitAmount(k.row, QString::fromLatin1(k.typed)), k.result) << k.typed;
        EXPECT_EQ(s.rows[std::size_t(k.row)].amount, QString::fromLatin1(k.cell)) << k.typed;
    }
}

TEST(BalanceSheet, DefaultRowChoice) {
    struct Case {
        const char* configured;
        std::initializer_list<std::tuple<const char*, const char*, Variant, Variant>> list;
        int defaultRow;
    };
    // The rows follow the recordset's order, so the expected default row is that method's position
    // counted from 1.
    const Case cases[] = {
        // The configured method wins over an earlier flagged row.
        {"支票", {{"01", "现金", Variant(1), Variant(1)}, {"02", "支票", Variant(2), Variant(0)}}, 2},
        // Configured method missing: the first row flagged or of nature 1.
        {"转帐", {{"02", "支票", Variant(2), Variant(1)}, {"01", "现金", Variant(1), Variant(0)}}, 1},
        {"", {{"02", "支票", Variant(2), Variant(0)}, {"01", "现金", Variant(1), Variant(0)}}, 2},
        // An insurance method is never the default row.
        {"统筹金额", {{"02", "支票", Variant(2), Variant(0)}, {"07", "统筹金额", Variant(3), Variant(1)}}, 0},
        // A Null nature counts as cash.
        {"", {{"02", "支票", Variant(2), Variant(0)}, {"09", "其他", Variant::null(), Variant::null()}}, 2},
    };
    for (const Case& k : cases) {
        BalanceSheet s;
        // Marks 统筹金额 as an insurance method, which bars it from being the default row.
        s.mstr保险结算 = u8("统筹金额|58");
        s.mstr缺省结算方式 = u8(k.configured);
        s.loadRows(methods(k.list), applications({"现金", "支票"}));
        EXPECT_EQ(s.mint缺省行, k.defaultRow) << k.configured;
    }
}

TEST(BalanceSheet, LoadMessages) {
    BalanceSheet s;
    // The second 统筹金额 item adds nothing to the amount or the insured total. 支票 is named as an
    // insurance method but is not of an insurance nature, which gives the second message and hides
    // 确定.
    s.mstr保险结算 = u8("统筹金额|58||支票|3||统筹金额|9");
    s.loadRows(methods({{"01", "现金", Variant(1), Variant(1)},
                        {"02", "支票", Variant(2), Variant(0)},
                        {"07", "统筹金额", Variant(3), Variant(0)}}),
               applications({"现金", "支票"}));
    EXPECT_EQ(s.loadMessages,
              QStringList({u8("注意:结算方式[统筹金额]未设置应用于[收费]场合,请到[结算方式管理]中设置!"),
                           u8("医保结算方式[支票]未设置,请先到[结算方式管理]中设置!")}));
    EXPECT_TRUE(s.okHidden);
    EXPECT_EQ(s.rows[3].amount, QStringLiteral("58"));  // the first item gives the amount
    EXPECT_EQ(s.rows[2].amount, QString());             // 支票 keeps its ordinary row
    EXPECT_EQ(s.mcur医保合计, c("58"));
}

TEST(BalanceSheet, CallTextDoublesApostrophesAndLeavesEmptyStringsQuoted) {
    BalanceSheet s;
    s.mlng结帐ID = 1001;
    // The first three fields are the name, amount and number, as chargeString reads them.
    s.rows.push_back({u8("老'卡"), QStringLiteral("5.00"), QString(), 2, {}, false});
    s.rows.push_back({u8("现金"), QString(), QString(), 1, {}, false});
    s.mstr收费结算 = s.chargeString();
    s.mstr保险结算 = u8("统筹金额|58");
    s.mstr收费误差 = QStringLiteral("0");
    // The cash row has no amount and is left out; the empty cheque number is written as a single
    // space and 5.00 as 5.
    EXPECT_EQ(s.callText(QStringLiteral("0.00"), QStringLiteral("0.00")),
              u8("kv_门诊收费结算_Update(1001,'老''卡|5| ',0,'统筹金额|58',0)"));
    s.rows.erase(s.rows.begin() + 1);
    s.mstr收费结算 = s.chargeString();
    // With no lines, the charge argument is still quoted as an empty string.
    EXPECT_EQ(s.callText(QStringLiteral("0.00"), QStringLiteral("0.00")),
              u8("kv_门诊收费结算_Update(1001,'',0,'统筹金额|58',0)"));
}

TEST(BalanceSheet, SeveralLinesOfOneMethod) {
    struct Case {
        const char* what;
        const char* lines;                           // 收费结算串 as loaded
        std::function<void(BalanceSheet&)> cashier;  // what the cashier typed
        const char* cash;                            // row 1 afterwards
        const char* cheque;                          // row 2: amount|number
        const char* written;                         // 收费结算串 written back
    };
    // A method with several lines shows their total and its first number. Lines are kept as loaded
    // unless the cashier types a different amount or number, which collapses them into one line. A
    // zero line is dropped, and the default row is always one line.
    const Case cases[] = {
        {"untouched: each line as it was", "现金|13.5|||支票|7|ZP01||支票|3| ZP02 ", [](BalanceSheet&) {}, "13.50",
         "10|ZP01", "现金|13.5| ||支票|7|ZP01||支票|3| ZP02 "},
        {"the total typed again", "现金|13.5|||支票|7|ZP01||支票|3|ZP02",
         [](BalanceSheet& s) { EXPECT_EQ(s.commitAmount(2, QStringLiteral("10")), AmountCommit::Unchanged); }, "13.50",
         "10|ZP01", "现金|13.5| ||支票|7|ZP01||支票|3|ZP02"},
        {"the first number typed again", "现金|13.5|||支票|7|ZP01||支票|3|ZP02",
         [](BalanceSheet& s) { s.commitNumber(2, QStringLiteral("ZP01")); }, "13.50", "10|ZP01",
         "现金|13.5| ||支票|7|ZP01||支票|3|ZP02"},
        {"an amount typed: one line", "现金|13.5|||支票|7|ZP01||支票|3|ZP02",
         [](BalanceSheet& s) {
             // With 81.5 charged and 58 pooled, the cash row becomes 23.5 less the 12 typed, which
             // is 11.5.
             EXPECT_EQ(s.commitAmount(2, QStringLiteral("12")), AmountCommit::Written);
             s.ReCalcMoney(true);
         },
         "11.50", "12.00|ZP01", "现金|11.5| ||支票|12|ZP01"},
        {"a number typed: one line", "现金|13.5|||支票|7|ZP01||支票|3|ZP02",
         [](BalanceSheet& s) { s.commitNumber(2, QStringLiteral("ZP09")); }, "13.50", "10|ZP09",
         "现金|13.5| ||支票|10|ZP09"},
        {"a line of nothing left out", "现金|13.5|||支票|10|ZP01||支票|0|ZP02", [](BalanceSheet&) {}, "13.50",
         "10|ZP01", "现金|13.5| ||支票|10|ZP01"},
        {"the default row is one line", "现金|10|X1||现金|3.5|X2||支票|10|ZP01", [](BalanceSheet&) {}, "13.50",
         "10|ZP01", "现金|13.5|X1||支票|10|ZP01"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BalanceSheet s;
        // Set so that the pooled 58 plus the lines, 13.5 and 10, adds up to exactly what was
        // charged.
        s.mcur实收金额 = c("81.5");
        s.mstr收费结算 = u8(k.lines);
        s.mstr保险结算 = u8("统筹金额|58");
        s.mstr缺省结算方式 = u8("现金");
        s.loadRows(methods({{"01", "现金", Variant(1), Variant(1)},
                            {"02", "支票", Variant(2), Variant(0)},
                            {"07", "统筹金额", Variant(3), Variant(0)}}),
                   applications({"现金", "支票", "统筹金额"}));
        s.ReCalcMoney(true);
        k.cashier(s);
        EXPECT_EQ(s.rows[1].amount, QString::fromLatin1(k.cash));
        EXPECT_EQ(s.rows[2].amount + u'|' + s.rows[2].number, QString::fromLatin1(k.cheque));
        EXPECT_EQ(s.chargeString(), u8(k.written));
    }
}

TEST(BalanceSheet, OtherBillsPooledFundLowersOnlyThePooledCheckAmount) {
    const struct {
        const char* insurance;
        const char* elsewhere;
        const char* lowered;
    } cases[] = {
        {"统筹金额|56||医保帐户|37", "51", "统筹金额|5||医保帐户|37"},
        {"医保帐户|10||统筹金额|43", "50", "医保帐户|10||统筹金额|-7"},  // negative, as it is
        {"医保帐户|10||统筹金额|43", "0", "医保帐户|10||统筹金额|43"},   // a charge of one bill
        {"医保帐户|10", "12.5", "医保帐户|10"},
        {"", "12.5", ""},
    };
    for (const auto& k : cases) {
        BalanceSheet s;
        s.mstr保险结算 = u8(k.insurance);
        s.lowerPooledByOtherBills(c(k.elsewhere));
        EXPECT_EQ(s.mstr保险结算, u8(k.lowered)) << k.insurance << " less " << k.elsewhere;
    }
}

}  // namespace
}  // namespace kv::correction
