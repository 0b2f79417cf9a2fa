/*
 * Checks the money rules a settlement correction runs on, each against worked values: the six cent
 * rounding modes, how the text of parameter 14 becomes a mode under each way of reading it, the
 * decimal pattern taken from parameter 9, the change and shortage rules for a cash tender, how the
 * cash row absorbs a difference, and the refusal for a nonzero margin. Every test calls plain
 * functions on Currency and QString, with no database or dialog.
 */
#include "shared/correction/correctionmoney.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kv::correction {
namespace {

using test::u8;

// Parses the text and dereferences the result unchecked, so every literal in these tests must
// parse.
Currency c(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

TEST(CentMoney, RoundsEachWorkedAmountByEveryMode) {
    struct Case {
        const char* amount;
        const char* byMode[6];
    };
    // Reading down a column: mode 0 rounds to the cent (12.345 to 12.35). Mode 1 rounds to the
    // nearest jiao (12.35 to 12.40). Mode 2 goes away from zero (0.01 to 0.10, -12.34 to -12.40).
    // Mode 3 cuts toward zero (12.29 to 12.20). Mode 4 sends halves to the even jiao (12.25 to
    // 12.20, 12.35 to 12.40). Mode 5 looks at the jiao digit alone (12.29 to 12.00, 12.79 to
    // 12.50, 12.80 to 13.00).
    const Case cases[] = {
        {"12.34", {"12.34", "12.30", "12.40", "12.30", "12.30", "12.50"}},
        {"12.35", {"12.35", "12.40", "12.40", "12.30", "12.40", "12.50"}},
        {"12.25", {"12.25", "12.30", "12.30", "12.20", "12.20", "12.00"}},
        {"12.29", {"12.29", "12.30", "12.30", "12.20", "12.30", "12.00"}},
        {"12.30", {"12.30", "12.30", "12.30", "12.30", "12.30", "12.50"}},
        {"12.80", {"12.80", "12.80", "12.80", "12.80", "12.80", "13.00"}},
        {"-12.34", {"-12.34", "-12.30", "-12.40", "-12.30", "-12.30", "-12.50"}},
        {"12.345", {"12.35", "12.40", "12.40", "12.30", "12.30", "12.50"}},
        {"12.3449", {"12.34", "12.30", "12.40", "12.30", "12.30", "12.50"}},
        {"12.245", {"12.25", "12.30", "12.30", "12.20", "12.20", "12.00"}},
        {"12.3001", {"12.30", "12.30", "12.40", "12.30", "12.30", "12.50"}},
        {"12.251", {"12.25", "12.30", "12.30", "12.20", "12.30", "12.00"}},
        {"-12.25", {"-12.25", "-12.30", "-12.30", "-12.20", "-12.20", "-12.00"}},
        {"0.09", {"0.09", "0.10", "0.10", "0.00", "0.10", "0.00"}},
        {"0.30", {"0.30", "0.30", "0.30", "0.30", "0.30", "0.50"}},
        {"-12.80", {"-12.80", "-12.80", "-12.80", "-12.80", "-12.80", "-13.00"}},
        {"12.79", {"12.79", "12.80", "12.80", "12.70", "12.80", "12.50"}},
        {"0.01", {"0.01", "0.00", "0.10", "0.00", "0.00", "0.00"}},
    };
    // Each case is checked under all six modes, and the streamed amount and mode name the failing
    // cell.
    for (const Case& k : cases)
        for (int mode = 0; mode < 6; ++mode)
            EXPECT_EQ(CentMoney(c(k.amount), mode), c(k.byMode[mode])) << k.amount << " mode " << mode;
}

TEST(CentMoney, KeepsAnUnchangedAmountItsOwnDecimalsUnderModeTwo) {
    // Mode 2 leaves an amount without digits below the jiao as it is.
    EXPECT_EQ(CentMoney(c("12.3"), 2).raw(), c("12.3").raw());
    EXPECT_EQ(CentMoney(c("0"), 2), Currency());
}

TEST(CentMoney, GivesZeroForAModeOutsideZeroToFiveAndForZero) {
    for (const char* a : {"12.34", "-3", "0.5"}) {
        // Modes 6 and -1 give a default Currency whatever the sign or size of the amount.
        EXPECT_EQ(CentMoney(c(a), 6), Currency()) << a;
        EXPECT_EQ(CentMoney(c(a), -1), Currency()) << a;
    }
    // A zero amount gives a default Currency under every mode from 0 through 6.
    for (int mode = 0; mode <= 6; ++mode) EXPECT_EQ(CentMoney(Currency(), mode), Currency()) << mode;
}

TEST(CentMode, ReadsParameterFourteenAsEachDialogDoes) {
    // Columns: outpatient v10 (second character), outpatient v9 (whole text),
    // inpatient v10 (third character), inpatient v9 (whole text); -1 = refused.
    struct Case {
        const char* answer;
        int modes[4];
    };
    // Worked readings: "120" gives 2 from its second character and 0 from its third, and is
    // refused when read whole. A one-character text such as "2" or "7" reads the same in every
    // column. A missing third character ("12") or a non-digit one ("2.5" read by its second) gives
    // 0. Read whole, "2.5" gives 2.
    const Case cases[] = {
        {"2", {2, 2, 2, 2}},   {"120", {2, -1, 0, -1}}, {"105", {0, -1, 5, -1}},
        {"12", {2, -1, 0, -1}}, {"", {0, 0, 0, 0}},     {"7", {-1, -1, -1, -1}},
        {"300", {0, -1, 0, -1}}, {"-1", {1, -1, 0, -1}}, {"2.5", {0, 2, 5, 2}},
    };
    const CentReading readings[4] = {CentReading::SecondChar, CentReading::WholeText, CentReading::ThirdChar,
                                     CentReading::WholeText};
    for (const Case& k : cases) {
        for (int i = 0; i < 4; ++i) {
            const auto mode = centMode(QString::fromLatin1(k.answer), readings[i]);
            EXPECT_EQ(mode.value_or(-1), k.modes[i]) << k.answer << " column " << i;
        }
    }
}

TEST(CentMode, RefusalNamesTheCentText) {
    QString shown;
    // The out parameter receives the refused text, which the message then quotes.
    EXPECT_FALSE(centMode(QStringLiteral("300"), CentReading::WholeText, &shown));
    EXPECT_EQ(invalidCentModeMessage(shown),
              u8("系统参数14（分币方式）的值[300]无效，只能是0到5，不能校正此次结算！"));
}

TEST(AmountPattern, HasAsManyZerosAsParameterNineSays) {
    // Parameter 9 counts the zeros after the point: "2.5" gives two and "3.5" four, halves going
    // to the even count. An empty or non-numeric text gives none, only "0.".
    const std::pair<const char*, const char*> cases[] = {
        {"2", "0.00"}, {"0", "0."}, {"3", "0.000"}, {"2.5", "0.00"}, {"3.5", "0.0000"}, {"", "0."}, {"x", "0."}};
    for (const auto& [param, pattern] : cases) EXPECT_EQ(amountPattern(QString::fromLatin1(param)), pattern) << param;
}

TEST(ChangeRule, MeasuresTheTenderAgainstTheCashRow) {
    // The change is tender minus due to two decimals (50 - 29.5 = 20.50), but an empty tender
    // shows 0.00, not -29.50.
    EXPECT_EQ(changeText(c("50"), c("29.5")), QStringLiteral("20.50"));
    EXPECT_EQ(changeText(Currency(), c("29.5")), QStringLiteral("0.00"));
    EXPECT_EQ(changeText(c("20"), c("29.5")), QStringLiteral("-9.50"));
    // A tender is short only when something was tendered and its change is negative; with nothing
    // tendered it is never short.
    EXPECT_TRUE(tenderShort(QStringLiteral("20.00"), QStringLiteral("-9.50")));
    EXPECT_FALSE(tenderShort(QStringLiteral("0.00"), QStringLiteral("-29.50")));
    EXPECT_FALSE(tenderShort(QStringLiteral("50.00"), QStringLiteral("20.50")));
}

// The cash of a correction, as both dialogs take it: the cash already paid
// keeps its cents, only the difference is rounded; the caption, the amount
// to take and what is stored follow its sign.
TEST(CashNow, RoundsTheDifferenceAndStoresATenderOnlyWhenMoneyIsTaken) {
    struct Case {
        const char* held;        // the cash row before
        const char* difference;  // what it absorbs
        bool centHandling;
        const char* row;         // the cash row after (mode 3)
        const char* caption;     // of row − held
        const char* toTake;
        const char* stored;      // the call's tail with 30 tendered, its change
    };
    // Under mode 3 the difference is cut toward zero, so 1.97 becomes 1.90 and -18.07 becomes
    // -18.00, while the held 40.03 keeps its 3 cents. Without cent handling the difference goes in
    // whole (42.00). With 30 tendered, the change is 28 against 2.00 and 28.1 against 1.90. A
    // refund, or nothing due, stores no tender.
    const Case cases[] = {
        {"40.03", "2", true, "42.03", "本次现金应收：2.00", "2.00", ",30,28"},
        {"40.03", "1.97", true, "41.93", "本次现金应收：1.90", "1.90", ",30,28.1"},
        {"40.03", "1.97", false, "42.00", "本次现金应收：1.97", "1.97", ",30,28.03"},
        {"40.03", "-18.07", true, "22.03", "本次现金应退：18.00", "0.00", ""},
        {"40.03", "0", true, "40.03", "本次现金应收：0.00", "0.00", ""},
    };
    for (const Case& k : cases) {
        const Currency row = absorbedCash(c(k.held), c(k.difference), k.centHandling, 3);
        EXPECT_EQ(money2(row), QString::fromLatin1(k.row)) << k.difference;
        // The sign of now picks the caption, and cashToTake gives 0.00 for a refund.
        const Currency now = row - c(k.held);
        EXPECT_EQ(cashNowCaption(now), u8(k.caption)) << k.difference;
        EXPECT_EQ(money2(cashToTake(now)), QString::fromLatin1(k.toTake)) << k.difference;
        EXPECT_EQ(tenderArguments(QStringLiteral("30"), changeText(c("30"), now), now), QString::fromLatin1(k.stored))
            << k.difference;
    }
}

TEST(BalanceCheck, RefusesAMarginEitherWay) {
    // A positive margin means too little was paid and a negative one too much; a zero margin gives
    // no refusal at all.
    EXPECT_EQ(balanceRefusal(c("0.01")).value_or(QString()), u8("病人支付金额不足,请按所显示的差额补款。"));
    EXPECT_EQ(balanceRefusal(c("-0.01")).value_or(QString()), u8("病人支付金额过多,请按所显示的差额退款。"));
    EXPECT_FALSE(balanceRefusal(Currency()));
}

}  // namespace
}  // namespace kv::correction
