/*
 * Tests the helpers in kv::vb: Val, parseNumber and IsNumeric, IsDate, parseDate and
 * parseCompactDate, Format over doubles, currency, integers, Variants and dates, the string
 * functions Split, Mid, InStr and Trim, and Like pattern matching. Each test is driven by a table:
 * a local array of structs holds the inputs and expected results, and a loop checks each row.
 * Every assertion streams its input, so a failure names the row that broke.
 */
#include "platform/core/vb.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/error.h"

using kv::Currency;
using kv::Variant;
namespace vb = kv::vb;

namespace {

// Val reads only the leading number and gives 0 when there is none. Spaces inside the number are
// skipped ("1 2 3" gives 123) and a comma stops it ("1,000" gives 1). 'd' works as an exponent
// ("2d2" gives 200), an exponent with no digits is dropped ("1E" gives 1), and full-width digits
// are not digits.
TEST(Vb, ValReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},       {"abc", 0},       {"12", 12},     {"  12.5", 12.5}, {"1 2 3", 123},
        {"12abc", 12}, {"12.5.6", 12.5}, {"-3.2", -3.2}, {"+7", 7},        {".5", 0.5},
        {"1e3", 1000}, {"1E", 1},        {"2d2", 200},   {"1,000", 1},     {"-", 0},
        {" - 4", -4},  {"\t8\n", 8},     {"１２", 0},    {"12元", 12},     {"0.00", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(vb::Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Unlike Val, parseNumber needs the whole text, apart from surrounding spaces, to be one number,
// and it accepts thousands commas. IsNumeric must agree with it on every row.
TEST(Vb, ParseNumberTakesOnlyWholeNumbers) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},   {" 12.5 ", true, 12.5}, {"-0.03", true, -0.03}, {"1,234.5", true, 1234.5},
        {"1e2", true, 100}, {"", false, 0},         {"12x", false, 0},      {"abc", false, 0},
        {".", false, 0},    {"1e", false, 0},       {"--1", false, 0},      {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        const auto r = vb::parseNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        // The value is compared only when both the parse and the expected result succeed, so a
        // wrong success or failure is reported once, by the line above.
        if (r && c.ok) {
            EXPECT_DOUBLE_EQ(*r, c.value) << c.text;
        }
        EXPECT_EQ(vb::IsNumeric(QString::fromUtf8(c.text)), c.ok) << c.text;
    }
}

// A date must use one separator throughout ("2024-05/01" fails), and '.' and the 年月日 form are
// accepted. A time alone falls on 1899-12-30. Invalid dates such as 2023-02-29, an hour of 24,
// trailing text and the compact eight-digit form are all rejected.
TEST(Vb, IsDateAndParseDate) {
    const struct {
        const char* text;
        bool ok;
        int y, m, d, hh, mi, ss;
    } cases[] = {
        {"2024-05-01", true, 2024, 5, 1, 0, 0, 0},
        {"2024-5-1", true, 2024, 5, 1, 0, 0, 0},
        {"2024/05/31", true, 2024, 5, 31, 0, 0, 0},
        {" 2024-05-01 23:59:59 ", true, 2024, 5, 1, 23, 59, 59},
        {"2024-05-01 8:05", true, 2024, 5, 1, 8, 5, 0},
        {"2024年3月6日", true, 2024, 3, 6, 0, 0, 0},
        {"2024.03.06", true, 2024, 3, 6, 0, 0, 0},
        {"2024-02-29", true, 2024, 2, 29, 0, 0, 0},
        {"10:05:00", true, 1899, 12, 30, 10, 5, 0},
        {"2023-02-29", false, 0, 0, 0, 0, 0, 0},
        {"2024-13-01", false, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 24:00:00", false, 0, 0, 0, 0, 0, 0},
        {"2024-05-01x", false, 0, 0, 0, 0, 0, 0},
        {"2024-05/01", false, 0, 0, 0, 0, 0, 0},
        {"20240501", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
        {"abc", false, 0, 0, 0, 0, 0, 0},
        {"12", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(vb::IsDate(t), c.ok) << c.text;
        const auto d = vb::parseDate(t);
        if (c.ok && d) {
            EXPECT_EQ(*d, kv::makeDateTime(c.y, c.m, c.d, c.hh, c.mi, c.ss)) << c.text;
        }
    }
    // parseCompactDate takes exactly eight digits as yyyymmdd. A day that does not exist
    // (20240230) and a seven-digit text are rejected.
    EXPECT_EQ(vb::parseCompactDate(QStringLiteral("20240306")), kv::makeDateTime(2024, 3, 6));
    EXPECT_FALSE(vb::parseCompactDate(QStringLiteral("20240230")));
    EXPECT_FALSE(vb::parseCompactDate(QStringLiteral("2024036")));
}

// Rounding is half away from zero on the decimal value, so 2.675 gives 2.68. A pattern with ';'
// splits into positive, negative and zero sections, and the negative section writes its own minus
// sign. In "###;-###; ; " zero gives a single space and 12.6 gives 13. '#' drops a leading zero,
// '%' multiplies by 100, and other literal text is copied.
TEST(Vb, FormatNumbers) {
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {100.004, "0.00", "100.00"},
        {100.005, "0.00", "100.01"},  // halves away from zero
        {2.675, "0.00", "2.68"},      // on the decimal value, not the binary one
        {-2.675, "0.00", "-2.68"},
        {-0.03, "0.00", "-0.03"},
        {-0.001, "0.00", "0.00"},  // no minus sign on a zero result
        {0, "0.00", "0.00"},
        {96, "0.00", "96.00"},
        {12.25, "0.0", "12.3"},
        {-12.25, "0.0", "-12.3"},
        {12.3456, "0.000", "12.346"},
        {5, "0.", "5."},
        {37.5, "0.00", "37.50"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#.00", ".50"},
        {12.5, "0.00 元", "12.50 元"},
        {0.375, "0.00%", "37.50%"},
        {0, "###;-###; ; ", " "},
        {-12, "###;-###; ; ", "-12"},
        {12.6, "###;-###; ; ", "13"},
        {12, "#####;-#####; ;", "12"},
        {1234.5, "########0.00;-########0.00; ; ", "1234.50"},
        {-3.2, "########0.00;-########0.00; ; ", "-3.20"},
        {0, "########0.00;-########0.00; ; ", " "},
        {1e15, "0", "1000000000000000"},
        {0.000123, "0.0000", "0.0001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text))
            << c.value << " " << c.pattern;
}

// Plain zero patterns ("0.000") are laid out on whole numbers; a second,
// empty section (";") gives the same layout through the general path, so
// the two must agree for every value.
TEST(Vb, FormatPlainPatternsAsTheGeneralLayout) {
    // Ties at 15 significant digits, extremes, infinity, NaN and denormals are included, where a
    // layout on whole numbers is most likely to drift from the general one.
    std::vector<double> values = {0,       -0.0,     0.5,      -0.5,      0.0005,   -0.0005,   0.00049,  2.675,
                                  -2.675,  1.0005,   9.9995,   -9.9995,   99.9996,  123456.7, 1e-300,   -1e-300,
                                  1e-20,   5e-10,    1e14,     -1e14,     1.5e14,   1e15,     123456789012345.6,
                                  1e16,    1e300,    -1e300,   0.1 + 0.2, 1.0 / 3,  2.0 / 3,  std::nextafter(0.0005, 0.0),
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                  // Exactly 16 digits, the last a 5: a tie at 15 digits.
                                  std::ldexp(1.0, -22), 1000000000000005.0, 0.30000000000000004};
    // A fixed seed makes the pseudo-random values the same on every run.
    std::uint64_t state = 12345;
    for (int i = 0; i < 2000; ++i) {  // values across the scales prices and amounts take
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits are scaled into [0, 1).
        const double unit = double(state >> 11) / double(1ULL << 53);
        // state % 13 - 4 runs from -4 to 8, so magnitudes span 1e-4 to 1e8, and subtracting 0.3
        // makes about three values in ten negative.
        values.push_back((unit - 0.3) * std::pow(10.0, double(int(state % 13) - 4)));
        // For example, unit 0.1234567 gives 123.457 + 0.0005 = 123.4575, a tie when rounded to
        // three places.
        values.push_back(std::round(unit * 1e6) / 1e3 + 0.0005);  // near halves at the third place
        // Two decimals, up to 100000, as an amount kept in cents gives.
        values.push_back(std::round(unit * 1e7) / 100);             // prices as stored, in cents
    }
    for (const char* pattern : {"0.000", "0", "0.0", "00.00", "000", "0.000000000", "0.0000000000"})
        for (const double v : values) {
            const QString plain = QString::fromUtf8(pattern);
            // The trailing ';' adds an empty negative section, which moves Format onto the general
            // path while the layout stays the same.
            EXPECT_EQ(vb::Format(v, plain), vb::Format(v, plain + u';')) << v << " " << pattern;
        }
}

// Currency rounds on its exact decimal amount, half away from zero, so -0.005 gives -0.01 and
// -0.0049 gives 0.00 with no minus sign. The largest amount keeps all 15 integer digits.
TEST(Vb, FormatCurrencyAndVariants) {
    const struct {
        const char* amount;
        const char* pattern;
        const char* text;
    } amounts[] = {
        {"100.004", "0.00", "100.00"}, {"100.00", "0.00", "100.00"},
        {"100.005", "0.00", "100.01"}, {"-0.005", "0.00", "-0.01"},
        {"-0.0049", "0.00", "0.00"},   {"80.5", "0.0", "80.5"},
        {"0.25", "0.0", "0.3"},        {"922337203685477.5807", "0.00", "922337203685477.58"},
    };
    for (const auto& c : amounts)
        EXPECT_EQ(
            vb::Format(Currency::parse(QString::fromUtf8(c.amount)).value(), QString::fromUtf8(c.pattern)),
            QString::fromUtf8(c.text))
            << c.amount;

    // A null value gives the zero section when there is one and empty text otherwise, while an
    // empty Variant() formats as 0. Numeric text is parsed first (" 1.005 " gives 1.01) and other
    // text comes back unchanged. Date text takes a date pattern, an empty pattern gives the plain
    // text, and True formats as -1.
    const struct {
        Variant value;
        const char* pattern;
        const char* text;
    } values[] = {
        {Variant::null(), "###;-###; ; ", " "},
        {Variant::null(), "0.00", ""},
        {Variant(), "0.00", "0.00"},
        {Variant(3), "0.00", "3.00"},
        {Variant("12.345"), "0.00", "12.35"},
        {Variant(" 1.005 "), "0.00", "1.01"},
        {Variant("abc"), "0.00", "abc"},
        {Variant("2024-05-01"), "yyyymmdd", "20240501"},
        {Variant("不是日期"), "yyyymmdd", "不是日期"},
        {Variant(kv::makeDateTime(2024, 3, 6)), "yyyy-mm-dd", "2024-03-06"},
        {Variant(Currency::fromInt(-3)), "0.00", "-3.00"},
        {Variant(12.5), "", "12.5"},
        {Variant("1,234.5"), "0.00", "1234.50"},
        {Variant("-0.004"), "0.00", "0.00"},
        {Variant(true), "0", "-1"},
    };
    for (const auto& c : values)
        EXPECT_EQ(vb::Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text))
            << c.value.debugText().toStdString() << " " << c.pattern;
}

// The int, long and int64 overloads must follow the same rules as double, including the zero
// section.
TEST(Vb, FormatIntegers) {
    EXPECT_EQ(vb::Format(5, QStringLiteral("0.00")), QStringLiteral("5.00"));
    EXPECT_EQ(vb::Format(-5L, QStringLiteral("0.0")), QStringLiteral("-5.0"));
    EXPECT_EQ(vb::Format(std::int64_t(7), QStringLiteral("000")), QStringLiteral("007"));
    EXPECT_EQ(vb::Format(0, QStringLiteral("###;-###; ; ")), QStringLiteral(" "));
}

// Letter case hardly matters. "mm" is the month next to a year or day and the minute after an
// hour, so "mmddHHmmss" reads month, day, hour, minute, second. Single letters drop zero padding,
// 'n' is a minute, and quoted text is literal.
TEST(Vb, FormatDates) {
    const QDateTime dt = kv::makeDateTime(2024, 3, 6, 9, 5, 7);
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd", "2024-03-06"},
        {"yyyymmdd", "20240306"},
        {"YYYYMMDD", "20240306"},
        {"YYYY-MM-DD", "2024-03-06"},
        {"yyyy-MM-dd HH:mm:ss", "2024-03-06 09:05:07"},
        {"yyyy-mm-dd HH:MM:SS", "2024-03-06 09:05:07"},
        {"yyyy-MM-dd HH:mm", "2024-03-06 09:05"},
        {"hh:mm:ss", "09:05:07"},
        {"mmddHHmmss", "0306090507"},
        {"yyyy年MM月DD日", "2024年03月06日"},
        {"yyyy年MM月dd日", "2024年03月06日"},
        {"yyyy", "2024"},
        {"yy-m-d h:n:s", "24-3-6 9:5:7"},
        {"\"Y\"yyyy", "Y2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::Format(dt, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text)) << c.pattern;
}

// Splitting a null string gives no elements, not one empty element. A trailing separator gives a
// trailing empty element, and a separator may be longer than one character.
TEST(Vb, StringHelpers) {
    EXPECT_TRUE(vb::Split(QString(), QStringLiteral("|")).isEmpty());
    EXPECT_EQ(vb::Split(QStringLiteral("a||b"), QStringLiteral("|")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(vb::Split(QStringLiteral("a|"), QStringLiteral("|")),
              (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_EQ(vb::Split(QStringLiteral("x||y"), QStringLiteral("||")),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

    // Mid counts from 1 by characters: "统筹金额|" is five characters, so start 6 gives "80.5". A
    // start past the end gives empty text, and start 0 throws.
    EXPECT_EQ(vb::Mid(QStringLiteral("abc"), 2, 1), QStringLiteral("b"));
    EXPECT_EQ(vb::Mid(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    EXPECT_EQ(vb::Mid(QStringLiteral("abc"), 5), QString());
    EXPECT_EQ(vb::Mid(QStringLiteral("统筹金额|80.5"), 6), QStringLiteral("80.5"));
    EXPECT_THROW(vb::Mid(QStringLiteral("abc"), 0), kv::Error);

    // InStr returns a 1-based position or 0 when nothing is found. An empty search text returns
    // the start, the search is case-sensitive, and start 0 throws.
    const struct {
        int start;
        const char* text;
        const char* find;
        int pos;
    } instr[] = {
        {1, "abcabc", "c", 3}, {4, "abcabc", "c", 6}, {1, "abc", "", 1},        {1, "", "a", 0},
        {1, "abc", "d", 0},    {4, "abc", "c", 0},    {1, "统筹|金额", "|", 3}, {1, "abc", "C", 0},
    };
    for (const auto& c : instr)
        EXPECT_EQ(vb::InStr(c.start, QString::fromUtf8(c.text), QString::fromUtf8(c.find)), c.pos)
            << c.text << " " << c.find;
    EXPECT_THROW(vb::InStr(0, QStringLiteral("abc"), QStringLiteral("a")), kv::Error);

    // Trim strips spaces only, so tabs and newlines stay.
    EXPECT_EQ(vb::Trim(QStringLiteral("  \ta b \n ")), QStringLiteral("\ta b \n"));
    EXPECT_EQ(vb::LTrim(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(vb::RTrim(QStringLiteral("  a ")), QStringLiteral("  a"));
}

// '*' matches any run, '?' one character, '#' one digit, and "[...]" or "[!...]" a set or its
// complement. Matching is case-sensitive, and "[*]" matches a literal star.
TEST(Vb, LikeMatchesVbPatterns) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"张三丰", "*三*", true}, {"张三丰", "*四*", false}, {"a1", "a#", true},   {"ab", "a#", false},
        {"ab", "a?", true},       {"abc", "a?", false},      {"b", "[a-c]", true}, {"d", "[!a-c]", true},
        {"b", "[!a-c]", false},   {"Abc", "abc", false},     {"", "*", true},      {"abc", "a*c", true},
        {"abd", "a*c", false},    {"*", "[*]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::Like(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " Like " << c.pattern;
}

// An unclosed '[' or an empty "[]" makes IsLikePattern false, and LikeTyped then matches nothing,
// even text such as "[a" that would fit the pattern read literally. A lone ']' is an ordinary
// character.
TEST(Vb, TypedPatternThatIsNoPatternMatchesNothing) {
    const struct {
        const char* text;
        const char* pattern;
        bool valid;
        bool match;
    } cases[] = {
        {"[a", "[*", false, false},  {"abc", "[a*", false, false}, {"!x", "[!*", false, false},
        {"a[", "a[*", false, false}, {"b", "[]", false, false},    {"a", "[a-c]*", true, true},
        {"ZL1", "ZL*", true, true},  {"]", "]*", true, true},      {"x", "[!a]", true, true},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text), pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(vb::IsLikePattern(pattern), c.valid) << c.pattern;
        EXPECT_EQ(vb::LikeTyped(text, pattern), c.match) << c.text << " Like " << c.pattern;
    }
}

}  // namespace
