// The host database as created for each host version: every table readable
// through the host's dialect, the version row, the seed's cross-table
// identities and the host functions.
#include "hostschema_fixture.h"

#include "platform/core/error.h"
#include "platform/hostdb/host_schema.h"
#include "platform/hostschema/scale.h"

namespace kv::test {
namespace {

struct VersionCase {
    const char* version;
    bool demo;
    const char* expected;  // kvSystems.版本号
};

class HostVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HostVersions, EveryTableCanBeReadAndTheVersionRowDecides) {
    const VersionCase& c = GetParam();
    auto db = openHostDatabase(QString::fromUtf8(c.version), c.demo);

    QStringList tables;
    for (const char* schema : {"main", "kvtools"}) {
        RecordsetPtr rs = db->queryNative(
            QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type IN ('table','view') "
                           "AND name NOT LIKE 'sqlite%' ORDER BY name")
                .arg(QLatin1String(schema)));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            tables << (QLatin1String(schema) == QLatin1String("main") ? QString() : QStringLiteral("kvtools."))
                          + rs->value(0).toText();
    }
    EXPECT_EQ(tables.size(), 73) << tables.join(u',').toStdString();  // 69 objects, the privilege table, the clearings' stamps, the call claims and the calls in doubt
    for (const QString& t : tables) {
        try {
            RecordsetPtr rs = db->openRecordset(QStringLiteral("select * from ") + t);
            EXPECT_GT(rs->fieldCount(), 0) << t.toStdString();
        } catch (const Error& e) {
            ADD_FAILURE() << t.toStdString() << ": " << e.description().toStdString();
        }
    }
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT 版本号 FROM kvSystems WHERE 编号 BETWEEN 100 AND 199")),
              QStringList{QString::fromUtf8(c.expected)});
}

INSTANTIATE_TEST_SUITE_P(Versions, HostVersions,
                         ::testing::Values(VersionCase{"10.20", false, "10.20.0"}, VersionCase{"10", true, "10.20.0"},
                                           VersionCase{"10.19", false, "10.19.0"},
                                           VersionCase{"10.19", true, "10.19.0"}, VersionCase{"9", false, "9.30.0"},
                                           VersionCase{"9", true, "9.30.0"}));

TEST(HostSchema, UnknownVersionIsRefused) {
    hostschema::registerAll();
    auto db = SqliteConnection::open({});
    EXPECT_THROW(hostschema::createDatabase(*db, QStringLiteral("ten"), false), Error);
}

TEST(HostSchema, InitializeHookCreatesTheSchemaAndSwitchesVersions) {
    hostschema::registerAll();
    auto db = SqliteConnection::open({});
    hostschema::initialize(*db, QStringLiteral("9"), false);
    hostschema::initialize(*db, QStringLiteral("10.19"), false);  // existing database: version only
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT 版本号, (SELECT COUNT(*) FROM 保险类别) FROM kvSystems")),
              QStringList{QStringLiteral("10.19.0|2")});
}

// Each query lists what breaks a reader when it is not empty.
TEST(HostSchema, SeedKeepsTheCrossTableIdentities) {
    auto db = openHostDatabase(QStringLiteral("10.20"), true);
    const char* checks[] = {
        // an item without the same ID in the v10 catalogue
        "SELECT ID FROM 收费细目 WHERE 末级=1 AND ID NOT IN (SELECT ID FROM 收费项目目录)",
        // an item without a current price or an alias
        "SELECT ID FROM 收费细目 WHERE 末级=1 AND ID NOT IN (SELECT 收费细目ID FROM 收费价目 WHERE 终止日期 IS NULL)",
        "SELECT ID FROM 收费细目 WHERE 末级=1 AND ID NOT IN (SELECT 收费细目ID FROM 收费别名)",
        // a drug without its drug rows, a material without its treatment rows
        "SELECT ID FROM 收费细目 WHERE 末级=1 AND 类别 IN ('5','6','7') AND ID NOT IN "
        "(SELECT d.药品ID FROM 药品目录 d JOIN 药品信息 i ON i.药名ID=d.药名ID)",
        "SELECT ID FROM 收费细目 WHERE 末级=1 AND 类别='4' AND ID NOT IN (SELECT 材料ID FROM 材料特性)",
        // v10 drug classes under the same IDs in both trees
        "SELECT ID FROM 诊疗分类目录 WHERE 类型 IN (1,2,3) AND ID NOT IN (SELECT ID FROM 药品用途分类)",
        // a class row whose parent has another category
        "SELECT c.ID FROM 收费细目 c JOIN 收费细目 p ON p.ID=c.上级ID WHERE c.类别<>p.类别",
        // accounts whose group or centre is missing (lists join them inner)
        "SELECT 病人ID FROM 保险帐户 a WHERE NOT EXISTS (SELECT 1 FROM 保险人群 g WHERE g.险类=a.险类 AND g.序号=a.在职)",
        "SELECT 病人ID FROM 保险帐户 a WHERE NOT EXISTS (SELECT 1 FROM 保险中心目录 c WHERE c.险类=a.险类 AND c.序号=a.中心)",
        // a fee line that does not resolve in the catalogue, or with a NULL extra flag
        "SELECT ID FROM 病人费用记录 WHERE 收费细目ID NOT IN (SELECT ID FROM 收费项目目录) OR 附加标志 IS NULL",
        // an insured method without application rows
        "SELECT 名称 FROM 结算方式 WHERE 性质 IN (1,3,4) AND 名称 NOT IN (SELECT 结算方式 FROM 结算方式应用 WHERE 应用场合='收费')",
        // the operator is known by the connection's user
        "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM 上机人员表 WHERE 用户名='DEMO')",
    };
    for (const char* sql : checks)
        EXPECT_EQ(rowsOf(*db, QString::fromUtf8(sql)), QStringList{}) << sql;
}

