// Host version, system parameters, the current operator and ages.
#include "shared/hostfacts.h"

#include "platform/settings/registry.h"
#include "shared_fixture.h"

using namespace kv;
using kv::test::SharedTest;

namespace {
using kv::test::u8;
// A null value deletes the 系统号 setting, so the case runs with no registry system at all.
void setRegistrySystem(const char* value) {
    if (value)
        registry::SaveSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共全局"), QStringLiteral("系统号"),
                              u8(value));
    else
        registry::DeleteSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共全局"),
                                QStringLiteral("系统号"));
}
}  // namespace

class HostFactsTest : public SharedTest {};

TEST_F(HostFactsTest, VersionTests) {
    struct Case {
        const char* version100;
        const char* registrySystem;  // nullptr: absent
        const char* version400;
        bool v10;
        bool v1020;
    };
    // The minor part is compared as a number: "10.3" gives 3 and is below 20, while "10.30" gives
    // 30. With registry system 400, IsVersion1020 follows system 400's version, so 10.19.0 plus
    // 10.25 gives true and 10.25 plus 9.30 gives false. IsVersion10 keeps reading system 100.
    const std::vector<Case> cases = {
        {"10.19.0", nullptr, nullptr, true, false}, {"10.20.0", nullptr, nullptr, true, true},
        {"10.3", nullptr, nullptr, true, false},    {"10.30", nullptr, nullptr, true, true},
        {"9.30", nullptr, nullptr, false, false},   {"10.19.0", "400", "10.25", true, true},
        {"10.25", "400", "9.30", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version100) + " / " + (c.registrySystem ? c.registrySystem : "-"));
        setVersion(100, u8(c.version100));
        if (c.version400) setVersion(400, u8(c.version400));
        setRegistrySystem(c.registrySystem);
        // glngSys is set to a marker so the test can show that neither check changes it.
        glngSys = 123;
        EXPECT_EQ(IsVersion10(), c.v10);
        // IsVersion10 leaves its query in gstrSQL.
        EXPECT_EQ(gstrSQL, QStringLiteral("Select 版本号 From kvSystems Where Floor(编号/100)=1"));
        EXPECT_EQ(IsVersion1020(), c.v1020);
        EXPECT_EQ(glngSys, 123);  // the system number CodeMan set stays
    }
}

TEST_F(HostFactsTest, VersionTestsRaiseOnBadData) {
    setVersion(100, QStringLiteral("10"));
    // A version without a dot, a non-numeric registry system and an unknown system each throw
    // instead of returning false.
    EXPECT_THROW(IsVersion1020(), kv::Error);  // no "."
    setRegistrySystem("abc");
    EXPECT_THROW(IsVersion1020(), kv::Error);
    setRegistrySystem("777");  // no such system
    EXPECT_THROW(IsVersion1020(), kv::Error);
}

