// The band editors' rules: count changes, committed upper bounds, the checks
// in their order and the band string.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "classes/bandrules.h"
#include "support/test_support.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

// Band rows as texts: name, lower, upper (the number column is filled).
class Cells : public BandCells {
public:
    explicit Cells(std::vector<std::array<const char*, 3>> bands) {
        rows_.push_back({u8("段"), u8("名称"), u8("下限"), u8("上限")});
        int n = 1;
        for (const auto& b : bands) rows_.push_back({QString::number(n++), u8(b[0]), u8(b[1]), u8(b[2])});
    }
    int bands() const override { return int(rows_.size()) - 1; }
    void setBands(int n) override { rows_.resize(size_t(n + 1)); }
    QString cell(int r, int c) const override { return rows_[size_t(r)][size_t(c)]; }
    void setCell(int r, int c, const QString& t) override { rows_[size_t(r)][size_t(c)] = t; }

private:
    std::vector<std::array<QString, 4>> rows_;
};

}  // namespace

TEST(BandRules, TheBandStringOfEachEditor) {
    const struct {
        const BandPolicy* policy;
        std::vector<std::array<const char*, 3>> bands;
        const char* expected;
    } cases[] = {
        {&BandPolicy::fee(),
         {{"起付段", " ", "1000.00"}, {"中段", "1000.00", "5000.00"}, {"高额段", "5000.00", ""}},
         "1;起付段;0;1000;2;中段;1000;5000;3;高额段;5000;0;"},
        {&BandPolicy::fee(), {{"第一档次", "", ""}}, "1;第一档次;0;0;"},
        {&BandPolicy::fee(), {{"低", " ", "1500.50"}, {"高", "1500.50", ""}}, "1;低;0;1500.5;2;高;1500.5;0;"},
        {&BandPolicy::age(), {{"A", " ", "17"}, {"B", "18", "59"}, {"C", "60", ""}}, "1;A;0;17;2;B;18;59;3;C;60;0;"},
        {&BandPolicy::age(), {{" 在职 ", " ", " "}}, "1;在职;0;0;"},
        {&BandPolicy::age(), {{"A;B", " ", "17"}, {"C", "18", ""}}, "1;A B;0;17;2;C;18;0;"},
    };
    for (const auto& c : cases) {
        Cells cells(c.bands);
        const BandCheck check = CheckBands(cells, *c.policy);
        ASSERT_TRUE(check.ok()) << c.expected << " " << check.message.toStdString();
        EXPECT_EQ(check.bandString, u8(c.expected));
    }
    // The grid shows the cleaned name from the save attempt on.
    Cells cells({{"A;B", " ", "17"}, {"C", "18", ""}});
    CheckBands(cells, BandPolicy::age());
    EXPECT_EQ(cells.cell(1, 1), u8("A B"));
}

TEST(BandRules, ChecksRunInTheirOrderAndStopAtTheFirstFailure) {
    const struct {
        const BandPolicy* policy;
        std::vector<std::array<const char*, 3>> bands;
        const char* message;  // "" = passes
    } cases[] = {
        // names first, even where the bounds are wrong too
        {&BandPolicy::age(), {{"A", " ", "17"}, {" ", "30", "10"}, {"C", "11", ""}}, "第2段名称未设置。"},
        // upper below lower; equal bounds pass for ages, not for amounts
        {&BandPolicy::age(), {{"A", "5", "3"}, {"B", "4", ""}}, "第1段上限值应大于下限。"},
        {&BandPolicy::age(), {{"A", " ", "17"}, {"B", "18", "18"}, {"C", "19", ""}}, ""},
        {&BandPolicy::fee(), {{"A", " ", "1000.00"}, {"B", "1000.00", "1000.00"}, {"C", "1000.00", ""}},
         "第2段上限值应大于下限。"},
        {&BandPolicy::fee(), {{"A", " ", " "}, {"B", " ", ""}}, "第1段上限值应大于下限。"},
        // continuity: gap 1 for ages, 0 for amounts
        {&BandPolicy::age(), {{"A", " ", "17"}, {"B", "20", "59"}, {"C", "60", ""}}, "第2段下限与上一段上限不连续。"},
        {&BandPolicy::fee(), {{"A", " ", "1000.00"}, {"B", "1000.01", ""}}, "第2段下限与上一段上限不连续。"},
        // limits between two bands
        {&BandPolicy::age(), {{"A", " ", "199"}, {"B", "200", ""}}, ""},
        {&BandPolicy::age(), {{"A", " ", "200"}, {"B", "201", ""}}, "年龄的上下限不能超过200，请检查！"},
        {&BandPolicy::age(), {{"A", "300", "500"}}, ""},  // band 1 alone: only its name
        {&BandPolicy::fee(), {{"A", " ", "1000000.00"}, {"B", "1000000.00", ""}}, ""},
        {&BandPolicy::fee(), {{"A", " ", "1000000.01"}, {"B", "1000000.01", ""}}, "费用档的上下限不能超过100万，请检查！"},
    };
    for (const auto& c : cases) {
        Cells cells(c.bands);
        const BandCheck check = CheckBands(cells, *c.policy);
        EXPECT_EQ(check.message, u8(c.message)) << c.bands[0][2] << " " << c.message;
        EXPECT_FALSE(check.nameTooLong);
    }
}

