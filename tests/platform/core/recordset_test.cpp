/*
 * Tests kv::Recordset, an in-memory row store with an ADO-style cursor. Fields are appended while
 * it is closed and rows after open(), and a filter text and a sort text each choose and order the
 * rows the cursor walks. Helpers build small recordsets, such as a tree of groups and leaves and
 * fee lines with Nulls and duplicate 序号, and read one field over every visible row. The tests
 * cover filter and sort parsing, cursor moves at BOF and EOF, edits and their type conversion, and
 * clones that share rows but keep their own cursor. They also cover bookmarks and columns loaded
 * in bulk, as Variants or as kv::PackedColumn, which must behave like rows given one by one.
 */
#include "platform/core/recordset.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "platform/core/error.h"
#include "platform/core/recordset_filter.h"

using kv::Recordset;
using kv::RecordsetPtr;
using kv::Variant;
namespace ado = kv::ado;

namespace {

const Variant N = Variant::null();

struct Col {
    const char* name;
    int type;
};

// Fields must be appended before open(), since appendField throws afterwards. Rows go in after
// open(), and moveFirst leaves the cursor on the first row so a test can read at once.
RecordsetPtr makeRs(std::initializer_list<Col> cols, std::initializer_list<std::vector<Variant>> rows) {
    auto rs = Recordset::create();
    for (const Col& c : cols) rs->appendField(QString::fromUtf8(c.name), c.type);
    rs->open();
    for (const auto& r : rows) rs->appendRow(r);
    rs->moveFirst();
    return rs;
}

// The selector's tree: groups (末级=0) and leaves (末级=1) under 上级ID.
RecordsetPtr treeRs() {
    // Row 14 names a parent 9 that no row has, row 1 has a Null parent, and row 12 has a
    // lower-case CODE, so filters can test orphans, Null and letter case.
    return makeRs({{"ID", ado::adNumeric},
                   {"上级ID", ado::adNumeric},
                   {"末级", ado::adNumeric},
                   {"CODE", ado::adVarChar},
                   {"名称", ado::adVarChar}},
                  {{1, N, 0, "X", "根"},
                   {5, 1, 0, "X01", "西药"},
                   {7, 1, 0, "X02", "中药"},
                   {11, 5, 1, "X0101", "青霉素"},
                   {12, 5, 1, "x0102", "阿莫西林"},
                   {13, 7, 1, "X0201", "板蓝根"},
                   {14, 9, 1, "Y01", "其他"}});
}

// Fee lines of stays, as the inpatient settlement reads them.
RecordsetPtr feeRs() {
    using kv::Currency;
    // Two rows share 序号 1 (under 主页ID 2 and 3), so sorts show whether ties keep their stored
    // order. The 序号 9 row is Null in most fields, and the 序号 3 row has no 发生时间.
    return makeRs({{"主页ID", ado::adNumeric},
                   {"序号", ado::adNumeric},
                   {"记录状态", ado::adNumeric},
                   {"记录性质", ado::adNumeric},
                   {"结算性质", ado::adNumeric},
                   {"是否上传", ado::adNumeric},
                   {"结算方式", ado::adVarChar},
                   {"金额", ado::adCurrency},
                   {"发生时间", ado::adDBTimeStamp}},
                  {{2, 1, 1, 1, 1, 0, "现金", Currency::fromInt(10), kv::makeDateTime(2024, 5, 1, 8)},
                   {3, 2, 1, 11, 3, 1, "支票", Currency::fromInt(20), kv::makeDateTime(2024, 5, 2)},
                   {3, 1, 1, 3, 4, 0, "现金", Currency::fromInt(30), kv::makeDateTime(2024, 5, 3)},
                   {3, 3, 2, 3, 2, 0, "医保", Currency::fromInt(40), N},
                   {N, 9, 1, 2, 1, N, N, N, kv::makeDateTime(2024, 4, 30)},
                   {3, 4, 1, 3, 1, 0, "现金", Currency::fromInt(50), kv::makeDateTime(2024, 5, 1, 12)}});
}

// Values of one field over the rows seen, in cursor order.
std::vector<QString> column(Recordset& rs, const QString& field) {
    std::vector<QString> out;
    // The early return skips moveFirst on an empty view. Otherwise the loop leaves the cursor at
    // EOF, so a caller that reads on must move it back.
    if (rs.recordCount() == 0) return out;
    rs.moveFirst();
    while (!rs.eof()) {
        // Null is written as the text "Null" so it cannot be confused with an empty text.
        out.push_back(rs.value(field).isNull() ? QStringLiteral("Null") : rs.value(field).toText());
        rs.moveNext();
    }
    return out;
}

std::vector<QString> texts(std::initializer_list<const char*> items) {
    std::vector<QString> out;
    for (const char* s : items) out.push_back(QString::fromUtf8(s));
    return out;
}

struct FilterCase {
    const char* filter;
    std::initializer_list<const char*> ids;
};

TEST(RecordsetFilter, TreeFiltersSelectTheRightRows) {
    // Rows come in stored order, since no sort is set. A quoted number on a number field compares
    // as a number, so ID>'11' gives 12, 13 and 14. "ID=5 Or ID=7 And 末级=1" reads as ID=5 Or (ID=7
    // And 末级=1), and ID 7 is a group, so only 5 passes.
    const FilterCase cases[] = {
        {"末级=0", {"1", "5", "7"}},
        {" 末级=1 ", {"11", "12", "13", "14"}},
        {"ID=11", {"11"}},
        {"ID=1.0", {"1"}},
        {"ID='12'", {"12"}},  // a quoted number on a number field
        {"ID>'11'", {"12", "13", "14"}},
        {"(末级=1 And 上级ID=5) Or (末级=1 And 上级ID=7)", {"11", "12", "13"}},
        {"末级 = 1 AND 上级id >= 7", {"13", "14"}},
        {"[上级ID]=5 or [id]=1", {"1", "11", "12"}},
        {"ID=5 Or ID=7 And 末级=1", {"5"}},  // And binds tighter than Or
        {"((ID=5))", {"5"}},
        {"ID=11 And 末级=1", {"11"}},
        {"CODE Like 'X01%'", {"5", "11", "12"}},  // letter case ignored
        {"CODE like 'X01*'", {"5", "11", "12"}},
        {"CODE Like 'x0101'", {"11"}},
        {"名称 Like '%根'", {"1", "13"}},
        {"名称 Like '*莫*'", {"12"}},
        {"名称 Like '%'", {"1", "5", "7", "11", "12", "13", "14"}},
        {"CODE='x01'", {"5"}},
        {"名称='阿莫西林'", {"12"}},
        {"CODE>='X02'", {"7", "13", "14"}},
        {"CODE=5", {}},  // a number on a text field compares as text
        {"上级ID=Null", {"1"}},
        {"上级ID<>Null", {"5", "7", "11", "12", "13", "14"}},
        {"上级ID<>5", {"5", "7", "13", "14"}},  // Null never satisfies <>
        {"上级ID<9", {"5", "7", "11", "12", "13"}},
        {"ID=-1", {}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh recordset so that no filter carries over.
        auto rs = treeRs();
        rs->setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(column(*rs, QStringLiteral("ID")), texts(c.ids)) << c.filter;
        EXPECT_EQ(rs->recordCount(), long(c.ids.size())) << c.filter;
        // filter() returns the text exactly as given, spaces included.
        EXPECT_EQ(rs->filter(), QString::fromUtf8(c.filter));
    }
}

TEST(RecordsetFilter, FeeLineFiltersSelectTheRightRows) {
    // In the >= 12:00 case, the first row, at 8:00 the same day, fails, and the Null 发生时间 of 序号 3
    // fails too, leaving 2, 1 and 4. A quoted text on a date field is read as a date, so only the
    // 序号 9 row, one day earlier, passes the < case.
    const FilterCase cases[] = {
        {"记录状态=1 and 主页ID=3", {"2", "1", "4"}},
        {"记录性质=1 or 记录性质=11", {"1", "2"}},
        {"记录性质=3 And 结算性质<>3 And 结算性质<>4", {"3", "4"}},
        {" 是否上传=0 ", {"1", "1", "3", "4"}},
        {"结算方式='现金'", {"1", "1", "4"}},
        {"金额>=30", {"1", "3", "4"}},
        {"金额=20.0", {"2"}},
        {"发生时间>=#2024-05-01 12:00:00#", {"2", "1", "4"}},
        {"发生时间<'2024-05-01'", {"9"}},
        {"发生时间=Null", {"3"}},
    };
    for (const auto& c : cases) {
        auto rs = feeRs();
        rs->setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts(c.ids)) << c.filter;
    }
}

TEST(RecordsetFilter, BadFilterIsRefusedAndTheCurrentFilterStays) {
    // The test expects each of these to be refused. They include a missing operand or parenthesis,
    // a trailing And or Or, an unclosed quote and a list of values. They also include an unknown
    // field, literals that do not convert to the field's type, a date literal on a number field,
    // an ordering comparison or Like against Null, a field on the right and a wildcard inside a
    // Like pattern.
    const char* bad[] = {
        "末级=",    "末级 1",          "(末级=1",         "末级=1)",         "末级=1 And",     "不存在=1",
        "ID='abc'", "CODE Like 'X*1'", "ID=#2024-13-01#", "ID > Null",       "CODE Like Null", "'x'=ID",
        "ID=1 Or",  "名称='未闭合",    "ID=1,5",          "ID=#2024-05-01#",
    };
    // 末级=0 leaves rows 1, 5 and 7, and moveNext puts the cursor on ID 5. Each refused filter must
    // leave the filter text, the count of 3 and that cursor row as they were.
    auto rs = treeRs();
    rs->setFilter(QStringLiteral("末级=0"));
    rs->moveNext();
    for (const char* f : bad) {
        EXPECT_THROW(rs->setFilter(QString::fromUtf8(f)), kv::Error) << f;
        EXPECT_EQ(rs->filter(), QStringLiteral("末级=0")) << f;
        EXPECT_EQ(rs->recordCount(), 3) << f;
        EXPECT_EQ(rs->value(QStringLiteral("ID")).toText(), QStringLiteral("5")) << f;
    }
    // These two calls check the error number: an unknown field gives ItemNotFound, and a literal
    // that does not convert to the field's type gives TypeMismatch.
    try {
        rs->setFilter(QStringLiteral("不存在=1"));
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::ItemNotFound);
    }
    try {
        rs->setFilter(QStringLiteral("ID='abc'"));
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::TypeMismatch);
    }
}

