// What the connection supplies to statements: USER, the server clock behind
// SYSDATE, the attached kvtools schema, the All_Tab_Columns dictionary, DUAL,
// and the initializers run on every new database.
#include "connection_test_util.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <set>

using namespace kv;

namespace {

// The configured user "kvhis" comes back as "KVHIS", and the bare `user` in the Where clause must
// resolve to that same upper-cased name. So only the 'KVHIS' row, with 人员ID 7, matches; 'OTHER' is
// left out.
TEST(ConnectionFunctions, UserIsTheConfiguredUserUpperCased) {
    SqliteConnection::Options o;
    o.user = QStringLiteral("kvhis");
    auto db = SqliteConnection::open(o);
    EXPECT_EQ(db->user(), QStringLiteral("KVHIS"));
    db->execScript(QStringLiteral("CREATE TABLE 上机人员表(用户名 VARCHAR2(20), 人员ID INTEGER);"
                                  "INSERT INTO 上机人员表 VALUES ('KVHIS', 7), ('OTHER', 8);"));
    auto rs = db->openRecordset(QStringLiteral("Select U.人员ID From 上机人员表 U Where U.用户名=user"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_VARIANT(rs->value(0), Variant(7));
}

TEST(ConnectionFunctions, SysdateReadsTheServerClockOncePerStatement) {
    int reads = 0;
    SqliteConnection::Options o;
    // Each clock read bumps `reads` and returns the next whole second plus 250 ms: 10:00:01.250 on
    // the first read, 10:00:02.250 on the second, and so on. Distinct reads therefore give
    // distinct values.
    o.serverClock = [&] { return makeDateTime(2026, 3, 27, 10, 0, ++reads).addMSecs(250); };
    auto db = SqliteConnection::open(o);
    db->execScript(QStringLiteral("CREATE TABLE n(k INTEGER); INSERT INTO n VALUES (1), (2), (3);"));

    auto rs = db->openRecordset(QStringLiteral("Select k, Sysdate as Today, sysdate From n Order By k"));
    ASSERT_EQ(rs->recordCount(), 3);
    const Variant first = rs->value(1);
    EXPECT_EQ(rs->field(1).type, ado::adDate);
    // The expected value is built from `reads` after the statement has run, so it matches only if
    // the clock was read once. The 250 ms must also be dropped, because the expected value has
    // none.
    EXPECT_VARIANT(first, Variant(makeDateTime(2026, 3, 27, 10, 0, reads)));  // seconds precision
    // Every row, and both the aliased and the bare Sysdate column, must carry that one value. This
    // shows the clock is read once per statement, not per row or per column.
    for (; !rs->eof(); rs->moveNext()) {
        EXPECT_VARIANT(rs->value(1), first);
        EXPECT_VARIANT(rs->value(2), first);
    }
    // The next statement reads the clock again.
    auto again = db->openRecordset(QStringLiteral("Select Sysdate From n Where k = 1"));
    EXPECT_VARIANT(again->value(0), Variant(makeDateTime(2026, 3, 27, 10, 0, reads)));
    // The second statement's read moves the clock on by a second, so its Sysdate differs from the
    // first statement's.
    EXPECT_NE(again->value(0), first);

    // The clock can be replaced on an open connection.
    db->setServerClock([] { return makeDateTime(2030, 1, 2, 3, 4, 5); });
    EXPECT_EQ(db->serverNow(), makeDateTime(2030, 1, 2, 3, 4, 5));
    // With the new clock, sysdate - 1 is 2030-01-01 03:04:05. That is later than midnight of
    // To_Date('2030-01-01'), so all 3 rows pass.
    auto later = db->openRecordset(QStringLiteral("Select k From n Where sysdate - 1 > To_Date('2030-01-01','YYYY-MM-DD')"));
    EXPECT_EQ(later->recordCount(), 3);
}

TEST(ConnectionFunctions, KvtoolsIsAnAttachedDatabase) {
    QTemporaryDir dir;
    SqliteConnection::Options o;
    o.path = dir.filePath(QStringLiteral("host.db"));
    o.kvtoolsPath = dir.filePath(QStringLiteral("kvtools.db"));
    const QString sql = QStringLiteral(
        "select t.编号,t.名称 from kvtools.kvreports t,kvtools.kvrptputs z where   t.id=z.报表id and z.程序id=1604 "
        "and t.发布时间 is not null and t.系统 is null");
    {
        auto db = SqliteConnection::open(o);
        db->execScript(QStringLiteral(
            "CREATE TABLE kvtools.kvreports(ID INTEGER, 编号 VARCHAR2(30), 名称 VARCHAR2(60), 发布时间 DATE, 系统 INTEGER);"
            "CREATE TABLE kvtools.kvrptputs(报表ID INTEGER, 程序ID INTEGER);"
            "INSERT INTO kvtools.kvreports VALUES (1, 'KV1_INSIDE_1604', '结算单', '2026-01-01 00:00:00', NULL),"
            " (2, 'KV1_INSIDE_1605', '汇总', NULL, NULL);"
            "INSERT INTO kvtools.kvrptputs VALUES (1, 1604), (2, 1604);"));
        // Both reports are linked to program 1604, but only report 1 has a 发布时间 and a null 系统, so
        // the count is 1.
        EXPECT_EQ(db->openRecordset(sql)->recordCount(), 1);
    }
    // Kept in its own file, attached again on the next open.
    auto db = SqliteConnection::open(o);
    auto rs = db->openRecordset(sql);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_VARIANT(rs->value(0), Variant("KV1_INSIDE_1604"));
    EXPECT_TRUE(QFile::exists(o.kvtoolsPath));
    // A fresh in-memory connection has an empty kvtools.
    auto mem = hostdbtest::memoryDb();
    // A connection opened without that file has no kvreports table, so the same query fails.
    EXPECT_FALSE(hostdbtest::errorOf([&] { mem->openRecordset(sql); }).isEmpty());
}

TEST(ConnectionFunctions, AllTabColumnsListsColumnsAsOracleKeepsThem) {
    auto db = hostdbtest::memoryDb();
    db->execScript(QStringLiteral(
        "CREATE TABLE 病人信息(病人ID INTEGER NOT NULL, 姓名 VARCHAR2(20), 性别 VARCHAR2(4), 住院号 NUMBER(18), "
        "民族 VARCHAR2(20), 出生日期 DATE, 工作单位 VARCHAR2(100), 婚姻状况 VARCHAR2(4), 医保号 VARCHAR2(30), Id INTEGER);"
        "CREATE TABLE kvtools.kvreports(ID INTEGER, 名称 VARCHAR2(60));"));

    auto cols = db->queryNative(QStringLiteral(
        "SELECT OWNER, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NULLABLE FROM All_Tab_Columns "
        "WHERE TABLE_NAME = '病人信息' ORDER BY COLUMN_ID"));
    // All ten declared columns are listed. 病人ID, declared INTEGER NOT NULL, is reported as NUMBER
    // with NULLABLE 'N' and owner KVHIS.
    ASSERT_EQ(cols->recordCount(), 10);
    EXPECT_VARIANT(cols->value(0), Variant("KVHIS"));
    EXPECT_VARIANT(cols->value(1), Variant("病人ID"));
    EXPECT_VARIANT(cols->value(2), Variant("NUMBER"));
    EXPECT_VARIANT(cols->value(4), Variant("N"));
    cols->move(1);
    EXPECT_VARIANT(cols->value(2), Variant("VARCHAR2"));
    // 姓名 VARCHAR2(20) reports its declared length 20, and 'Y' because it has no NOT NULL.
    EXPECT_VARIANT(cols->value(3), Variant(20));
    EXPECT_VARIANT(cols->value(4), Variant("Y"));
    cols->moveLast();
    EXPECT_VARIANT(cols->value(1), Variant("ID"));  // unquoted names are upper case
    // The two columns of kvtools.kvreports are listed under the owner KVTOOLS.
    auto tools = db->queryNative(QStringLiteral("SELECT count(*) FROM All_Tab_Columns WHERE OWNER = 'KVTOOLS'"));
    EXPECT_VARIANT(tools->value(0), Variant(2));

    // The statement of the patient-field chooser.
    auto rs = db->openRecordset(QStringLiteral(
        "Select * From ( Select Distinct Column_Name ,1 State From All_Tab_Columns Where Table_Name='病人信息' And Not "
        "(Column_Name Like '%ID%') And Column_Name Not In ('出生日期','工作单位','婚姻状况') And Column_Name In ('住院号','民族') "
        "Union  Select Distinct Column_Name ,0 State From All_Tab_Columns Where Table_Name='病人信息' And Not "
        "(Column_Name Like '%ID%') And Column_Name Not In ('出生日期','工作单位','婚姻状况','住院号','民族')) "
        "Order by State desc,Column_Name"));
    // The first branch keeps 住院号 and 民族 with state 1. The second branch excludes those and the
    // three listed names, and Like '%ID%' removes 病人ID and ID, leaving 姓名, 性别 and 医保号 with state
    // 0. The rows are compared as a set, so their order does not matter.
    std::set<std::pair<QString, long long>> got;
    for (; !rs->eof(); rs->moveNext()) got.insert({rs->value(0).asText(), rs->value(1).asInt()});
    const std::set<std::pair<QString, long long>> expected = {
        {QStringLiteral("住院号"), 1}, {QStringLiteral("民族"), 1}, {QStringLiteral("姓名"), 0},
        {QStringLiteral("性别"), 0}, {QStringLiteral("医保号"), 0}};
    EXPECT_EQ(got, expected);
}

TEST(ConnectionFunctions, DualHasOneRow) {
    auto db = hostdbtest::memoryDb();
    auto rs = db->queryNative(QStringLiteral("SELECT DUMMY FROM dual"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_VARIANT(rs->value(0), Variant("X"));
}

// Shared across test runs in the process; it counts every call of the registered initializer.
std::atomic<int> initializerRuns{0};

TEST(ConnectionFunctions, InitializersRunOnEveryNewDatabase) {
    // The function-local static runs the registration only the first time this body runs. A
    // repeated run in the same process therefore adds no second initializer.
    static const bool installed = [] {
        SqliteConnection::addInitializer([](SqliteConnection& c) {
            ++initializerRuns;
            c.execNative(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kv_init_probe(x)"));
        });
        return true;
    }();
    (void)installed;
    // Counting from `before` keeps the check right even when earlier connections have already run
    // the initializer.
    const int before = initializerRuns;
    auto a = hostdbtest::memoryDb();
    auto b = hostdbtest::memoryDb();
    EXPECT_EQ(initializerRuns - before, 2);
    // The query succeeds only if the initializer created the temp table on connection a, and the
    // table is empty.
    EXPECT_VARIANT(a->queryNative(QStringLiteral("SELECT count(*) FROM kv_init_probe"))->value(0), Variant(0));
}

}  // namespace
