// Text, in-memory recordset and input-method helpers.
#include "shared/texthelpers.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "support/test_support.h"

using namespace kv;

using kv::test::u8;

// NVL gives the default only for a null value, and it strips single quotes from whatever it
// returns: "x'yz" gives "xyz", and a null with default "a'b" gives "ab".
TEST(TextHelpers, NVL) {
    struct Case {
        Variant value;
        Variant def;
        const char* expected;
    };
    // An empty string is not null, so {"", "d"} keeps ""; a number comes back as text, 12 as "12".
    const std::vector<Case> cases = {
        {Variant::null(), Variant("0"), "0"},    {Variant::null(), Variant(), ""},
        {Variant("x'yz"), Variant(""), "xyz"},   {Variant(12), Variant(""), "12"},
        {Variant::null(), Variant("a'b"), "ab"}, {Variant(""), Variant("d"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.debugText().toStdString());
        EXPECT_EQ(NVL(c.value, c.def), u8(c.expected));
    }
    // A null value with a null default throws kv::Error.
    EXPECT_THROW(NVL(Variant::null(), Variant::null()), kv::Error);
}

TEST(TextHelpers, TruncZero) {
    // TruncZero cuts at the first NUL and then trims spaces: "  1\0abc" gives "1", and a leading
    // NUL leaves nothing.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString::fromUtf16(u"  1\0abc", 7), QStringLiteral("1")},
        {QStringLiteral("  text  "), QStringLiteral("text")},
        {QString(QChar(u'\0')) + QStringLiteral("x"), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TruncZero(in), out);
}

TEST(TextHelpers, TruncByteAndMidByte) {
    const QString thirty = QString(30, QChar(0x4E2D));  // 30 Chinese characters
    // Each Chinese character counts as two bytes here, so a 40-byte limit keeps 20 of the 30.
    EXPECT_EQ(TruncByte(thirty, 40), QString(20, QChar(0x4E2D)));
    EXPECT_EQ(TruncByte(Variant::null(), 40), QString());
    // A character that would straddle the limit is dropped whole: "ab" takes 2 bytes and 中 would
    // need bytes 3 and 4.
    EXPECT_EQ(TruncByte(QStringLiteral("ab中c"), 3), QStringLiteral("ab"));  // half a character dropped
    // An embedded NUL is removed and the text after it is kept, unlike TruncZero.
    EXPECT_EQ(TruncByte(QString::fromUtf16(u"a\0b", 3), 10), QStringLiteral("ab"));
    // A value that is not text is turned to text before cutting: 12345 at 3 bytes gives "123".
    EXPECT_EQ(TruncByte(12345, 3), QStringLiteral("123"));

    struct Mid {
        const char* text;
        int start;
        int length;
        const char* expected;
    };
    // The start is a 1-based byte position: ("abc",2,1) gives "b", and "中文字" from byte 3 for 2
    // bytes gives "文"; a start of 0, a negative length or a start past the end gives "".
    const std::vector<Mid> mids = {
        {"abc", 2, 1, "b"},   {"abc", 0, 1, ""},      {"abc", 1, -1, ""},
        {"abc", 2, 10, "bc"}, {"中文字", 3, 2, "文"}, {"abc", 5, 1, ""},
    };
    for (const auto& m : mids) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(MidByte(u8(m.text), m.start, m.length), u8(m.expected));
    }
}

TEST(TextHelpers, RecordInitAndAdd) {
    RecordsetPtr rs;
    // Each field is name,type,size, with fields split by '|'; a size of 0 takes a per-type size
    // (18 for type 5, 10 for 200, 20 for 3), while 标题 keeps its 100.
    Record_Init(rs, QStringLiteral("ID,5,0|名称,200,0|标题,201,100|其他,3,0"));
    ASSERT_TRUE(rs->isOpen());
    EXPECT_EQ(rs->recordCount(), 0);
    struct F {
        const char* name;
        int type;
        int size;
    };
    const std::vector<F> fields = {{"ID", ado::adDouble, 18},
                                   {"名称", ado::adVarChar, 10},
                                   {"标题", ado::adLongVarChar, 100},
                                   {"其他", ado::adInteger, 20}};
    ASSERT_EQ(rs->fieldCount(), int(fields.size()));
    for (int i = 0; i < rs->fieldCount(); ++i) {
        EXPECT_EQ(rs->field(i).name, u8(fields[i].name));
        EXPECT_EQ(rs->field(i).type, fields[i].type);
        EXPECT_EQ(rs->field(i).definedSize, fields[i].size);
        // Every field made this way accepts nulls.
        EXPECT_TRUE(rs->field(i).attributes & ado::adFldIsNullable);
    }

    RecordsetPtr tree;
    Record_Init(tree, QStringLiteral("上级ID,5,18|ID,5,18|标题,201,100|权限,201,100"));
    // Record_Add pairs the '|'-separated names with the values by position.
    Record_Add(tree, QStringLiteral("上级ID|ID|标题"), QStringLiteral("0|1|基础数据"));
    // "null" and "NULL" both store a null, and a value beyond the named fields, "extra", is
    // ignored.
    Record_Add(tree, QStringLiteral("上级ID|ID|标题|权限"), QStringLiteral("null|2|x|NULL|extra"));
    ASSERT_EQ(tree->recordCount(), 2);
    tree->moveFirst();
    EXPECT_EQ(tree->value(QStringLiteral("ID")).toDouble(), 1.0);
    EXPECT_EQ(tree->value(QStringLiteral("标题")).toText(), QStringLiteral("基础数据"));
    tree->moveNext();
    EXPECT_TRUE(tree->value(QStringLiteral("上级ID")).isNull());
    EXPECT_TRUE(tree->value(QStringLiteral("权限")).isNull());

    // A field without a size or with a non-numeric type throws, and so do too few values or an
    // unknown field name; the count staying at 2 shows that neither failed add left a row.
    EXPECT_THROW(Record_Init(rs, QStringLiteral("ID,5")), kv::Error);
    EXPECT_THROW(Record_Init(rs, QStringLiteral("ID,x,0")), kv::Error);
    EXPECT_THROW(Record_Add(tree, QStringLiteral("ID|标题"), QStringLiteral("3")), kv::Error);
    EXPECT_THROW(Record_Add(tree, QStringLiteral("ID|没有"), QStringLiteral("3|4")), kv::Error);
    EXPECT_EQ(tree->recordCount(), 2);
}

TEST(TextHelpers, InputMethodsOfAMachineWithoutThem) {
    QStringList list{QStringLiteral("old")};
    // Without input methods the list is replaced, not appended to, by 25 empty names; activating
    // index 25 or -1 returns without throwing.
    GetImeList(list);
    ASSERT_EQ(list.size(), 25);
    for (const QString& s : list) EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(OpenImeByName(QStringLiteral("搜狗")));
    ActivateIme(25);
    ActivateIme(-1);
}