TEST(RecordsetSort, SortOrdersStablyWithNullsFirstAscending) {
    struct SortCase {
        const char* sort;
        std::initializer_list<const char*> seq;  // 序号 in order
    };
    // On feeRs, ascending by 主页ID puts the Null row (序号 9) first, then 主页ID 2 (序号 1), then the
    // 主页ID 3 rows in stored order 2, 1, 3, 4; descending puts Null last. Texts order by pinyin, so
    // 现金 (xian) precedes 医保 (yi) and 支票 (zhi). A Null 发生时间 sorts last when descending, and an
    // empty sort gives stored order.
    const SortCase cases[] = {
        {"主页id desc, 序号", {"1", "2", "3", "4", "1", "9"}},  // Null last descending
        {"主页ID", {"9", "1", "2", "1", "3", "4"}},             // Null first, stable
        {"主页ID ASC,序号 DESC", {"9", "1", "4", "3", "2", "1"}},
        {"[结算方式]", {"9", "1", "1", "4", "3", "2"}},  // 现金, 医保, 支票: pinyin
        {"发生时间 desc", {"1", "2", "4", "1", "9", "3"}},
        {"金额 DESC", {"4", "3", "1", "2", "1", "9"}},
        {"", {"1", "2", "1", "3", "9", "4"}},
    };
    for (const auto& c : cases) {
        auto rs = feeRs();
        rs->setSort(QString::fromUtf8(c.sort));
        // sort() returns the text as given.
        EXPECT_EQ(rs->sort(), QString::fromUtf8(c.sort));
        // Setting a sort moves the cursor to the first visible row, or to position -1 when no row
        // is visible.
        EXPECT_EQ(rs->absolutePosition(), rs->recordCount() ? 1 : -1) << c.sort;
        EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts(c.seq)) << c.sort;
    }
}

// The Null row (n 6) comes first. A and a tie under ASCII folding and keep stored order (2, then
// 3), as do b and B (1, then 4). The Chinese texts follow in pinyin order 李, 王, 张, and the two 张
// rows keep their order, 7 then 5.
TEST(RecordsetSort, TextSortIgnoresAsciiCaseAndKeepsTies) {
    auto rs =
        makeRs({{"k", ado::adVarChar}, {"n", ado::adInteger}},
               {{"b", 1}, {"A", 2}, {"张", 7}, {"a", 3}, {"B", 4}, {"张", 5}, {N, 6}, {"李", 8}, {"王", 9}});
    rs->setSort(QStringLiteral("K"));
    EXPECT_EQ(column(*rs, QStringLiteral("n")), texts({"6", "2", "3", "1", "4", "8", "9", "7", "5"}));
}

// Values of one field over the rows seen, with their types (Null, 12,
// 'text', #date#).
std::vector<QString> typed(Recordset& rs, const QString& field) {
    // debugText marks each value's kind, so 7 and '7' read differently and a kind changed by a
    // packed column shows up.
    std::vector<QString> out;
    if (rs.recordCount() == 0) return out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) out.push_back(rs.value(field).debugText());
    return out;
}

// The rows' places in the order compareFolded gives their texts (stable;
// descending reverses the comparison, not the ties).
std::vector<QString> foldedOrder(const std::vector<QString>& keys, bool descending) {
    // Builds the expected order on its own terms: indices stable-sorted by compareFolded.
    // Descending flips the comparison only, so tied rows stay in index order both ways.
    std::vector<int> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = kv::rsimpl::compareFolded(keys[std::size_t(a)], keys[std::size_t(b)]);
        return descending ? c > 0 : c < 0;
    });
    std::vector<QString> out;
    for (int i : order) out.push_back(QString::number(i));
    return out;
}

// The texts in a text field, with their places in 序号, loaded packed or
// given whole.
RecordsetPtr keyedTexts(const std::vector<QString>& keys, bool packed) {
    auto rs = Recordset::create();
    // 序号 holds each key's index, so the sorted order can be read back as indices.
    rs->appendField(QStringLiteral("序号"), ado::adInteger);
    rs->appendField(QStringLiteral("K"), ado::adVarChar);
    rs->open();
    std::vector<Variant> seq, whole;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        seq.emplace_back(int(i));
        whole.emplace_back(keys[i]);
    }
    // The unique_ptr at index 0 stays empty, so 序号 comes from its Variants. Column K comes only
    // from the PackedColumn, and its Variant vector is left empty, as appendColumns requires for a
    // packed column.
    if (packed) {
        std::vector<std::unique_ptr<kv::PackedColumn>> columns(2);
        columns[1] = std::make_unique<kv::PackedColumn>();
        for (const QString& k : keys) columns[1]->addText(k);
        rs->appendColumns({seq, {}}, std::move(columns));
    } else {
        rs->appendColumns({seq, whole});
    }
    return rs;
}

