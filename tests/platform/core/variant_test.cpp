/*
 * Checks kv::Variant's conversions to text, numbers and dates, and its equality, with gtest cases
 * that each build a Variant from one value and compare a conversion against a fixed result or
 * against Qt's own date formatting. Conversions that cannot succeed are expected to throw
 * kv::Error, and the default-constructed Variant and Variant::null() are held to different rules
 * throughout.
 */
#include "platform/core/error.h"
#include "platform/core/variant.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using kv::Variant;

namespace {

// 0.1 + 0.2 must give "0.3", not the full binary digits, and a date at midnight drops its time
// part. An empty Variant() gives an empty string, but Variant::null() throws.
TEST(Variant, TextConversionsAsVbDoesThem) {
    EXPECT_EQ(Variant(12).toText(), QStringLiteral("12"));
    EXPECT_EQ(Variant(80.5).toText(), QStringLiteral("80.5"));
    EXPECT_EQ(Variant(0.1 + 0.2).toText(), QStringLiteral("0.3"));
    EXPECT_EQ(Variant(kv::Currency::fromInt(96)).toText(), QStringLiteral("96"));
    EXPECT_EQ(Variant(true).toText(), QStringLiteral("True"));
    EXPECT_EQ(Variant(kv::makeDateTime(2012, 3, 27, 10, 5, 0)).toText(), QStringLiteral("2012-03-27 10:05:00"));
    EXPECT_EQ(Variant(kv::makeDateTime(2012, 3, 27)).toText(), QStringLiteral("2012-03-27"));
    EXPECT_EQ(Variant().toText(), QString());
    EXPECT_THROW(Variant::null().toText(), kv::Error);
}

// Dates are written by hand for the common years; the texts are those of
// QDateTime::toString for every kind of date the system holds.
TEST(Variant, DateTextsAreThoseOfQtsFormatting) {
    // Zoned and local cases are included because the expected text comes from d.toString in d's
    // own zone, so no conversion to UTC may happen.
    const QTimeZone beijing("Asia/Shanghai");
    const QDateTime cases[] = {
        kv::makeDateTime(2012, 3, 27, 10, 5, 0), kv::makeDateTime(2012, 3, 27), kv::makeDateTime(1, 1, 1),
        kv::makeDateTime(999, 12, 31, 23, 59, 59), kv::makeDateTime(9999, 12, 31, 0, 0, 1),
        kv::makeDateTime(1899, 12, 30, 8, 30, 0),  // a time of day alone
        kv::makeDateTime(1899, 12, 30),            // the zero date itself
        QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 500), Qt::UTC),   // not quite midnight
        QDateTime(QDate(2026, 1, 2), QTime(13, 4, 5, 999), Qt::UTC),  // milliseconds not written
        QDateTime(QDate(2026, 6, 1), QTime(7, 8, 9), beijing), QDateTime(QDate(2026, 6, 1), QTime(7, 8, 9), Qt::LocalTime),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0)), QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(),
    };
    for (const QDateTime& d : cases) {
        // Midnight is tested first, so 1899-12-30 00:00 gives the date alone. The 00:00:00.500
        // case is not equal to QTime(0, 0) and so takes the full pattern.
        const QString expected = d.time() == QTime(0, 0)           ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                 : d.date() == QDate(1899, 12, 30) ? d.toString(QStringLiteral("HH:mm:ss"))
                                                                   : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The ISO text with milliseconds names the failing case, since the short expected text can
        // hide the milliseconds and the zone.
        EXPECT_EQ(Variant(d).toText(), expected) << d.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(Variant, NumberConversionsRefuseWhatIsNotANumber) {
    // Spaces around the number are accepted. toLong rounds a half to the even neighbour: "2.5"
    // gives 2 and "3.5" gives 4.
    EXPECT_DOUBLE_EQ(Variant(" 12.5 ").toDouble(), 12.5);
    EXPECT_EQ(Variant("2.5").toLong(), 2);   // halves to even
    EXPECT_EQ(Variant("3.5").toLong(), 4);
    EXPECT_EQ(Variant("80.50").toCurrency(), kv::Currency::parse("80.5").value());
    // The double 0.1 must become exactly the currency 0.1, with no binary error carried over.
    EXPECT_EQ(Variant(0.1).toCurrency(), kv::Currency::parse("0.1").value());
    EXPECT_DOUBLE_EQ(Variant().toDouble(), 0);
    // An empty string throws, although an empty Variant() counts as 0.
    for (const char* bad : {"", "abc", "12x"}) {
        EXPECT_THROW(Variant(bad).toDouble(), kv::Error) << bad;
        EXPECT_THROW(Variant(bad).toCurrency(), kv::Error) << bad;
    }
    EXPECT_THROW(Variant::null().toDouble(), kv::Error);
}

TEST(Variant, DatesFromTextAndBack) {
    // '-' and '/' separators are both read, and one-digit months and days are accepted.
    EXPECT_EQ(Variant("2026-01-02 03:04:05").toDate(), kv::makeDateTime(2026, 1, 2, 3, 4, 5));
    EXPECT_EQ(Variant("2026-1-2").toDate(), kv::makeDateTime(2026, 1, 2));
    EXPECT_EQ(Variant("2026/01/02").toDate(), kv::makeDateTime(2026, 1, 2));
    EXPECT_THROW(Variant("2026-13-01").toDate(), kv::Error);
    // OLE date numbers: day 0 is 1899-12-30, the fraction is the time.
    EXPECT_DOUBLE_EQ(Variant(kv::makeDateTime(1900, 1, 1, 12)).toDouble(), 2.5);
    EXPECT_EQ(Variant(2.5).toDate(), kv::makeDateTime(1900, 1, 1, 12));
}

// Type takes part in equality, so Variant(1) differs from Variant(1.0), and null differs from the
// empty Variant(). Arrays compare element by element.
TEST(Variant, EqualityIsByTypeAndValue) {
    EXPECT_EQ(Variant::null(), Variant::null());
    EXPECT_FALSE(Variant::null() == Variant());
    EXPECT_FALSE(Variant(1) == Variant(1.0));
    EXPECT_EQ(Variant(Variant::Array{1, "a"}), Variant(Variant::Array{1, "a"}));
    EXPECT_TRUE(Variant(Variant::Array{}).isArray());
}

}  // namespace