// A name is at most 16 GBK bytes: checked after the empty name and before
// the bounds, in band order.
TEST(BandRules, ANameLongerThanSixteenBytesIsTheBandsFailure) {
    const struct {
        const char* name;
        bool tooLong;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", false},      // 16
        {" ABCDEFGHIJKLMNOP ", false},    // trimmed
        {"ABCDEFGHIJKLMNOPQ", true},      // 17
        {"ABCDEFGHIJKLMNOPQRST", true},   // 20
        {"退休人员年龄段一二", true},        // 9 CJK: 18 bytes
        {"退休人员年龄段一", false},         // 8 CJK: 16 bytes
    };
    for (const auto& c : cases) {
        for (const BandPolicy* policy : {&BandPolicy::age(), &BandPolicy::fee()}) {
            Cells cells({{"A", " ", "17"}, {c.name, "5", ""}});  // band 2's bounds fail too
            const BandCheck check = CheckBands(cells, *policy);
            EXPECT_EQ(check.nameTooLong, c.tooLong) << c.name;
            EXPECT_EQ(check.band, 2) << c.name;
            if (c.tooLong) {
                EXPECT_TRUE(check.message.isEmpty());
            }
        }
    }
}

TEST(BandRules, CountChangesAndCommittedUpperBounds) {
    // 2 -> 4: bands numbered, band 3 follows band 2's upper bound, the new
    // last band is open; 4 -> 2: the new last band is open.
    Cells ages({{"A", " ", "17"}, {"B", "18", "59"}});
    ChangeCount(ages, BandPolicy::age(), 4);
    ASSERT_EQ(ages.bands(), 4);
    EXPECT_EQ(ages.cell(3, 0), u8("3"));
    EXPECT_EQ(ages.cell(4, 0), u8("4"));
    EXPECT_EQ(ages.cell(3, 2), u8("60"));
    EXPECT_EQ(ages.cell(3, 1), QString());
    EXPECT_EQ(ages.cell(4, 3), QString());
    ChangeCount(ages, BandPolicy::age(), 2);
    EXPECT_EQ(ages.bands(), 2);
    EXPECT_EQ(ages.cell(2, 3), QString());

    constexpr auto taken = UpperCommit::Taken, zero = UpperCommit::Zero, tooLarge = UpperCommit::OutOfRange;
    const struct {
        const BandPolicy* policy;
        const char* typed;
        UpperCommit taken;
        const char* upper;
        const char* nextLower;
    } cases[] = {
        {&BandPolicy::age(), "17", taken, "17", "18"},
        {&BandPolicy::age(), "16.6", taken, "17", "18"},  // ages are whole numbers
        {&BandPolicy::age(), "0", zero, "", ""},
        {&BandPolicy::age(), "", zero, "", ""},
        {&BandPolicy::fee(), "1000", taken, "1000.00", "1000.00"},
        {&BandPolicy::fee(), "abc", zero, "", ""},
        // more than an amount holds: never taken as 0
        {&BandPolicy::fee(), "9999999999999999", tooLarge, "", ""},
        {&BandPolicy::age(), "9999999999999999", tooLarge, "", ""},
    };
    for (const auto& c : cases) {
        Cells cells({{"A", " ", ""}, {"B", "", ""}});
        EXPECT_EQ(CommitUpper(cells, *c.policy, 1, u8(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(cells.cell(1, 3), u8(c.upper)) << c.typed;
        EXPECT_EQ(cells.cell(2, 2), u8(c.nextLower)) << c.typed;
    }
}