// A text sort orders exactly as compareFolded compares, whatever the texts
// share at their start: ASCII case, U+0000, a text's end, characters past
// ASCII (GBK or not, surrogates) where others have ASCII, at every length
// around the first eight units a sort may compare at once.
TEST(RecordsetSort, TextSortOrdersAsTheTextOrderAtEveryLength) {
    // The explicit size keeps embedded U+0000 units, which a conversion that stops at a null would
    // cut off.
    const auto u = [](std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); };
    // Each pair differs only in ASCII case, at a U+0000 against the end of the text, or at a
    // non-ASCII unit against an ASCII one. The difference falls before, at or after the eighth
    // unit.
    const std::vector<std::pair<QString, QString>> pairs = {
        {u(u"abc"), u(u"ABD")},           {u(u"ABC"), u(u"abc")},
        {u(u"a"), u(u"A\0")},             {u(u"a\0"), u(u"a")},
        {u(u"a\0b"), u(u"a")},            {u(u""), u(u"\0")},
        {u(u"X0101张"), u(u"x0101李")},   {u(u"x0101张"), u(u"X0101a")},
        {u(u"X010101张"), u(u"X010101a")}, {u(u"X0101010张"), u(u"X0101010a")},
        {u(u"X01010101张"), u(u"x01010101")}, {u(u"x01010101"), u(u"X0101010")},
        {u(u"abcdefgh"), u(u"ABCDEFGH")}, {u(u"abcdefgh"), u(u"abcdefgi")},
        {u(u"abcdefghZ"), u(u"ABCDEFGHa")}, {u(u"abcdefgh\0"), u(u"abcdefgh")},
        {u(u"abcdefg张"), u(u"abcdefg李")}, {u(u"abcdefg张"), u(u"abcdefgz")},
        {u(u"张"), u(u"~")},              {u(u"张三"), u(u"张")},
        {u(u"a€"), u(u"a张")},            {u(u"a\U0001F600"), u(u"a張")},
        {u(u"\U0001F600"), u(u"\uFFFF")}, {u(u"[a"), u(u"Za")},
        {u(u"_"), u(u"a")},               {u(u"`"), u(u"A")},
        {u(u"1234567"), u(u"12345678")},  {u(u"1234567\0"), u(u"12345678")},
    };
    // Each pair is sorted in both input orders, ascending and descending, from packed and from
    // whole columns, eight sorts per pair, so a comparison that depends on which side comes first
    // would show.
    for (const bool packed : {true, false})
        for (const auto& [a, b] : pairs)
            for (const bool descending : {false, true}) {
                for (const std::vector<QString>& keys : {std::vector<QString>{a, b}, std::vector<QString>{b, a}}) {
                    auto rs = keyedTexts(keys, packed);
                    rs->setSort(descending ? QStringLiteral("K desc") : QStringLiteral("K"));
                    EXPECT_EQ(column(*rs, QStringLiteral("序号")), foldedOrder(keys, descending))
                        << a.toStdString() << " / " << b.toStdString() << (packed ? " packed" : " whole");
                }
            }

    // Short texts of a small alphabet, so that many share their start.
    const std::u16string alphabet = u"aAbBzZ09_[~ \0张李€";
    std::vector<QString> keys;
    // A fixed seed gives the same 3000 keys on every run. Each step's high bits, after the shift,
    // pick a length or a character.
    std::uint64_t state = 2024;
    for (int i = 0; i < 3000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Lengths run from 0 to 11, so empty keys and keys around eight units both occur.
        const int length = int((state >> 33) % 12);
        QString k;
        for (int j = 0; j < length; ++j) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // pick covers every alphabet index plus one more value. That extra value appends a
            // character outside the Basic Multilingual Plane, stored as a surrogate pair.
            const std::uint64_t pick = (state >> 33) % (alphabet.size() + 1);
            if (pick == alphabet.size())
                k += u(u"\U0001F600");
            else
                k += QChar(alphabet[pick]);
        }
        keys.push_back(k);
    }
    for (const bool packed : {true, false}) {
        auto rs = keyedTexts(keys, packed);
        rs->setSort(QStringLiteral("K"));
        EXPECT_EQ(column(*rs, QStringLiteral("序号")), foldedOrder(keys, false)) << packed;
        // With 序号 descending as the second key, tied texts come out highest index first.
        rs->setSort(QStringLiteral("K desc, 序号 desc"));
        std::vector<QString> down = foldedOrder(keys, true);
        // Ties by 序号 descending: reverse each run of equal texts.
        for (std::size_t i = 0; i < down.size();) {
            std::size_t j = i + 1;
            while (j < down.size() && kv::rsimpl::compareFolded(keys[down[i].toUInt()], keys[down[j].toUInt()]) == 0) ++j;
            std::reverse(down.begin() + long(i), down.begin() + long(j));
            i = j;
        }
        EXPECT_EQ(column(*rs, QStringLiteral("序号")), down) << packed;
    }
}

// A text field holding other values too, loaded packed, reads after a sort
// on it (and a write, a filter, another sort) as the same values given whole.
TEST(RecordsetSort, SortedPackedTextColumnKeepsItsValues) {
    // Values of several kinds sit in one text field, so the sort must compare them by their text,
    // with both Nulls first.
    const std::vector<Variant> values = {"乙", N, 7, "a", kv::makeDateTime(2026, 3, 1), "A", kv::Currency::fromRaw(12500),
                                         "", 2.5, "甲", N, "b"};
    struct Step {
        const char* what;
        std::function<void(Recordset&)> act;
    };
    // The steps run one after another on the same two recordsets, so each starts from the state
    // the previous one left, filter and sort included.
    const std::vector<Step> steps = {
        {"sorted on it", [](Recordset& rs) { rs.setSort(QStringLiteral("K, ID")); }},
        {"sorted on it descending", [](Recordset& rs) { rs.setSort(QStringLiteral("K desc, ID desc")); }},
        {"written to",
         [](Recordset& rs) {
             // Position 3 counts in the current sort order, so both recordsets write the same row
             // only if their sorts agree.
             rs.setAbsolutePosition(3);
             rs.setValue(1, Variant(QStringLiteral("B")));
             rs.update();
             rs.setSort(QStringLiteral("K, ID"));
         }},
        {"filtered", [](Recordset& rs) { rs.setFilter(QStringLiteral("K >= 'a'")); }},
        {"a row added",
         [](Recordset& rs) {
             // Clears the filter so that the new row and the final sort cover every row.
             rs.setFilter(QString());
             rs.addNew();
             rs.setValue(0, 99);
             rs.setValue(1, Variant(QStringLiteral("AA")));
             rs.update();
             rs.setSort(QStringLiteral("K desc"));
         }},
    };
    const auto make = [&](bool packed) {
        auto rs = Recordset::create();
        rs->appendField(QStringLiteral("ID"), ado::adInteger);
        rs->appendField(QStringLiteral("K"), ado::adVarChar);
        rs->open();
        std::vector<Variant> ids;
        for (std::size_t i = 0; i < values.size(); ++i) ids.emplace_back(int(i));
        if (packed) {
            std::vector<std::unique_ptr<kv::PackedColumn>> columns(2);
            columns[1] = std::make_unique<kv::PackedColumn>();
            for (const Variant& v : values) columns[1]->add(v);
            rs->appendColumns({ids, {}}, std::move(columns));
        } else {
            rs->appendColumns({ids, values});
        }
        rs->moveFirst();
        return rs;
    };
    // Null first, then every other value by its text.
    std::vector<int> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Variant &x = values[std::size_t(a)], &y = values[std::size_t(b)];
        if (x.isNull() || y.isNull()) return x.isNull() && !y.isNull();
        return kv::rsimpl::compareFolded(x.toText(), y.toText()) < 0;
    });
    std::vector<QString> ids;
    for (int i : order) ids.push_back(QString::number(i));
    auto packed = make(true);
    packed->setSort(QStringLiteral("K"));
    EXPECT_EQ(column(*packed, QStringLiteral("ID")), ids);

    // Fresh recordsets for the steps, since the first check has already sorted packed.
    packed = make(true);
    auto whole = make(false);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*packed);
        step.act(*whole);
        // Comparing debugText of both fields catches a value parted from its ID and a value whose
        // kind changed.
        for (const char* f : {"ID", "K"})
            EXPECT_EQ(typed(*packed, QString::fromUtf8(f)), typed(*whole, QString::fromUtf8(f))) << f;
    }
}

