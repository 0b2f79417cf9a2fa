/*
 * Checks that kv::PackedColumn gives back every Variant it is given, both in place through at(r)
 * and moved out through moveInto. The columns change kind from row to row: Null, text, numbers,
 * Currency, dates, booleans and an empty Variant. Each case fills a fresh column with add() and
 * compares the values row by row.
 */
#include "platform/core/packed_column.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::Currency;
using kv::PackedColumn;
using kv::Variant;

const Variant N = Variant::null();

// Every value put in comes back as it was, read in place or moved out as
// Variants, however the kinds follow each other down the column.
TEST(PackedColumn, GivesBackEveryValueItWasGiven) {
    struct Case {
        const char* what;
        std::vector<Variant> values;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"texts with Nulls", {N, N, "甲", N, "乙乙", "甲"}},
        {"numbers", {1, N, Currency::fromRaw(12345), -7.25e-9, std::int64_t(1) << 62, Currency::fromRaw(-1)}},
        {"dates", {kv::makeDateTime(2026, 12, 14, 18, 5, 59), N, kv::makeDateTime(1899, 12, 30)}},
        {"every kind in turn",
         {N, "x", 3, kv::makeDateTime(2026, 1, 1), true, 2.5, Variant(), "y", Currency::fromInt(4), N, false}},
        {"a number in a text column", {"01", "02", 3, "04"}},
        {"a text in a date column", {kv::makeDateTime(2026, 5, 1), "不是日期", kv::makeDateTime(2026, 5, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedColumn packed;
        for (const Variant& v : c.values) packed.add(v);
        ASSERT_EQ(packed.size(), c.values.size());
        for (std::size_t r = 0; r < c.values.size(); ++r)
            EXPECT_EQ(packed.at(r), c.values[r]) << r << ": " << packed.at(r).debugText().toStdString();
        // The vector starts with one value so the test can tell that moveInto appends behind what
        // is already there rather than replacing it.
        std::vector<Variant> out = {"before"};
        packed.moveInto(out);
        ASSERT_EQ(out.size(), c.values.size() + 1);
        EXPECT_EQ(out.front(), Variant("before"));
        for (std::size_t r = 0; r < c.values.size(); ++r)
            EXPECT_EQ(out[r + 1], c.values[r]) << r << ": " << out[r + 1].debugText().toStdString();
        // After moveInto the column holds no rows.
        EXPECT_EQ(packed.size(), 0u);
    }
}

}  // namespace
