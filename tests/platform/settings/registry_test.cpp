/*
 * Checks the settings store against a temporary store. Saved values come back, and a missing value
 * yields the default passed in. A deleted value falls back to that default again, and texts with
 * separators, quotes and brackets keep every character.
 */
#include "platform/settings/registry.h"
#include "support/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv::registry;

TEST(Registry, ValuesRoundTripWithDefaults) {
    kv::test::TempSettings store;
    EXPECT_EQ(GetSetting("KAVLOR", "公共全局", "系统号", "100"), QStringLiteral("100"));
    SaveSetting("KAVLOR", "公共全局", "系统号", "400");
    EXPECT_EQ(GetSetting("KAVLOR", "公共全局", "系统号", "100"), QStringLiteral("400"));
    SaveSetting("KAVLOR", "公共模块\\操作", "输入匹配", "1");
    EXPECT_EQ(GetSetting("KAVLOR", "公共模块\\操作", "输入匹配", "0"), QStringLiteral("1"));
    // A backslash nests the section: its parent holds no such value.
    EXPECT_EQ(GetSetting("KAVLOR", "公共模块", "输入匹配", "0"), QStringLiteral("0"));
    // Only the one key saved in this nested section is listed, so the list holds exactly that
    // name.
    EXPECT_EQ(GetAllSettings("KAVLOR", "公共模块\\操作"), QStringList{QStringLiteral("输入匹配")});
    DeleteSetting("KAVLOR", "公共模块\\操作", "输入匹配");
    EXPECT_EQ(GetSetting("KAVLOR", "公共模块\\操作", "输入匹配", "0"), QStringLiteral("0"));
    EXPECT_TRUE(QFile::exists(store.path()));
}

TEST(Registry, TextsKeepTheirCharacters) {
    kv::test::TempSettings store;
    const QString odd = QStringLiteral("a=b;c\\d \"e\" [f] 医保");
    SaveSetting("KAVLOR", "注册信息", "GSTRSYSNAME", odd);
    EXPECT_EQ(GetSetting("KAVLOR", "注册信息", "GSTRSYSNAME"), odd);
}