TEST(RecordsetSort, SortThenFilterKeepsTheSortOrder) {
    auto rs = feeRs();
    // Under this sort, the 主页ID 3 rows with 记录状态 1 are 序号 1, 2 and 4, since 序号 3 has 记录状态 2.
    rs->setSort(QStringLiteral("主页id desc, 序号"));
    rs->setFilter(QStringLiteral("记录状态=1 and 主页ID=3"));
    EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"1", "2", "4"}));
    rs->moveFirst();
    EXPECT_EQ(rs->value(QStringLiteral("主页id")).toText(), QStringLiteral("3"));
    // Changing the filter keeps the sort; clearing it shows every row sorted.
    rs->setFilter(QStringLiteral("是否上传=0"));
    // The 是否上传=0 rows in sorted order are the 主页ID 3 rows 序号 1, 3 and 4, then the 主页ID 2 row. 序号 2
    // has 1 and 序号 9 is Null.
    EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"1", "3", "4", "1"}));
    rs->setFilter(QString());
    EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"1", "2", "3", "4", "1", "9"}));
    // Sorting under a filter keeps the filter.
    rs->setFilter(QStringLiteral("主页ID=3"));
    rs->setSort(QStringLiteral("序号 desc"));
    EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"4", "3", "2", "1"}));
}

TEST(RecordsetSort, BadSortIsRefusedAndTheCurrentSortStays) {
    auto rs = feeRs();
    rs->setSort(QStringLiteral("序号"));
    // A missing field and empty sort keys are each refused.
    for (const char* s : {"不存在", "序号,", "序号 desc, , 主页ID"}) {
        EXPECT_THROW(rs->setSort(QString::fromUtf8(s)), kv::Error) << s;
        EXPECT_EQ(rs->sort(), QStringLiteral("序号"));
        // Stable 序号 order: the two 序号 1 rows keep stored order, 主页ID 2 before 3.
        EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"1", "1", "2", "3", "4", "9"}));
    }
}

// An empty view is at BOF and EOF together. moveFirst and moveLast are accepted there, but
// stepping or reading throws.
TEST(RecordsetCursor, EmptyRecordsetIsAtBofAndEof) {
    auto rs = makeRs({{"ID", ado::adInteger}}, {});
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(rs->absolutePosition(), -1);
    EXPECT_NO_THROW(rs->moveFirst());
    EXPECT_NO_THROW(rs->moveLast());
    EXPECT_THROW(rs->moveNext(), kv::Error);
    EXPECT_THROW(rs->movePrevious(), kv::Error);
    EXPECT_THROW(rs->value(0), kv::Error);

    // A filter that leaves nothing behaves the same.
    auto tree = treeRs();
    tree->setFilter(QStringLiteral("ID=99"));
    EXPECT_TRUE(tree->bof());
    EXPECT_TRUE(tree->eof());
    EXPECT_EQ(tree->recordCount(), 0);
}

TEST(RecordsetCursor, MovesFollowAdo) {
    auto rs = treeRs();  // 7 rows
    const QString id = QStringLiteral("ID");
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(rs->absolutePosition(), 1);
    // movePrevious from the first row goes to BOF, where the position is -1 and eof stays false. A
    // second movePrevious throws.
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_FALSE(rs->eof());
    EXPECT_EQ(rs->absolutePosition(), -1);
    EXPECT_THROW(rs->value(id), kv::Error);
    EXPECT_THROW(rs->movePrevious(), kv::Error);
    rs->moveNext();
    EXPECT_EQ(rs->value(id).toText(), QStringLiteral("1"));
    rs->moveLast();
    EXPECT_EQ(rs->value(id).toText(), QStringLiteral("14"));
    EXPECT_EQ(rs->absolutePosition(), 7);
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    try {
        rs->value(id);
        ADD_FAILURE() << "value at EOF";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::NoCurrentRecord);
    }
    EXPECT_THROW(rs->moveNext(), kv::Error);
    rs->movePrevious();
    EXPECT_EQ(rs->value(id).toText(), QStringLiteral("14"));

    struct MoveCase {
        long from, by;
        long expectPos;
        bool bof, eof;
    };
    // Positions are 1-based over the 7 rows. A move past either end lands on BOF or EOF with
    // position -1, so 2 by 10 reaches EOF and 1 by -5 reaches BOF; a move by 0 stays put.
    const MoveCase moves[] = {
        {1, 2, 3, false, false},  {3, -2, 1, false, false}, {1, -5, -1, true, false},
        {2, 10, -1, false, true}, {7, 1, -1, false, true},  {4, 0, 4, false, false},
    };
    for (const auto& m : moves) {
        rs->setAbsolutePosition(m.from);
        rs->move(m.by);
        EXPECT_EQ(rs->absolutePosition(), m.expectPos) << m.from << " by " << m.by;
        EXPECT_EQ(rs->bof(), m.bof) << m.from << " by " << m.by;
        EXPECT_EQ(rs->eof(), m.eof) << m.from << " by " << m.by;
    }
    rs->setAbsolutePosition(4);
    EXPECT_EQ(rs->value(id).toText(), QStringLiteral("11"));
    // Valid positions run from 1 to recordCount, here 7.
    EXPECT_THROW(rs->setAbsolutePosition(0), kv::Error);
    EXPECT_THROW(rs->setAbsolutePosition(8), kv::Error);
}

// Lookup folds only ASCII letters. 主页Id finds 主页ID, but full-width ＩＤ does not find ｉｄ, and a
// prefix such as 主页 finds nothing. field() keeps the name as it was created.
TEST(RecordsetFields, NamesFoldAsciiCaseOnly) {
    auto rs = makeRs({{"主页ID", ado::adInteger}, {"Code", ado::adVarChar}, {"ｉｄ", ado::adInteger}},
                     {{3, "a", 1}});
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("主页id")), 0);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("主页Id")), 0);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("CODE")), 1);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("ｉｄ")), 2);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("ＩＤ")), -1);  // full-width letters are not folded
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("主页")), -1);
    EXPECT_EQ(rs->value(QStringLiteral("主页id")).asInt(), 3);
    EXPECT_EQ(rs->field(1).name, QStringLiteral("Code"));
    try {
        rs->value(QStringLiteral("不存在"));
        ADD_FAILURE() << "unknown field";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::ItemNotFound);
    }
    EXPECT_THROW(rs->value(3), kv::Error);
    EXPECT_THROW(rs->field(-1), kv::Error);
}

// appendField is accepted only while closed, and recordCount only while open. close() drops the
// fields along with the rows, and later moves fail with ObjectClosed.
TEST(RecordsetState, OpenAndClose) {
    auto rs = Recordset::create();
    EXPECT_EQ(rs->state(), ado::adStateClosed);
    rs->appendField(QStringLiteral("ID"), ado::adDouble);
    EXPECT_EQ(rs->fieldCount(), 1);
    EXPECT_THROW(rs->recordCount(), kv::Error);
    rs->open();
    EXPECT_EQ(rs->state(), ado::adStateOpen);
    EXPECT_TRUE(rs->isOpen());
    EXPECT_THROW(rs->appendField(QStringLiteral("X"), ado::adDouble), kv::Error);
    rs->addNew();
    rs->setValue(0, 1);
    rs->update();
    rs->close();
    EXPECT_EQ(rs->state(), ado::adStateClosed);
    EXPECT_EQ(rs->fieldCount(), 0);
    try {
        rs->moveFirst();
        ADD_FAILURE() << "move on a closed recordset";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::ObjectClosed);
    }
    EXPECT_THROW(rs->setFilter(QStringLiteral("ID=1")), kv::Error);
}

