// Oracle's number and date conversions, one table of cases each.
#include "platform/core/error.h"
#include "platform/hostdb/oracle_format.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::oracle;

// Output width is the mask's digit positions plus one sign position. "999990.00" has nine
// characters, so each non-FM result is ten wide: 5.5 becomes six spaces then "5.50". Rounding is
// half away from zero, so 2.675 gives 2.68 and -2.675 gives -2.68. A value needing more integer
// digits than the mask holds, like 999999.995 rounding to 1000000.00, fills that width with '#',
// even under FM.
TEST(OracleFormat, NumberMasks)
{
    struct C { const char* value; const char* mask; const char* expected; };
    // A mask with no 0 before the point prints no leading zero, so 0.5 gives ".50". FM with
    // trailing 9s trims the unused fraction digits but keeps the point, so 5 gives "5.". A ','
    // inserts a group separator that counts toward the width.
    const C cases[] = {
        {"5.5", "999990.00", "      5.50"},
        {"-0.5", "999990.00", "     -0.50"},
        {"0", "999990.00", "      0.00"},
        {"0.5", "999999.99", "       .50"},
        {"2.675", "9999999990.00", "          2.68"},
        {"-2.675", "99999990.00", "       -2.68"},
        {"0.0005", "999990.000", "      0.001"},
        {"999999.995", "999990.00", "##########"},
        {"-999999.99", "999990.00", "-999999.99"},
        {"1234567", "fm999990.00", "##########"},
        {"96.00", "fm999990.00", "96.00"},
        {"-12.5", "FM999990.00", "-12.50"},
        {"12345.6", "FM999999999990", "12346"},
        {"1234567890123", "FM999999999990", "#############"},
        {"5.5", "FM999.99", "5.5"},
        {"5", "FM999.99", "5."},
        {"0", "999", "   0"},
        {"0.4", "FM999", "0"},
        {"1234.5", "9,990.0", " 1,234.5"},
        {"12.5", "9,990.0", "    12.5"},
        {"1e+20", "FM999999999999999999999990", "100000000000000000000"},
        {"1.5e-3", "0.0000", " 0.0015"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.mask);
        EXPECT_EQ(formatNumber(QString::fromLatin1(c.value), QString::fromLatin1(c.mask)).toStdString(),
                  std::string(c.expected));
    }
    // Masks the formatter rejects raise kv::Error instead of returning text: a leading S, and a
    // second decimal point.
    EXPECT_THROW(formatNumber(QStringLiteral("1"), QStringLiteral("S999")), kv::Error);
    EXPECT_THROW(formatNumber(QStringLiteral("1"), QStringLiteral("9.9.9")), kv::Error);
}

TEST(OracleFormat, NumberText)
{
    EXPECT_EQ(numberText(96.0).toStdString(), "96");
    EXPECT_EQ(numberText(0.5).toStdString(), ".5");
    EXPECT_EQ(numberText(-0.25).toStdString(), "-.25");
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the text is ".3", so numberText rounds that
    // noise away. It also drops the zero before the point and any trailing zeros.
    EXPECT_EQ(numberText(0.1 + 0.2).toStdString(), ".3");
    EXPECT_EQ(numberText(-12.5).toStdString(), "-12.5");
}

TEST(OracleFormat, DatesInAndOut)
{
    struct C { const char* text; const char* fmt; const char* expected; };
    // toDate always returns "YYYY-MM-DD HH:MM:SS" text. It accepts unpadded fields, format letters
    // in either case, '/' where the format has '-', a missing time part, surrounding spaces and a
    // compact form without separators.
    const C cases[] = {
        {"2012-03-27", "YYYY-MM-DD", "2012-03-27 00:00:00"},
        {"2012-3-7", "yyyy-mm-dd", "2012-03-07 00:00:00"},
        {"2012-03-27 10:05:00", "YYYY-MM-DD HH24:MI:SS", "2012-03-27 10:05:00"},
        {"2012-3-27 0:00:00", "yyyy-mm-dd HH24:mi:ss", "2012-03-27 00:00:00"},
        {"2012/03/27", "yyyy-MM-dd", "2012-03-27 00:00:00"},
        {"2012-03-27", "YYYY-MM-DD HH24:MI:SS", "2012-03-27 00:00:00"},
        {" 2024-05-01 ", "yyyy-MM-dd", "2024-05-01 00:00:00"},
        {"20240501", "yyyymmdd", "2024-05-01 00:00:00"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toDate(QString::fromUtf8(c.text), QString::fromLatin1(c.fmt)).toStdString(), std::string(c.expected));
    }
    for (const char* bad : {"2012-02-30", "2012-13-01", "2012-01-01 10", "abc", "2012-01-01x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(toDate(QString::fromLatin1(bad), QStringLiteral("yyyy-mm-dd")), kv::Error);
    }
    const QDateTime dt(QDate(2026, 3, 9), QTime(7, 5, 9));
    EXPECT_EQ(formatDate(dt, QStringLiteral("yyyy-MM-dd")).toStdString(), "2026-03-09");
    EXPECT_EQ(formatDate(dt, QStringLiteral("YYYY-MM-DD HH24:MI:SS")).toStdString(), "2026-03-09 07:05:09");
    EXPECT_EQ(formatDate(dt, QStringLiteral("yyyy\"年\"mm")).toStdString(), "2026年03");
    // A format element it does not support, here WW, throws rather than being copied through.
    EXPECT_THROW(formatDate(dt, QStringLiteral("WW")), kv::Error);
    ASSERT_TRUE(parseDateText(QStringLiteral("2026-03-09")).has_value());
    EXPECT_FALSE(parseDateText(QStringLiteral("2026-02-30 00:00:00")).has_value());
    EXPECT_FALSE(parseDateText(QStringLiteral("03/09/2026")).has_value());
}

}  // namespace