TEST_F(HostFactsTest, GetSysParaByNameAndNumberWithDefaults) {
    db->execNative(
        QStringLiteral("Insert Into 系统参数表 (参数号, 参数名, 参数值) Values "
                       "(600, 'a''b参数', 'a''b'), (601, '空参数', NULL)"));
    struct Case {
        const char* version;
        Variant parameter;
        const char* def;
        const char* expected;
        bool readsTable;  // through the component's own query (trace "获取系统参数")
    };
    // A numeric Variant looks up by 参数号 and a text looks up by 参数名, so the text "14" matches no
    // name and falls back to "7". The stored a'b of 600 comes back as "ab". A NULL value (601) and
    // a missing number (4711) give the default. For 10.25 the same answers come without the traced
    // 获取系统参数 query.
    const std::vector<Case> cases = {
        {"10.19.0", Variant(QStringLiteral("缺省结算方式")), "", "现金", true},
        {"10.19.0", Variant(9), "7", "2", true},
        {"10.19.0", Variant(QStringLiteral("14")), "7", "7", true},  // a text looks up by name
        {"10.19.0", Variant(600), "", "ab", true},
        {"10.19.0", Variant(601), "默认", "默认", true},
        {"10.19.0", Variant(4711), "2", "2", true},
        {"10.19.0", Variant(QStringLiteral("没有")), "0", "0", true},
        {"9.30", Variant(14), "", "0", true},
        {"10.25", Variant(9), "7", "2", false},
        {"10.25", Variant(QStringLiteral("缺省结算方式")), "", "现金", false},
        {"10.25", Variant(4711), "2", "2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.parameter.debugText().toStdString());
        setVersion(100, u8(c.version));
        // The trace is emptied per case, so `traced` reflects only this call.
        comlib::traceSink().clear();
        const QString got = GetSysPara(c.parameter, 0, 0, false, u8(c.def), false);
        EXPECT_EQ(got, u8(c.expected));
        bool traced = false;
        for (const auto& e : comlib::traceSink().statements())
            if (e.title == QStringLiteral("获取系统参数")) traced = true;
        EXPECT_EQ(traced, c.readsTable);
    }
}

TEST_F(HostFactsTest, GetSysParaLeavesGlngSysAndReturnsDefaultWhenGivingUp) {
    glngSys = 400;
    EXPECT_EQ(GetSysPara(9, 0, 0, false, QStringLiteral("2"), false), QStringLiteral("2"));
    EXPECT_EQ(glngSys, 400);

    db->execNative(QStringLiteral("Alter Table 系统参数表 Rename To 系统参数表_旧"));
    // Renaming the table makes the lookup fail; answering vbCancel gives up, and the default is
    // returned.
    ui->answer(ui::vbCancel);
    EXPECT_EQ(GetSysPara(9, 0, 0, false, QStringLiteral("默认"), false), QStringLiteral("默认"));

    // Retry after the table is back.
    comlib::setErrPolicy([&](const kv::Error&) {
        db->execNative(QStringLiteral("Alter Table 系统参数表_旧 Rename To 系统参数表"));
        return 1;
    });
    EXPECT_EQ(GetSysPara(9, 0, 0, false, QStringLiteral("默认"), false), QStringLiteral("2"));
}

TEST_F(HostFactsTest, GetUserInfoLoadsTheOperatorOrClearsIt) {
    GetUserInfo();
    EXPECT_EQ(gUserInfo.ID, 1);
    EXPECT_EQ(gUserInfo.部门ID, 40);
    EXPECT_EQ(gUserInfo.编号, QStringLiteral("001"));
    EXPECT_EQ(gUserInfo.姓名, QStringLiteral("操作员"));
    EXPECT_EQ(gUserInfo.简码, QStringLiteral("CZY"));
    // The user name is compared upper-cased, so its stored case does not matter.
    EXPECT_EQ(gUserInfo.用户名.toUpper(), QStringLiteral("DEMO"));
    EXPECT_EQ(gUserInfo.部门名称, QStringLiteral("收费处"));
    EXPECT_EQ(gstrUserName, QStringLiteral("操作员"));

    // Without a default department the operator is not found: nobody is kept.
    db->execNative(QStringLiteral("Update 部门人员 Set 缺省=0"));
    GetUserInfo();
    EXPECT_EQ(gUserInfo.ID, 0);
    EXPECT_TRUE(gUserInfo.姓名.isEmpty());
    EXPECT_TRUE(gstrUserName.isEmpty());
}

TEST_F(HostFactsTest, GetAgeAndComputerName) {
    db->execNative(QStringLiteral("Insert Into 病人信息 (病人ID, 姓名, 年龄) Values (7, 'x', '32岁')"));
    EXPECT_EQ(GetAge(7), QStringLiteral("32"));
    // '32岁' yields "32", and an unknown patient yields "1".
    EXPECT_EQ(GetAge(8), QStringLiteral("1"));
    EXPECT_FALSE(GetLocalComputerName().contains(QChar(u'\0')));
}