TEST(RecordsetClone, SharesRowsWithItsOwnCursorFilterAndSort) {
    // The original's filter 末级=1, sorted ID desc, shows 14, 13, 12 and 11. The clone starts
    // unfiltered on the row with ID 1 and sees all 7.
    auto rs = treeRs();
    rs->setFilter(QStringLiteral("末级=1"));
    rs->setSort(QStringLiteral("ID desc"));
    auto cl = rs->clone();
    // A fresh cursor: no filter, no sort, on the first row.
    EXPECT_EQ(cl->filter(), QString());
    EXPECT_EQ(cl->recordCount(), 7);
    EXPECT_EQ(cl->value(QStringLiteral("ID")).toText(), QStringLiteral("1"));
    EXPECT_EQ(rs->recordCount(), 4);

    cl->setFilter(QStringLiteral("末级=0"));
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(rs->filter(), QStringLiteral("末级=1"));

    // An edit through the original is seen by the clone.
    rs->moveFirst();  // ID 14
    rs->setValue(QStringLiteral("名称"), QStringLiteral("改名"));
    rs->update();
    cl->setFilter(QStringLiteral("ID=14"));
    EXPECT_EQ(cl->value(QStringLiteral("名称")).toText(), QStringLiteral("改名"));

    // A delete through the clone is seen by the original, which is standing
    // on that row: it is on a gap until it moves.
    cl->deleteCurrent();
    EXPECT_EQ(cl->recordCount(), 0);
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_THROW(rs->value(QStringLiteral("ID")), kv::Error);
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("ID")).toText(), QStringLiteral("13"));

    // A row added through the original appears in the clone.
    cl->setFilter(QString());
    EXPECT_EQ(cl->recordCount(), 6);
    // A row added through the original is stored last, so the clone, which has no sort, finds it
    // with moveLast.
    rs->addNew();
    rs->setValue(QStringLiteral("ID"), 20);
    rs->setValue(QStringLiteral("末级"), 1);
    rs->update();
    EXPECT_EQ(cl->recordCount(), 7);
    cl->moveLast();
    EXPECT_EQ(cl->value(QStringLiteral("ID")).toText(), QStringLiteral("20"));

    // Closing the original leaves the clone working.
    rs->close();
    EXPECT_TRUE(cl->isOpen());
    EXPECT_EQ(cl->recordCount(), 7);
}

// A row's bookmark is its place among the stored rows: the same through
// every cursor whatever its filter and sort, kept by the other rows when
// one is deleted, the next place for a row added.
TEST(RecordsetClone, ABookmarkNamesTheSameRowThroughEveryCursor) {
    // Reads the bookmark of every visible row in cursor order. Bookmarks count from 0 in stored
    // order.
    const auto marks = [](Recordset& rs) {
        std::vector<long> out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) out.push_back(rs.bookmark());
        return out;
    };
    auto rs = treeRs();
    rs->setFilter(QStringLiteral("末级=1"));
    rs->setSort(QStringLiteral("ID desc"));
    // Sorted ID desc, the leaves 14, 13, 12 and 11 are stored at places 6, 5, 4 and 3.
    EXPECT_EQ(marks(*rs), (std::vector<long>{6, 5, 4, 3}));
    EXPECT_THROW(rs->bookmark(), kv::Error);  // at EOF
    auto cl = rs->clone();
    EXPECT_EQ(marks(*cl), (std::vector<long>{0, 1, 2, 3, 4, 5, 6}));

    // Deleting ID 12 frees place 4 without renumbering the others, so the row added next gets 7,
    // not 6.
    cl->setFilter(QStringLiteral("ID=12"));
    cl->deleteCurrent();
    EXPECT_THROW(cl->bookmark(), kv::Error);  // on the gap
    cl->setFilter(QString());
    rs->addNew();
    EXPECT_THROW(rs->bookmark(), kv::Error);  // a row being added
    rs->setValue(QStringLiteral("ID"), 20);
    rs->setValue(QStringLiteral("末级"), 1);
    rs->update();
    EXPECT_EQ(rs->bookmark(), 7);
    EXPECT_EQ(marks(*rs), (std::vector<long>{6, 5, 3, 7}));  // behind the sorted rows until the next sort
    // The clone skips the deleted place 4 and sees the added row at 7.
    EXPECT_EQ(marks(*cl), (std::vector<long>{0, 1, 2, 3, 5, 6, 7}));
}

// Record_Init's field list 上级ID,5,18|ID,5,18|标题,201,100 and more kinds.
RecordsetPtr editableRs() {
    // Fields 0 to 5 are addressed by index in the edit tests below.
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("上级ID"), ado::adDouble, 18);
    rs->appendField(QStringLiteral("ID"), ado::adDouble, 18);
    rs->appendField(QStringLiteral("标题"), ado::adLongVarChar, 100);
    rs->appendField(QStringLiteral("日期"), ado::adDate);
    rs->appendField(QStringLiteral("金额"), ado::adCurrency);
    rs->appendField(QStringLiteral("数量"), ado::adInteger);
    rs->open();
    return rs;
}

TEST(RecordsetEdit, UpdateConvertsEachValueToItsFieldType) {
    struct ConvCase {
        int field;
        Variant in;
        Variant out;
    };
    // Values convert on update(), by field type. Texts parse into double, date or Currency, and
    // numbers and dates become text. Into the integer field, halves go to even, so 2.5 gives 2 and
    // 3.5 gives 4. Null and an empty Variant both store as Null.
    const ConvCase cases[] = {
        {0, "0", 0.0},
        {1, " 12.5 ", 12.5},
        {1, 7, 7.0},
        {1, kv::Currency::fromInt(3), 3.0},
        {2, "基础数据", "基础数据"},
        {2, 12.5, "12.5"},
        {2, 42, "42"},
        {2, kv::makeDateTime(2024, 5, 1), "2024-05-01"},
        {3, "2024-05-01 10:00:00", kv::makeDateTime(2024, 5, 1, 10)},
        {3, "2024/5/1", kv::makeDateTime(2024, 5, 1)},
        {4, "80.50", kv::Currency::parse("80.5").value()},
        {4, 0.1, kv::Currency::parse("0.1").value()},
        {5, "3", 3LL},
        {5, "2.5", 2LL},  // halves to even, as CLng
        {5, 3.5, 4LL},
        {0, N, N},
        {2, N, N},
        {3, Variant(), N},
    };
    for (const auto& c : cases) {
        auto rs = editableRs();
        rs->addNew();
        rs->setValue(c.field, c.in);
        rs->update();
        EXPECT_EQ(rs->value(c.field), c.out)
            << "field " << c.field << " in " << c.in.debugText().toStdString() << " got "
            << rs->value(c.field).debugText().toStdString();
        EXPECT_EQ(rs->recordCount(), 1);
        // Field 0 is checked unless it is the one under test, in which case field 1 is checked.
        EXPECT_TRUE(rs->value(c.field == 0 ? 1 : 0).isNull());  // untouched fields stay Null
    }
}