TEST(HostSchema, DiseaseLookupByClassCodeAndNameIsServedByTheIndex) {
    auto db = openHostDatabase(QStringLiteral("10.20"), false);
    const QStringList plan = rowsOf(*db, QStringLiteral("EXPLAIN QUERY PLAN SELECT ID FROM 保险病种 "
                                                        "WHERE 险类=697 AND 编码='A01' AND 名称='伤寒'"));
    ASSERT_FALSE(plan.isEmpty());
    EXPECT_TRUE(plan.join(u' ').contains(QStringLiteral("保险病种_IX_险类 (险类=? AND 编码=? AND 名称=?)")))
        << plan.join(u' ').toStdString();
}

TEST(HostFunctions, GetYearsAndSpellCodeInSql) {
    auto db = openHostDatabase();
    db->execScript(QStringLiteral("INSERT INTO 病人信息 (病人ID, 年龄) VALUES (1, '32岁'), (2, '未知'), (3, NULL);"));
    RecordsetPtr rs = db->openRecordset(QStringLiteral("select Kv_Getyears(年龄) from 病人信息 order by 病人id"));
    QStringList ages;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) ages << rendered(rs->value(0));
    EXPECT_EQ(ages, (QStringList{"32", "未知", "NULL"}));

    const struct {
        const char* text;
        const char* code;
    } spells[] = {{"急性上呼吸道感染", "JXSHXDGR"}, {"伤寒", "SH"},      {"2型糖尿病", "2XTNB"},
                  {"阿莫西林胶囊", "AMXLJN"},     {"痔疮", "ZC"},      {"K35.9阑尾炎", "K359LWY"},
                  {"硝苯地平片", "XBDPP"},        {"", ""}};
    for (const auto& s : spells)
        EXPECT_EQ(hostschema::spellCode(QString::fromUtf8(s.text)), QString::fromUtf8(s.code)) << s.text;

    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT ID FROM 保险病种 WHERE kvSpellCode(名称) LIKE '%SHXD%'")),
              QStringList{"1"});
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST(ScaleGenerator, BuildsTheRequestedSizesWithFiveLevelTrees) {
    auto db = openHostDatabase(QStringLiteral("10.20"), true);
    hostschema::ScaleOptions o;
    o.chargeItems = 600;
    o.drugs = 120;
    o.materials = 30;
    o.priceRows = 2000;
    o.catalogueItems = 500;
    o.patients = 100;
    o.stays = 10;
    o.longestStay = 300;
    const auto c = hostschema::buildLargeHospital(*db, o);
    EXPECT_EQ(c.items, 600);
    EXPECT_EQ(c.drugs, 120 + 4);  // the seed has four drugs
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM 收费价目 WHERE 收费细目ID>100000")), QStringList{"2000"});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM 保险项目 WHERE 编码 LIKE 'YB%'")), QStringList{"500"});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM 病人信息 WHERE 病人ID>100000")), QStringList{"100"});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT 主页ID, COUNT(*) FROM 住院费用记录 WHERE 病人ID=100001 GROUP BY 主页ID")),
              QStringList{"1|300"});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT COUNT(DISTINCT 病人ID) FROM 住院费用记录 WHERE 病人ID>100000")),
              QStringList{"10"});

    // Depth of the class trees (host 9 class rows, host 10 classification, drug classes).
    const struct {
        const char* table;
        const char* depth;
    } trees[] = {{"收费细目", "6"}, {"收费分类目录", "5"}, {"药品用途分类", "5"}};  // 收费细目: items below the classes
    for (const auto& [table, depth] : trees) {
        const QString sql = QStringLiteral(
            "WITH RECURSIVE t(id, d) AS (SELECT ID, 1 FROM %1 WHERE 上级ID IS NULL AND ID>=1000 "
            "UNION ALL SELECT c.ID, t.d+1 FROM %1 c JOIN t ON c.上级ID=t.id) SELECT MAX(d) FROM t")
                                .arg(QString::fromUtf8(table));
        EXPECT_EQ(rowsOf(*db, sql), QStringList{QString::fromUtf8(depth)}) << table;
    }
    // Every generated item resolves everywhere a reader looks for it.
    const char* checks[] = {
        "SELECT ID FROM 收费细目 WHERE ID>100000 AND 末级=1 AND ID NOT IN (SELECT ID FROM 收费项目目录)",
        "SELECT ID FROM 收费细目 WHERE ID>100000 AND 末级=1 AND ID NOT IN (SELECT 收费细目ID FROM 收费别名)",
        "SELECT ID FROM 收费细目 WHERE ID>100000 AND 末级=1 AND ID NOT IN "
        "(SELECT 收费细目ID FROM 收费价目 WHERE 终止日期 IS NULL)",
        "SELECT ID FROM 收费项目目录 WHERE ID>100000 AND 类别 NOT IN ('4','5','6','7') AND 分类ID NOT IN "
        "(SELECT ID FROM 收费分类目录)",
        "SELECT 药名ID FROM 药品信息 WHERE 用途分类ID NOT IN (SELECT ID FROM 诊疗分类目录)",
        "SELECT 收费细目ID FROM 住院费用记录 WHERE 收费细目ID NOT IN (SELECT ID FROM 收费项目目录)",
    };
    for (const char* sql : checks) EXPECT_EQ(rowsOf(*db, QString::fromUtf8(sql)), QStringList{}) << sql;
}

}  // namespace
}  // namespace kv::test
