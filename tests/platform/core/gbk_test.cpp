#include "platform/core/gbk.h"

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

}  // namespace