TEST(RecordsetEdit, ValueThatDoesNotConvertIsRefusedAndTheEditStays) {
    struct BadCase {
        int field;
        Variant in;
        long number;
    };
    // Texts that do not parse, an impossible day among them, give TypeMismatch. A number too large
    // for the integer field gives Overflow.
    const BadCase cases[] = {
        {0, "abc", kv::err::TypeMismatch},    {0, "", kv::err::TypeMismatch},
        {1, "12x", kv::err::TypeMismatch},    {3, "2024-02-30", kv::err::TypeMismatch},
        {3, "明天", kv::err::TypeMismatch},   {4, "一百", kv::err::TypeMismatch},
        {5, "3000000000", kv::err::Overflow},
    };
    for (const auto& c : cases) {
        auto rs = editableRs();
        rs->addNew();
        rs->setValue(c.field, c.in);
        try {
            rs->update();
            ADD_FAILURE() << "accepted " << c.in.debugText().toStdString();
        } catch (const kv::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.in.debugText().toStdString();
        }
        // A refused update keeps the new row pending, and cancelUpdate drops it, leaving no row.
        EXPECT_TRUE(rs->editPending());
        rs->cancelUpdate();
        EXPECT_FALSE(rs->editPending());
        EXPECT_EQ(rs->recordCount(), 0);
    }
}

TEST(RecordsetEdit, AddNewCancelUpdateAndDelete) {
    auto rs = editableRs();
    for (int i = 1; i <= 3; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("ID"), i);
        // A pending new row is already counted. After update() it is last, so its position equals
        // i.
        EXPECT_EQ(rs->recordCount(), i);  // the new row counts while pending
        rs->update();
        EXPECT_EQ(rs->absolutePosition(), i);
    }
    rs->setAbsolutePosition(2);
    rs->addNew();
    rs->setValue(QStringLiteral("ID"), 9);
    // Cancelling a new row returns the cursor to the row it was on before addNew.
    rs->cancelUpdate();
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->value(QStringLiteral("ID")).asDouble(), 2.0);  // back where it was

    // An edit of the current row, committed by moving away.
    rs->setValue(QStringLiteral("标题"), 5);
    EXPECT_EQ(rs->value(QStringLiteral("标题")), Variant(5));  // pending value as set
    rs->moveNext();
    rs->movePrevious();
    EXPECT_EQ(rs->value(QStringLiteral("标题")), Variant("5"));
    rs->setValue(QStringLiteral("标题"), "x");
    rs->cancelUpdate();
    EXPECT_EQ(rs->value(QStringLiteral("标题")), Variant("5"));

    // Delete the middle row: the cursor stands on the gap until it moves.
    rs->deleteCurrent();
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_FALSE(rs->eof());
    EXPECT_THROW(rs->value(0), kv::Error);
    EXPECT_THROW(rs->deleteCurrent(), kv::Error);
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("ID")).asDouble(), 3.0);
    // Deleting the last row and then calling moveNext reaches EOF. Once the only remaining row is
    // deleted, movePrevious leaves an empty view at BOF and EOF together.
    rs->deleteCurrent();  // the last row
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    rs->movePrevious();
    EXPECT_EQ(rs->value(QStringLiteral("ID")).asDouble(), 1.0);
    rs->deleteCurrent();
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->recordCount(), 0);
}

// An added row stays visible even when it fails the current filter, and setting the same filter
// again hides it. The texts "30" and "1" are stored as numbers, since 末级=1 then counts the row
// among the leaves.
TEST(RecordsetEdit, AddedRowStaysVisibleUnderTheFilterUntilItIsSetAgain) {
    auto rs = treeRs();
    rs->setFilter(QStringLiteral("末级=0"));
    rs->addNew();
    rs->setValue(QStringLiteral("ID"), "30");
    rs->setValue(QStringLiteral("末级"), "1");
    rs->update();
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(rs->value(QStringLiteral("ID")).toText(), QStringLiteral("30"));
    rs->setFilter(rs->filter());
    EXPECT_EQ(rs->recordCount(), 3);
    rs->setFilter(QStringLiteral("末级=1"));
    EXPECT_EQ(rs->recordCount(), 5);
}

TEST(RecordsetEdit, EditedValuesFilterAndSortByTheirNewValue) {
    // The 序号 9 row, Null in 主页ID and 是否上传, gets values given as text. After update converts them,
    // the filter and both sorts must see the new values: the latest 发生时间 and the smallest 主页ID
    // each put it first.
    auto rs = feeRs();
    rs->setFilter(QStringLiteral("序号=9"));
    rs->setValue(QStringLiteral("主页ID"), "1");
    rs->setValue(QStringLiteral("发生时间"), "2024-06-01");
    rs->setValue(QStringLiteral("是否上传"), 0);
    rs->update();
    rs->setFilter(QStringLiteral("主页ID<2 And 是否上传=0"));
    EXPECT_EQ(column(*rs, QStringLiteral("序号")), texts({"9"}));
    rs->setFilter(QString());
    rs->setSort(QStringLiteral("发生时间 DESC"));
    rs->moveFirst();
    EXPECT_EQ(rs->value(QStringLiteral("序号")).toText(), QStringLiteral("9"));
    rs->setSort(QStringLiteral("主页ID"));
    rs->moveFirst();
    EXPECT_EQ(rs->value(QStringLiteral("序号")).toText(), QStringLiteral("9"));
    // Set back to Null: no comparison matches it any more.
    rs->setValue(QStringLiteral("主页ID"), N);
    rs->update();
    rs->setFilter(QStringLiteral("主页ID<2"));
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST(RecordsetFilter, LargeRecordsetFiltersAndSorts) {
    // 主页ID is i % 7, 序号 is n - i and so never repeats, and CODE is X plus i % 100 in three digits,
    // so i = 12 gives X012. Like 'X01%' therefore matches i % 100 from 10 to 19. The filter fixes
    // 主页ID at 6, so under the sort 序号 must rise strictly.
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("主页ID"), ado::adNumeric);
    rs->appendField(QStringLiteral("序号"), ado::adNumeric);
    rs->appendField(QStringLiteral("CODE"), ado::adVarChar);
    rs->open();
    const int n = 50000;
    rs->reserveRows(n);
    for (int i = 0; i < n; ++i)
        rs->appendRow({Variant(i % 7), Variant(n - i),
                       Variant(QStringLiteral("X%1").arg(i % 100, 3, 10, QLatin1Char('0')))});
    rs->setSort(QStringLiteral("主页id desc, 序号"));
    rs->setFilter(QStringLiteral("主页ID=6 And CODE Like 'X01%'"));
    long count = 0;
    double last = -1;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const double seq = rs->value(1).toDouble();
        EXPECT_GT(seq, last);
        last = seq;
        ++count;
    }
    // The expected count is recomputed from the same formulas that built the rows.
    long expected = 0;
    for (int i = 0; i < n; ++i)
        if (i % 7 == 6 && (i % 100) >= 10 && (i % 100) <= 19) ++expected;
    EXPECT_EQ(count, expected);
    EXPECT_EQ(rs->recordCount(), expected);
}


