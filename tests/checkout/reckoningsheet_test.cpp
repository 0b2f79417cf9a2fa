/*
 * Exercises ReckoningSheet's arithmetic with no widgets. fixture fills the checkout total,
 * insurance payment, method rows and deposit rows, and CalcMoney(true) opens the sheet before any
 * edit. Edits go through commitOffset, commitMoneyAmount and commitMoneyNumber, which answer
 * Written, Unchanged or Refused, and a following CalcMoney(false, absorb) recomputes the amounts.
 * Results are read from the money and deposit rows, mcur误差, marginText, SumMoney and cashNow.
 * Further tests cover loading methods from recordsets, which row counts as cash, and the text
 * callText builds for the write-back call.
 */
#include "checkout/reckoningsheet.h"
#include "shared/correction/correctionmoney.h"

#include <gtest/gtest.h>
#include <ostream>

#include "support/test_support.h"

// Lets gtest print a failing QString as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::correction {
namespace {

using test::u8;

// Dereferences the parse result without checking, so it is only for literals that parse.
Currency c(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// Checkout 1000.47, insurance 统筹金额 600, cash default 现金, cent mode 1;
// deposits of the given balances, the checkout holding of each what `held`
// gives (none when it gives nothing).
ReckoningSheet fixture(std::initializer_list<const char*> balances, const char* checkout = "1000.47", int mode = 1,
                       bool withDefault = true, std::vector<const char*> held = {}) {
    // Index 0 of money is an empty heading row; 现金 (nature 1) is row 1, 支票 (2) is row 2 and 统筹金额
    // (3) is row 3, carrying the insurance 600.
    ReckoningSheet s;
    s.mcur结帐金额 = c(checkout);
    s.mbyt缺省分币方式 = mode;
    s.money = {MoneyRow{}, {u8("现金"), QStringLiteral("0.00"), QString(), 1}, {u8("支票"), QStringLiteral("0.00"), QString(), 2},
               {u8("统筹金额"), QStringLiteral("600"), QString(), 3}};
    s.mint缺省行 = withDefault ? 1 : 0;
    s.mcur医保支付 = c("600");
    s.deposits.assign(1, DepositRow{});
    // id is bumped before the NO is built, so the first deposit gets ID 1 and NO 0002.
    int id = 1;
    for (const char* b : balances) {
        DepositRow d;
        d.id = QString::number(id++);
        d.no = QStringLiteral("000%1").arg(id);
        d.balance = money2(c(b));
        // Each deposit starts fully offset; the case "a deposit the checkout does not hold starts
        // free" shows that opening drops to 0.00 the offset of a deposit the checkout holds
        // nothing of.
        d.offset = d.balance;
        d.state = 1;
        s.deposits.push_back(d);
    }
    // Held line i gets ID i+1, the same as the deposit at that position, with nature 1.
    for (std::size_t i = 0; i < held.size(); ++i) {
        HeldLine h;
        h.id = QString::number(i + 1);
        h.nature = 1;
        h.state = 1;
        h.amount = c(held[i]);
        s.held.push_back(h);
    }
    // With no deposits, a blank row still follows the heading.
    if (s.deposits.size() == 1) s.deposits.push_back(DepositRow{});
    return s;
}

// A line the checkout holds besides its deposits.
HeldLine line(int nature, const char* method, const char* amount, const char* id = "") {
    // A nature-1 line whose ID no deposit row has still counts as held, as the 转帐 case of
    // CalcMoneyTable shows.
    HeldLine h;
    h.id = QString::fromLatin1(id);
    h.nature = nature;
    h.state = 1;
    h.method = u8(method);
    h.amount = c(amount);
    return h;
}

// With checkout 1000.47 and insurance 600, one held deposit of 300 leaves 100.47. Cent mode 1
// takes that to 100.50, with error 0.03. Two held deposits of 300 and 100.47 leave nothing, so
// cash is 0.00. Without a default row nothing absorbs the 400.47, so it shows as the margin.
TEST(ReckoningSheet, CalcMoneyTable) {
    struct Case {
        const char* what;
        ReckoningSheet sheet;
        std::function<void(ReckoningSheet&)> edit;  // after the opening
        std::vector<const char*> offsets;
        const char* cash;
        const char* error;
        const char* margin;
        const char* sums;  // 预交余额/冲预交/应缴
        const char* cashNow = "";  // the cash to take now, when checked
    };
    // Each edit asserts the commit was written and then recomputes. With absorb true, cheque 100
    // left cash at 300.50. The cash row's own 400 with absorb false stays, and its 0.47 shortfall
    // becomes the margin.
    auto setOffset = [](int row, const char* text, bool absorb) {
        return [=](ReckoningSheet& s) {
            ASSERT_EQ(s.commitOffset(row, QString::fromLatin1(text)), CellCommit::Written);
            s.CalcMoney(false, absorb);
        };
    };
    auto setAmount = [](int row, const char* text, bool absorb) {
        return [=](ReckoningSheet& s) {
            ASSERT_EQ(s.commitMoneyAmount(row, QString::fromLatin1(text)), CellCommit::Written);
            s.CalcMoney(false, absorb);
        };
    };
    // Appends extra held lines after the fixture's deposit lines.
    auto with = [](ReckoningSheet s, std::initializer_list<HeldLine> lines) {
        for (const HeldLine& h : lines) s.held.push_back(h);
        return s;
    };
    // Refund case: 700-600-300 leaves -200 due. The held cash line of -250.03 stays, and the
    // difference of 50.03 is rounded on its own to 50.00, so the cash row reads -200.03 with error
    // -0.03. At checkout 600 the difference is -300+250=-50.
    std::vector<Case> cases = {
        {"two deposits held", fixture({"300", "200"}, "1000.47", 1, true, {"300", "100.47"}), {}, {"300.00", "100.47"},
         "0.00", "0", "0.00", "500.00/400.47/0.00"},
        {"one deposit held", fixture({"300"}, "1000.47", 1, true, {"300"}), {}, {"300.00"}, "100.50", "0.03", "0.00",
         "300.00/300.00/100.50"},
        {"a deposit the checkout does not hold starts free", fixture({"300", "200"}, "1000.47", 1, true, {"300"}), {},
         {"300.00", "0.00"}, "100.50", "0.03", "0.00", "500.00/300.00/100.50"},
        {"none", fixture({}), {}, {}, "400.50", "0.03", "0.00", "0.00/0.00/400.50"},
        {"insurance pays more: the default row pays back", fixture({"300", "200"}, "500"), {}, {"0.00", "0.00"},
         "-100.00", "0", "0.00", "500.00/0.00/-100.00"},
        {"negative deposit first", fixture({"-50", "300"}, "1000", 0, true, {"-50", "300"}), {}, {"-50.00", "300.00"},
         "150.00", "0", "0.00", "250.00/250.00/150.00"},
        {"no default row", fixture({}, "1000.47", 1, false), {}, {}, "0.00", "-400.47", "400.47", "0.00/0.00/0.00"},
        {"none, then cheque 100", fixture({}), setAmount(2, "100", true), {}, "300.50", "0.03", "0.00",
         "0.00/0.00/400.50"},
        {"none, then cash 400 on its own row", fixture({}), setAmount(1, "400", false), {}, "400.00", "-0.47", "0.47",
         "0.00/0.00/400.00"},
        {"two deposits held, then offset of row 2 set to 50", fixture({"300", "200"}, "1000.47", 1, true, {"300", "100.47"}),
         setOffset(2, "50", true), {"300.00", "50.00"}, "50.50", "0.03", "0.00", "500.00/350.00/50.50"},
        // Cash refunded at the checkout: the refund stays and only the
        // difference is taken now, rounded on its own.
        {"a cash refund held, the centre pays less",
         with(fixture({"300"}, "700", 1, true, {"300"}), {line(2, "现金", "-250.03")}), {}, {"300.00"}, "-200.03",
         "-0.03", "0.00", "300.00/300.00/-200.03", "50.00"},
        {"a cash refund held, the centre pays more",
         with(fixture({"300"}, "600", 1, true, {"300"}), {line(2, "现金", "-250")}), {}, {"300.00"}, "-300.00", "0",
         "0.00", "300.00/300.00/-300.00", "-50.00"},
        {"a cheque held keeps its amount",
         with(fixture({}, "800"), {line(2, "支票", "150"), line(2, "现金", "50")}), {}, {}, "50.00", "0", "0.00",
         "0.00/0.00/200.00", "0.00"},
        {"a deposit no row lists counts as held", with(fixture({"300"}, "1000.47", 1, true, {"300"}), {line(1, "转帐", "100", "99")}),
         {}, {"300.00"}, "0.50", "0.03", "0.00", "300.00/300.00/0.50"},
    };
    for (Case& k : cases) {
        ReckoningSheet& s = k.sheet;
        // The sheet is opened before any edit. Offsets are checked from deposit row 1 because
        // index 0 is the heading.
        s.CalcMoney(true);
        if (k.edit) k.edit(s);
        for (std::size_t i = 0; i < k.offsets.size(); ++i)
            EXPECT_EQ(s.deposits[i + 1].offset, QString::fromLatin1(k.offsets[i])) << k.what << " #" << i;
        EXPECT_EQ(s.money[1].amount, QString::fromLatin1(k.cash)) << k.what;
        EXPECT_EQ(s.mcur误差.toShortString(), QString::fromLatin1(k.error)) << k.what;
        EXPECT_EQ(s.marginText(), QString::fromLatin1(k.margin)) << k.what;
        const GridSums sums = s.SumMoney();
        EXPECT_EQ(money2(sums.depositBalance) + u'/' + money2(sums.depositOffset) + u'/' + money2(sums.amountDue),
                  QString::fromLatin1(k.sums))
            << k.what;
        // cashNow is compared only in cases that give it.
        if (*k.cashNow) {
            EXPECT_EQ(money2(s.cashNow()), QString::fromLatin1(k.cashNow)) << k.what;
        }
    }
}

// The host's digit pattern sets how many decimals the error keeps: with "0." the -400.47 shortfall
// becomes -400. mid(5) drops the five-character label, so the stored error must equal the
// tooltip's number.
TEST(ReckoningSheet, ErrorFollowsTheHostDigits) {
    const std::pair<const char*, const char*> cases[] = {{"0.00", "误差金额:-400.47"}, {"0.", "误差金额:-400."},
                                                         {"0.000", "误差金额:-400.470"}};
    for (const auto& [pattern, tooltip] : cases) {
        ReckoningSheet s = fixture({}, "1000.47", 1, false);
        s.mstr缺省金额位数 = QString::fromLatin1(pattern);
        s.CalcMoney(true);
        EXPECT_EQ(s.marginTooltip(), u8(tooltip)) << pattern;
        EXPECT_EQ(s.mcur误差, readAmount(u8(tooltip).mid(5))) << pattern;
    }
}

// 703.50-600 is 103.50 due. With 100.03 already typed, only the missing 3.47 is rounded, so the
// row reads 103.53 rather than a rounded total.
TEST(ReckoningSheet, OnlyTheDifferenceIsCentRounded) {
    ReckoningSheet s = fixture({});
    s.mcur结帐金额 = c("703.50");
    s.money[1].amount = QStringLiteral("100.03");
    s.CalcMoney(false);  // difference 3.47 → 3.50
    EXPECT_EQ(s.money[1].amount, QStringLiteral("103.53"));
}

// Amount commits compare values, not text. On the cash row, 12.46 rounds to 12.50, which equals
// what is there, while 12.44 becomes 12.40. Refused input leaves the cell as it was. An offset
// above the 300 balance keeps 300.00, but a negative offset is written. Numbers are trimmed, a
// comma is refused and a blank clears the number.
TEST(ReckoningSheet, EditorCommits) {
    struct Case {
        const char* what;
        std::function<CellCommit(ReckoningSheet&)> act;
        CellCommit result;
        std::function<QString(const ReckoningSheet&)> cell;
        const char* expected;
    };
    auto cash = [](const ReckoningSheet& s) { return s.money[1].amount; };
    auto cheque = [](const ReckoningSheet& s) { return s.money[2].amount; };
    auto number = [](const ReckoningSheet& s) { return s.money[2].number; };
    auto offset = [](const ReckoningSheet& s) { return s.deposits[1].offset; };
    const Case cases[] = {
        {"12.5 over 12.50", [](ReckoningSheet& s) { s.money[2].amount = QStringLiteral("12.50"); return s.commitMoneyAmount(2, QStringLiteral("12.5")); },
         CellCommit::Unchanged, cheque, "12.50"},
        {"cash 12.46 over 12.50", [](ReckoningSheet& s) { s.money[1].amount = QStringLiteral("12.50"); return s.commitMoneyAmount(1, QStringLiteral("12.46")); },
         CellCommit::Unchanged, cash, "12.50"},
        {"cash 12.44 over 12.50", [](ReckoningSheet& s) { s.money[1].amount = QStringLiteral("12.50"); return s.commitMoneyAmount(1, QStringLiteral("12.44")); },
         CellCommit::Written, cash, "12.40"},
        {"not a number", [](ReckoningSheet& s) { return s.commitMoneyAmount(2, QStringLiteral("1-2")); }, CellCommit::Refused, cheque, "0.00"},
        {"empty amount", [](ReckoningSheet& s) { return s.commitMoneyAmount(2, QStringLiteral(" ")); }, CellCommit::Refused, cheque, "0.00"},
        {"offset above the balance", [](ReckoningSheet& s) { return s.commitOffset(1, QStringLiteral("500")); }, CellCommit::Unchanged, offset, "300.00"},
        {"negative offset", [](ReckoningSheet& s) { return s.commitOffset(1, QStringLiteral("-20")); }, CellCommit::Written, offset, "-20.00"},
        {"number ab", [](ReckoningSheet& s) { return s.commitMoneyNumber(2, QStringLiteral(" AB ")); }, CellCommit::Written, number, "AB"},
        {"number with a comma", [](ReckoningSheet& s) { return s.commitMoneyNumber(2, QStringLiteral("A,B")); }, CellCommit::Refused, number, ""},
        {"empty number", [](ReckoningSheet& s) { s.money[2].number = QStringLiteral("X"); return s.commitMoneyNumber(2, QStringLiteral("  ")); },
         CellCommit::Written, number, ""},
    };
    for (const Case& k : cases) {
        // Each case starts from a fresh sheet with one 300 deposit, never opened with CalcMoney.
        ReckoningSheet s = fixture({"300"});
        EXPECT_EQ(k.act(s), k.result) << k.what;
        EXPECT_EQ(k.cell(s), QString::fromLatin1(k.expected)) << k.what;
    }
}

TEST(ReckoningSheet, MethodRowsAndMessages) {
    // Every record gets code 01; only the name, nature and default flag vary.
    auto methods = [](std::initializer_list<std::tuple<const char*, Variant, Variant>> rows) {
        RecordsetPtr rs = Recordset::create();
        rs->appendField(u8("编码"), ado::adVarChar);
        rs->appendField(u8("名称"), ado::adVarChar);
        rs->appendField(u8("性质"), ado::adVarNumeric);
        rs->appendField(u8("缺省标志"), ado::adVarNumeric);
        rs->open();
        for (const auto& [name, nature, flag] : rows) rs->appendRow({Variant("01"), Variant(u8(name)), nature, flag});
        return rs;
    };
    auto applications = [](std::initializer_list<const char*> names) {
        RecordsetPtr rs = Recordset::create();
        rs->appendField(u8("应用场合"), ado::adVarChar);
        rs->appendField(u8("结算方式"), ado::adVarChar);
        rs->open();
        for (const char* n : names) rs->appendRow({Variant(u8("结帐")), Variant(u8(n))});
        return rs;
    };
    struct Case {
        const char* what;
        const char* split;
        RecordsetPtr methods;
        RecordsetPtr applications;
        QStringList rows;  // name amount
        int defaultRow;
        QStringList messages;
        bool okHidden;
    };
    const auto all = applications({"现金", "支票", "统筹金额"});
    // When both 现金 and 支票 are flagged, the later one (row 2) becomes the default. With neither
    // flagged, row 1 is the default even though an insurance record is flagged. A split item
    // naming 支票, a nature-2 method, adds a message and hides OK. An empty split lists no insurance
    // row.
    const Case cases[] = {
        {"both flagged: the later wins", "统筹金额|600",
         methods({{"现金", Variant(1), Variant(1)}, {"支票", Variant(2), Variant(1)}, {"统筹金额", Variant(3), Variant(0)}}), all,
         {u8("现金 0.00"), u8("支票 0.00"), u8("统筹金额 600")}, 2, {}, false},
        {"none flagged: cash", "统筹金额|600",
         methods({{"现金", Variant(1), Variant(0)}, {"支票", Variant(2), Variant(0)}, {"统筹金额", Variant(3), Variant(0)},
                  {"统筹金额", Variant(3), Variant(1)}}),
         all, {u8("现金 0.00"), u8("支票 0.00"), u8("统筹金额 600")}, 1, {}, false},
        {"insurance method without a checkout application", "统筹金额|12.5",
         methods({{"现金", Variant(1), Variant(1)}, {"统筹金额", Variant(3), Variant::null()}}), applications({"现金"}),
         {u8("现金 0.00"), u8("统筹金额 12.5")}, 1,
         {u8("注意:结算方式[统筹金额]未设置应用于[结帐]场合,请到[结算方式管理]中设置!")}, false},
        {"item naming 支票", "支票|5",
         methods({{"现金", Variant(1), Variant(1)}, {"支票", Variant(2), Variant(0)}}), all,
         {u8("现金 0.00"), u8("支票 0.00")}, 1, {u8("医保结算方式[支票]未设置,请先到[结算方式管理]中设置!")}, true},
        {"empty split", "", methods({{"现金", Variant(1), Variant(1)}, {"统筹金额", Variant(3), Variant(0)}}), all,
         {u8("现金 0.00")}, 1, {}, false},
    };
    for (const Case& k : cases) {
        ReckoningSheet s;
        // Set before loadMethods, since the insurance rows take their names and amounts from this
        // split text.
        s.mstr保险结算 = u8(k.split);
        s.loadMethods(k.methods, k.applications);
        QStringList rows;
        for (std::size_t r = 1; r < s.money.size(); ++r) rows << s.money[r].name + u' ' + s.money[r].amount;
        EXPECT_EQ(rows, k.rows) << k.what;
        EXPECT_EQ(s.mint缺省行, k.defaultRow) << k.what;
        EXPECT_EQ(s.loadMessages, k.messages) << k.what;
        EXPECT_EQ(s.okHidden, k.okHidden) << k.what;
    }
}

TEST(ReckoningSheet, CashAmountIsTheFirstCashRow) {
    ReckoningSheet s = fixture({});
    s.money[1].amount = QStringLiteral("0.00");
    s.money.push_back({u8("现金2"), QStringLiteral("5.00"), QString(), 1});
    EXPECT_EQ(s.Get现金金额(), Currency());  // the first cash row counts, also at 0
    // Once row 1 is no longer nature 1, the 5 on 现金2 counts.
    s.money[1].nature = 2;
    EXPECT_EQ(s.Get现金金额(), c("5"));
    s.money.pop_back();
    EXPECT_EQ(s.Get现金金额(), Currency());  // no cash row: the change equals the tender
    EXPECT_EQ(changeText(c("87"), s.Get现金金额()), QStringLiteral("87.00"));
}

// callText lists the money rows with non-zero amounts as name|amount|number. An empty number is
// given as a space, and the insurance row carries mstr保险信息 instead of a number. Amounts drop
// trailing zeros (50.50 becomes 50.5). Deposits go as ID|NO|offset|state. A non-empty first
// argument is quoted and followed by the two amounts.
TEST(ReckoningSheet, WriteBackStrings) {
    ReckoningSheet s = fixture({"100"});
    s.mlng结帐ID = 1234;
    s.mstr保险信息 = u8("某机械厂,农业银行,6228000300");
    s.deposits[1].id = QStringLiteral("77");
    s.deposits[1].no = QStringLiteral("0001");
    s.money[1].amount = QStringLiteral("50.50");
    s.money[3].amount = QStringLiteral("600");
    EXPECT_EQ(s.callText(QString(), QStringLiteral("0.00"), QStringLiteral("0.00")),
              u8("kv_住院收费结算_Update(1234,'现金|50.5| ||统筹金额|600|某机械厂,农业银行,6228000300','77|0001|100|1',0,'')"));
    EXPECT_EQ(s.callText(QStringLiteral("E0000001"), QStringLiteral("100.00"), QStringLiteral("49.50")),
              u8("kv_住院收费结算_Update(1234,'现金|50.5| ||统筹金额|600|某机械厂,农业银行,6228000300','77|0001|100|1',0,'E0000001',100,49.5)"));
    // Single quotes in mstr保险信息 are doubled so the text stays inside its SQL string. With the cash
    // amount and the deposit offset both at zero, neither appears in the call.
    s.mstr保险信息 = u8("老'厂, , ");
    s.deposits[1].offset = QStringLiteral("0.00");
    s.money[1].amount = QStringLiteral("0.00");
    EXPECT_EQ(s.callText(QString(), QStringLiteral("0"), QStringLiteral("0")),
              u8("kv_住院收费结算_Update(1234,'统筹金额|600|老''厂, , ','',0,'')"));
}

}  // namespace
}  // namespace kv::correction
