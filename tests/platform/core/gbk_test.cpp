#include "platform/core/gbk.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(Gbk, LengthsCountTwoBytesPerChineseCharacter) {
    EXPECT_EQ(kv::gbkLength(u("")), 0);
    EXPECT_EQ(kv::gbkLength(u("abc")), 3);
    EXPECT_EQ(kv::gbkLength(u("医保结算记录")), 12);  // six Chinese characters
    EXPECT_EQ(kv::gbkLength(u("a医b")), 4);
    EXPECT_EQ(kv::gbkLength(u("（）")), 4);           // full-width punctuation
    EXPECT_EQ(kv::toGbk(u("医")).size(), 2);
}

TEST(Gbk, RoundTripsAndReplacesWhatGbkLacks) {
    const QString text = u("张三(岚屿市机械厂)|1;2");
    EXPECT_EQ(kv::fromGbk(kv::toGbk(text)), text);
    EXPECT_EQ(kv::toGbk(u("a😀b")), QByteArray("a?b"));
}

// A whole text converts as its characters do one by one: a character GBK
// lacks becomes "?" wherever it stands, and what follows it is kept.
TEST(Gbk, WholeTextsConvertAsTheirCharactersDo) {
    const QString lone = QString(QChar(0xD800)) + u("x") + QChar(0xDC00);
    for (const QString& text : {u("医保|a;1|（张三）"), u("😀医"), u("医😀"), u("a€b"), u("Ωé中\u00a0"),
                                u("ab\u20ac\u0080\u00ff"), QString(QChar(0)) + u("医") + QChar(0), lone,
                                u("𠀀𠀁医保") + QString(500, QChar(0x4E2D))}) {
        QByteArray oneByOne;
        for (char32_t cp : text.toUcs4()) oneByOne += kv::toGbk(QString::fromUcs4(&cp, 1));
        EXPECT_EQ(kv::toGbk(text), oneByOne) << text.toStdString();
        if (text == lone) continue;  // a lone low surrogate counts no byte
        for (int pass = 0; pass < 2; ++pass)  // widths looked up, then remembered
            EXPECT_EQ(kv::gbkLength(text), oneByOne.size()) << text.toStdString();
    }
    EXPECT_EQ(kv::toGbk(u("医😀保")), kv::toGbk(u("医")) + "?" + kv::toGbk(u("保")));
    EXPECT_EQ(kv::toGbk(lone), QByteArray("?x?"));
}

TEST(Gbk, CutsNeverSplitACharacter) {
    QString thirty;
    for (int i = 0; i < 30; ++i) thirty += QChar(0x4E00 + i);
    EXPECT_EQ(kv::gbkLeft(thirty, 40), thirty.left(20));
    EXPECT_EQ(kv::gbkLeft(u("a医b"), 2), u("a"));   // half of 医 is dropped
    EXPECT_EQ(kv::gbkLeft(u("a医b"), 3), u("a医"));
    EXPECT_EQ(kv::gbkLeft(u("abc"), 0), QString());
    EXPECT_EQ(kv::gbkMid(u("abc"), 2, 1), u("b"));
    EXPECT_EQ(kv::gbkMid(u("abc"), 0, 1), QString());
    EXPECT_EQ(kv::gbkMid(u("abc"), 1, -1), QString());
    EXPECT_EQ(kv::gbkMid(u("医保a"), 3, 3), u("保a"));
    EXPECT_EQ(kv::gbkMid(u("医保a"), 2, 3), u("保"));  // starts inside 医
}

TEST(Gbk, DecodingDropsBrokenBytes) {
    QByteArray b = kv::toGbk(u("医保"));
    b.chop(1);
    EXPECT_EQ(kv::fromGbk(b), u("医"));
}

// The marked reading shows each byte that starts no GBK character as U+FFFD
// and keeps what follows it, a separator included.
TEST(Gbk, MarkedDecodingShowsBytesThatAreNoGbk) {
    const QString bad(QChar::ReplacementCharacter);
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {kv::toGbk(u("张三|a")), u("张三|a")},
        {QByteArray::fromHex("FFFE7C61"), bad + bad + u("|a")},           // FF, then FE without a GBK pair
        {QByteArray::fromHex("E4B8807C"), u("涓") + bad + u("|")},        // UTF-8 "一"
        {QByteArray::fromHex("80") + kv::toGbk(u("张三")), bad + u("张三")},
        {QByteArray::fromHex("FE") + "|x", bad + u("|x")},                // a lead byte GBK pairs with no separator
        {kv::toGbk(u("医保")).chopped(1), u("医")},                        // cut by the end: dropped
        {QByteArray::fromHex("D500"), bad + QChar(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::fromGbkMarked(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

}  // namespace