// Rows loaded by column behave as the same rows loaded one by one: values,
// filters and sorts on number and date fields, rows already present kept.
TEST(RecordsetBulk, ColumnsAppendLikeRows) {
    // Every time is 8:00 on the given day of the same month, so the > 12:00 filter on day 1
    // excludes only the day-1 row and the Null.
    const auto d = [](int day) { return Variant(kv::makeDateTime(2024, 5, day, 8)); };
    const std::vector<std::vector<Variant>> rows = {
        {1, "甲", d(3)}, {2, N, d(1)}, {3, "乙", N}, {4, "甲", d(2)}};
    auto shaped = [] {
        auto rs = Recordset::create();
        rs->appendField(QStringLiteral("ID"), ado::adNumeric);
        rs->appendField(QStringLiteral("名称"), ado::adVarChar);
        rs->appendField(QStringLiteral("时间"), ado::adDate);
        rs->open();
        return rs;
    };
    auto byRow = shaped();
    for (const auto& r : rows) byRow->appendRow(r);
    auto byCol = shaped();
    // The first row goes in by appendRow and the rest by columns, which checks that appendColumns
    // keeps the rows already stored.
    byCol->appendRow(rows[0]);
    // cols[c] holds column c of rows 1 to 3.
    std::vector<std::vector<Variant>> cols(3);
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c) cols[c].push_back(rows[r][c]);
    byCol->appendColumns(std::move(cols));

    const struct {
        const char* filter;
        const char* sort;
    } views[] = {{"", ""}, {"时间 > #2024-05-01 12:00#", ""}, {"ID >= 2", "时间 desc"}, {"名称 = '甲'", "ID desc"}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.filter);
        for (const auto& rs : {byRow, byCol}) {
            rs->setFilter(QString::fromUtf8(v.filter));
            rs->setSort(QString::fromUtf8(v.sort));
        }
        ASSERT_EQ(byCol->recordCount(), byRow->recordCount());
        for (byRow->moveFirst(), byCol->moveFirst(); !byRow->eof(); byRow->moveNext(), byCol->moveNext())
            for (int c = 0; c < 3; ++c) EXPECT_EQ(byCol->value(c), byRow->value(c)) << c;
    }
}

// Rows loaded by column are filtered and sorted on their numbers and dates
// whatever happened to them first: edits, added rows, rows loaded after a
// filter was set.
TEST(RecordsetBulk, FiltersSeeEveryChangeOfBulkRows) {
    const auto d = [](int day) { return Variant(kv::makeDateTime(2024, 5, day)); };
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("ID"), ado::adNumeric);
    rs->appendField(QStringLiteral("时间"), ado::adDate);
    rs->open();
    rs->appendColumns({{1, 2, 3, 4}, {d(1), d(2), N, d(4)}});
    struct Step {
        std::function<void(Recordset&)> change;
        const char* filter;
        const char* sort;
        std::vector<QString> ids;
    };
    // Clears filter and sort first so the position counts stored rows; edit(2, 20) turns ID 2 into
    // 20.
    const auto edit = [](long position, Variant id) {
        return [position, id](Recordset& r) {
            r.setFilter(QString());
            r.setSort(QString());
            r.setAbsolutePosition(position);
            r.setValue(0, id);
            r.update();
        };
    };
    const auto add = [](Variant id, Variant when) {
        return [id, when](Recordset& r) {
            r.addNew();
            r.setValue(0, id);
            r.setValue(1, when);
            r.update();
        };
    };
    // The day-2 filter, sorted desc, gives 4 (day 4), 30 (day 3) and 20 (day 2). Of the appended
    // rows, 40 (day 9) passes the standing filter and 5 (day 1) does not. Stored order is then 1,
    // 20, 3, 4, 30, 40, 5, so edit(6, 50) turns 40 into 50.
    const std::vector<Step> steps = {
        {edit(2, 20), "ID > 10", "", texts({"20"})},
        {add(30, d(3)), "ID > 10", "", texts({"20", "30"})},
        {[](Recordset&) {}, "时间 >= #2024-05-02#", "时间 desc", texts({"4", "30", "20"})},
        // rows loaded while the filter stands are filtered as they come
        {[&d](Recordset& r) {
             r.setSort(QString());
             r.appendColumns({{40, 5}, {d(9), d(1)}});
         },
         "", "", texts({"20", "4", "30", "40"})},
        {edit(6, 50), "ID > 10", "ID", texts({"20", "30", "50"})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.filter) + " / " + step.sort);
        step.change(*rs);
        // An empty filter or sort text skips the call, so the current one stays. Any clearing is
        // done inside the change itself.
        if (*step.filter) rs->setFilter(QString::fromUtf8(step.filter));
        if (*step.sort) rs->setSort(QString::fromUtf8(step.sort));
        EXPECT_EQ(column(*rs, QStringLiteral("ID")), step.ids);
    }
}

TEST(RecordsetBulk, ARecordsetMadeWithTheFieldsOfAnother) {
    auto shape = Recordset::create();
    // createWithFieldsOf copies each field's name, type, defined size and attributes, but neither
    // rows nor open state. The two recordsets then change independently.
    shape->appendField(QStringLiteral("ID"), ado::adNumeric, 0, ado::adFldIsNullable);
    shape->appendField(QStringLiteral("名称"), ado::adVarChar, 20, ado::adFldMayBeNull);
    auto rs = Recordset::createWithFieldsOf(*shape);
    EXPECT_FALSE(rs->isOpen());
    ASSERT_EQ(rs->fieldCount(), 2);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(rs->field(f).name, shape->field(f).name);
        EXPECT_EQ(rs->field(f).type, shape->field(f).type);
        EXPECT_EQ(rs->field(f).definedSize, shape->field(f).definedSize);
        EXPECT_EQ(rs->field(f).attributes, shape->field(f).attributes);
    }
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("id")), 0);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("名称")), 1);
    // Its own rows; the shape keeps none and can still take fields.
    rs->open();
    rs->appendColumns({{7, 8}, {"甲", N}});
    rs->setFilter(QStringLiteral("ID = 8"));
    EXPECT_EQ(column(*rs, QStringLiteral("名称")), texts({"Null"}));
    shape->appendField(QStringLiteral("金额"), ado::adCurrency);
    EXPECT_EQ(shape->fieldCount(), 3);
    EXPECT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("金额")), -1);
}

// A column loaded packed by type behaves, whatever is done with it, as the
// same values given as Variants.
TEST(RecordsetBulk, PackedColumnsBehaveAsColumnsGivenWhole) {
    // Each case gets a fresh pair, one built whole and one with 名称 and 值 packed, and applies the
    // same action to both. The action returns the recordset to read, which in the last case is a
    // clone.
    struct Case {
        const char* what;
        std::function<RecordsetPtr(const RecordsetPtr&)> act;  // gives the recordset to read
    };
    const std::vector<Case> cases = {
        {"read", [](const RecordsetPtr& rs) { return rs; }},
        {"filtered on it", [](const RecordsetPtr& rs) { rs->setFilter(QStringLiteral("名称 >= '乙'")); return rs; }},
        {"sorted on it", [](const RecordsetPtr& rs) { rs->setSort(QStringLiteral("名称 desc, ID")); return rs; }},
        {"sorted on the mixed column", [](const RecordsetPtr& rs) { rs->setSort(QStringLiteral("值, ID")); return rs; }},
        {"edited",
         [](const RecordsetPtr& rs) {
             rs->setAbsolutePosition(2);
             rs->setValue(1, Variant(QStringLiteral("丁")));
             rs->update();
             return rs;
         }},
        {"edited in another field",
         [](const RecordsetPtr& rs) {
             rs->setAbsolutePosition(3);
             rs->setValue(0, 30);
             rs->update();
             return rs;
         }},
        {"a row added",
         [](const RecordsetPtr& rs) {
             rs->addNew();
             rs->setValue(0, 5);
             rs->update();
             return rs;
         }},
        {"a row deleted",
         [](const RecordsetPtr& rs) {
             rs->setAbsolutePosition(1);
             rs->deleteCurrent();
             return rs;
         }},
        {"rows added behind it",
         [](const RecordsetPtr& rs) {
             // Rows appended as Variants behind the packed rows.
             rs->appendColumns({{6}, {"戊"}, {7}});
             return rs;
         }},
        {"read through a clone", [](const RecordsetPtr& rs) { return rs->clone(); }},
    };
    const auto shaped = [] {
        auto rs = Recordset::create();
        rs->appendField(QStringLiteral("ID"), ado::adNumeric);
        rs->appendField(QStringLiteral("名称"), ado::adVarChar);
        rs->appendField(QStringLiteral("值"), ado::adVariant);
        rs->open();
        return rs;
    };
    const std::vector<Variant> names = {"丙", N, "甲", "乙"};
    const std::vector<Variant> mixed = {kv::Currency::fromRaw(12500), kv::makeDateTime(2026, 3, 1, 8, 30), 7, "x"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto whole = shaped();
        whole->appendColumns({{1, 2, 3, 4}, names, mixed});
        whole->moveFirst();
        auto rs = shaped();
        std::vector<std::unique_ptr<kv::PackedColumn>> packed(3);
        packed[1] = std::make_unique<kv::PackedColumn>();
        packed[2] = std::make_unique<kv::PackedColumn>();
        for (const Variant& v : names) packed[1]->add(v);
        for (const Variant& v : mixed) packed[2]->add(v);
        // ID comes as Variants, while the Variant lists of the packed columns stay empty.
        rs->appendColumns({{1, 2, 3, 4}, {}, {}}, std::move(packed));
        rs->moveFirst();
        EXPECT_EQ(rs->recordCount(), 4);
        auto seen = c.act(rs);
        auto expected = c.act(whole);
        for (const char* f : {"ID", "名称", "值"})
            EXPECT_EQ(typed(*seen, QString::fromUtf8(f)), typed(*expected, QString::fromUtf8(f))) << f;
    }
    // A packed column comes without values of its own, as many rows long as
    // the others.
    auto rs = shaped();
    // Each refused call must throw and append nothing. In the first, the ID column is one row
    // short of the packed column; in the second, values are given for a column that is packed.
    const auto refused = [&](std::vector<std::vector<Variant>> cols) {
        std::vector<std::unique_ptr<kv::PackedColumn>> packed(3);
        packed[1] = std::make_unique<kv::PackedColumn>();
        for (const Variant& v : names) packed[1]->add(v);
        EXPECT_THROW(rs->appendColumns(std::move(cols), std::move(packed)), kv::Error);
    };
    refused({{1, 2, 3}, {}, {1, 2, 3}});
    refused({{1, 2, 3, 4}, {"x", "y", "z", "w"}, {1, 2, 3, 4}});
    EXPECT_EQ(rs->recordCount(), 0);
}

// A value read from the recordset is a copy: it stays what it was when the
// cursor moves on or the row is changed.
TEST(RecordsetCursor, AValueReadStaysWhatItWas) {
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("名称"), ado::adVarChar);
    rs->open();
    auto packed = std::vector<std::unique_ptr<kv::PackedColumn>>(1);
    packed[0] = std::make_unique<kv::PackedColumn>();
    packed[0]->addText(QStringLiteral("甲"));
    packed[0]->addText(QStringLiteral("乙"));
    // The only column is packed, so its Variant list is empty.
    rs->appendColumns({{}}, std::move(packed));
    rs->moveFirst();
    const Variant& first = rs->value(0);
    rs->setValue(0, Variant(QStringLiteral("丙")));
    rs->update();
    rs->moveNext();
    EXPECT_EQ(first.asText(), QStringLiteral("甲"));
    EXPECT_EQ(rs->value(0).asText(), QStringLiteral("乙"));
}

// The error number a read of the current row fails with; 0 when it reads.
long readError(const Recordset& rs) {
    try {
        rs.value(0);
        rs.value(1);
        return 0;
    } catch (const kv::Error& e) {
        return e.number();
    }
}

// A cursor that has read a row of packed columns sees every change made to
// the rows afterwards, through itself or through a clone, at its next read.
TEST(RecordsetCursor, AReadAfterAChangeSeesTheChange) {
    // A negative count skips the count check. The closed case needs that, since recordCount throws
    // on a closed recordset.
    struct Case {
        const char* what;
        std::function<void(Recordset& rs, Recordset& clone)> act;
        long error;        // of the next read of rs, or 0
        const char* name;  // what rs then reads in 名称 (when it reads)
        long count;        // rs->recordCount() afterwards
    };
    const std::vector<Case> cases = {
        {"the row edited through the clone",
         [](Recordset&, Recordset& cl) {
             cl.setValue(1, Variant(QStringLiteral("丁")));
             cl.update();
         },
         0, "丁", 3},
        {"the row deleted through the clone", [](Recordset&, Recordset& cl) { cl.deleteCurrent(); },
         kv::err::NoCurrentRecord, nullptr, 2},
        {"a row added through the clone",
         [](Recordset&, Recordset& cl) {
             cl.addNew();
             cl.setValue(0, 9);
             cl.update();
         },
         0, "甲", 4},
        {"the columns settled by the clone's filter",
         [](Recordset&, Recordset& cl) { cl.setFilter(QStringLiteral("名称 <> '乙'")); }, 0, "甲", 3},
        {"an edit begun", [](Recordset& rs, Recordset&) { rs.setValue(1, Variant(QStringLiteral("戊"))); },
         0, "戊", 3},
        {"an edit cancelled",
         [](Recordset& rs, Recordset&) {
             rs.setValue(1, Variant(QStringLiteral("戊")));
             rs.cancelUpdate();
         },
         0, "甲", 3},
        {"a new row begun", [](Recordset& rs, Recordset&) { rs.addNew(); }, 0, nullptr, 4},
        {"moved past the last row",
         [](Recordset& rs, Recordset&) {
             rs.moveLast();
             rs.value(1);
             rs.moveNext();
         },
         kv::err::NoCurrentRecord, nullptr, 3},
        {"sorted", [](Recordset& rs, Recordset&) { rs.setSort(QStringLiteral("名称 desc")); }, 0, "乙", 3},
        {"closed", [](Recordset& rs, Recordset&) { rs.close(); }, kv::err::ObjectClosed, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rs = Recordset::create();
        rs->appendField(QStringLiteral("ID"), ado::adNumeric);
        rs->appendField(QStringLiteral("名称"), ado::adVarChar);
        rs->open();
        // Both columns are packed, so the rows come only from addInt and addText: IDs 1 to 3 with
        // 甲, 乙 and 丙.
        std::vector<std::unique_ptr<kv::PackedColumn>> packed(2);
        for (auto& p : packed) p = std::make_unique<kv::PackedColumn>();
        for (int id : {1, 2, 3}) packed[0]->addInt(id);
        for (const char* n : {"甲", "乙", "丙"}) packed[1]->addText(QString::fromUtf8(n));
        rs->appendColumns({{}, {}}, std::move(packed));
        rs->moveFirst();
        auto cl = rs->clone();
        cl->moveFirst();
        EXPECT_EQ(rs->value(1).asText(), QStringLiteral("甲"));  // the row as read before the change

        c.act(*rs, *cl);
        EXPECT_EQ(readError(*rs), c.error);
        if (c.name) {
            EXPECT_EQ(rs->value(1).asText(), QString::fromUtf8(c.name));
        }
        if (c.count >= 0) {
            EXPECT_EQ(rs->recordCount(), c.count);
        }
    }
}

TEST(RecordsetBulk, ColumnsOfWrongShapeAreRefused) {
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("A"), ado::adNumeric);
    rs->appendField(QStringLiteral("B"), ado::adVarChar);
    rs->open();
    // Fewer columns than fields are refused, as are columns of different lengths. One empty column
    // per field is accepted and adds no row.
    EXPECT_THROW(rs->appendColumns({{1, 2}}), kv::Error);
    EXPECT_THROW(rs->appendColumns({{1, 2}, {"x"}}), kv::Error);
    rs->appendColumns({{}, {}});
    EXPECT_EQ(rs->recordCount(), 0);
}

}  // namespace
