// Oracle-dialect statements run on a bare SQLite handle through the
// translator and the registered functions.  One case = a small fixture, the
// statement (optionally followed by a check query) and the rows Oracle
// returns.  Rows are written "a|b" one per line, NULL as "NULL".
#include "platform/core/error.h"
#include "platform/hostdb/oracle_translator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <vector>

namespace {

using kv::oracle::FunctionHost;
using kv::oracle::StatementKind;
using kv::oracle::translate;

// Gives the registered functions constant answers for the clock and the user, so cases that use
// SYSDATE or USER have rows that never change from one run to the next.
class FixedHost : public FunctionHost {
public:
    // The text uses the same "yyyy-mm-dd hh:mi:ss" layout that the fixtures store in DATE columns.
    // That is why "sysdate as a column" can expect it back verbatim, and why "sysdate-2" lands on
    // noon two days earlier. Row 1 (11:59:59 that day) drops out, while rows 2 and 3 stay.
    QString sysdateText() override { return QStringLiteral("2026-03-10 12:00:00"); }
    // Returned in lower case, while the USER case stores 'KVUSER' and still expects its row to
    // match. So whatever reaches the comparison must equal the upper-case stored value.
    QString userName() override { return QStringLiteral("kvuser"); }
};

// Wraps one raw in-memory SQLite handle with the dialect functions registered on it. Each case
// builds its own, so tables created by one fixture never reach another case.
class OracleDb {
public:
    OracleDb()
    {
        sqlite3_open(":memory:", &db_);
        // host_ is a member of this object, so it exists for as long as db_ and every statement
        // run through it.
        kv::oracle::registerFunctions(db_, &host_);
        // Gives the handle a second in-memory database named kvtools, so names qualified as
        // kvtools.x in fixtures and statements have a schema to live in.
        native("ATTACH ':memory:' AS kvtools");
    }
    // run() finalizes every statement it prepares before it returns or throws, so no prepared
    // statement is left open on the handle when it is closed here.
    ~OracleDb() { sqlite3_close(db_); }

    // Runs a fixture script untranslated, with as many statements as it holds. A failure becomes a
    // kv::Error prefixed "fixture: ", which tells a broken fixture apart from a failing translated
    // statement.
    void native(const QString& sql)
    {
        char* msg = nullptr;
        // With a null callback, sqlite3_exec runs the statements in turn, stops at the first
        // failing one, and hands back an error text it allocated.
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The text may be null even on failure, hence the check before it is copied into a
            // std::string.
            const std::string m = msg ? msg : "";
            // The copy in m is made first because the buffer belongs to SQLite and is released
            // here.
            sqlite3_free(msg);
            throw kv::Error(QString::fromStdString("fixture: " + m));
        }
    }

    // Translates and runs; binds are texts ("NULL" = NULL).  Returns the rows.
    QString run(const QString& oracle, const QStringList& binds = {})
    {
        // The case's statement is translated once; the result carries the SQLite text, the
        // statement kind and the number of ? markers.
        const kv::oracle::Translated t = translate(oracle);
        // Transaction statements are not sent to SQLite; they yield no rows. The handle stays in
        // autocommit, so "bare commit is accepted" shows through its check query that all four
        // rows are still there.
        if (t.kind == StatementKind::Commit || t.kind == StatementKind::Rollback) return QString();
        // Checks the case table itself: the markers the translator counted must equal the binds
        // listed. The scalar-subquery case uses its parameter twice and so lists "2" twice. On a
        // mismatch the translated SQL is printed.
        EXPECT_EQ(t.markerCount, binds.size()) << t.sql;
        sqlite3_stmt* st = nullptr;
        // A length of -1 makes SQLite read up to the terminating NUL; only the first statement is
        // compiled. The thrown error quotes the translated SQL, since that is what SQLite
        // rejected.
        if (sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw kv::Error(QString::fromUtf8(sqlite3_errmsg(db_)) + QStringLiteral(" in: ")
                            + QString::fromStdString(t.sql));
        // SQLite parameters count from 1, so bind i goes to parameter i+1. SQLITE_TRANSIENT makes
        // SQLite copy the bytes, which matters because the QByteArray from toUtf8() dies at the
        // end of the statement.
        for (int i = 0; i < binds.size(); ++i) {
            // The text NULL binds a real NULL. The LIKE case needs this: '%' || NULL || '%' must
            // still match every non-NULL code (rows 1, 2 and 4, not row 3).
            if (binds[i] == QLatin1String("NULL")) sqlite3_bind_null(st, i + 1);
            else sqlite3_bind_text(st, i + 1, binds[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        // Rows are collected as text, so expected values compare as strings. For example 2 and 2.0
        // differ, which the division test relies on.
        QStringList rows;
        int rc;
        // rc is kept after the loop to tell a normal end (SQLITE_DONE) from an error raised while
        // stepping.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList fields;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // NULL is written as the word NULL, so the expected text cannot tell a NULL from a
                // stored string "NULL"; no fixture stores that string.
                if (sqlite3_column_type(st, c) == SQLITE_NULL) fields << QStringLiteral("NULL");
                else fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            // A row's fields are joined with '|', giving lines such as "1|西药".
            rows << fields.join(QLatin1Char('|'));
        }
        // The message is taken while the statement still exists. Finalizing before the throw
        // leaves nothing open on the handle.
        const QString err = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(st);
        // Errors that SQLite reports during stepping surface here as kv::Error.
        if (rc != SQLITE_DONE) throw kv::Error(err);
        // One line per row; a query with no rows gives the empty string, which the "HAVING on an
        // exact sum" case expects.
        return rows.join(QLatin1Char('\n'));
    }

private:
    // Declared before db_, and the destructor body closes db_ before any member is destroyed. The
    // functions registered with &host_ therefore never see a dead host.
    FixedHost host_;
    sqlite3* db_ = nullptr;
};

// One table-driven case. It builds a fresh database, runs the fixture natively, then runs the
// translated statement with its binds, and compares the rows as text.
struct Case {
    const char* name;
    const char* fixture;    // native SQLite script
    const char* statement;  // Oracle dialect
    // When set, its rows replace the statement's rows as the compared result. INSERT, UPDATE,
    // DELETE and bare commit are judged this way.
    const char* check;      // Oracle query run after the statement, or nullptr
    // Lines joined with '\n', fields with '|', NULL as the word NULL; an empty string means no
    // rows.
    const char* expected;
    // Texts bound in marker order, "NULL" for a real NULL. The default lets most cases leave the
    // field out.
    std::vector<const char*> binds = {};
};

// --- fixtures -------------------------------------------------------------------

const char* kJoinFixture = R"(
CREATE TABLE 保险在职 (险类 INTEGER, 序号 INTEGER, 名称 TEXT);
INSERT INTO 保险在职 VALUES (697,1,'在职'),(697,2,'退休'),(697,3,'离休'),(698,1,'外地');
CREATE TABLE 保险年龄段 (险类 INTEGER, 在职 INTEGER, 中心 INTEGER, 年龄段 TEXT);
INSERT INTO 保险年龄段 VALUES (697,1,0,'B'),(697,1,0,'A'),(697,2,1,'C');
CREATE TABLE 收费细目 (ID INTEGER, 编码 TEXT, 名称 TEXT);
INSERT INTO 收费细目 VALUES (1,'X01','青霉素'),(2,'X02','阿莫西林'),(3,'X03','纱布');
CREATE TABLE 保险支付项目 (收费细目ID INTEGER, 险类 INTEGER, 大类ID INTEGER);
INSERT INTO 保险支付项目 VALUES (1,697,10),(2,698,10),(3,697,99);
CREATE TABLE 保险支付大类 (ID INTEGER, 名称 TEXT);
INSERT INTO 保险支付大类 VALUES (10,'西药');
CREATE TABLE 结算方式 (名称 TEXT, 性质 INTEGER);
INSERT INTO 结算方式 VALUES ('现金',1),('医保',3),('结帐专用',2),('支票',5);
CREATE TABLE 结算方式应用 (结算方式 TEXT, 应用场合 TEXT, 缺省标志 INTEGER);
INSERT INTO 结算方式应用 VALUES ('现金','收费',1),('结帐专用','结帐',0);
CREATE TABLE 费用 (结帐ID INTEGER, 档次 INTEGER);
INSERT INTO 费用 VALUES (1003,1),(1003,2),(1004,1);
CREATE TABLE 费用档 (档次 INTEGER, 险类 INTEGER, 中心 INTEGER);
INSERT INTO 费用档 VALUES (1,697,0);
CREATE TABLE 保险类别 (险类 INTEGER, 中心 INTEGER);
INSERT INTO 保险类别 VALUES (697,0);
CREATE TABLE 病人信息 (病人ID INTEGER, 姓名 TEXT);
INSERT INTO 病人信息 VALUES (1,'张三'),(2,'李四');
CREATE TABLE 保险帐户 (病人ID INTEGER, 险类 INTEGER, 卡号 TEXT);
INSERT INTO 保险帐户 VALUES (1,697,'K1'),(2,698,'K2');
)";

// The roots are 1 and 9 (上级ID NULL). Rows are inserted children first, so "hierarchy in pre-order"
// only passes if the walk itself puts every parent directly before its subtree.
const char* kTreeFixture = R"(
CREATE TABLE 分类 (ID INTEGER, 上级ID INTEGER, 名称 TEXT, 末级 INTEGER);
INSERT INTO 分类 VALUES (3,4,'B1',1),(5,20,'A1',1),(4,1,'B',0),(20,1,'A',0),(1,NULL,'R',0),(9,NULL,'S',1);
CREATE TABLE 项目 (名称 TEXT, 分类ID INTEGER);
INSERT INTO 项目 VALUES ('甲',3),('乙',5),('丙',20),('丁',9);
)";

// A walk from 3 with prior ID=上级ID reaches 5 and 1 (both have 上级ID 3). From 1 it reaches 2 (上级ID
// 1), and from 2 it reaches 1 again (上级ID 2). That loop must be reported as ORA-01436.
const char* kCycleFixture = R"(
CREATE TABLE 环 (ID INTEGER, 上级ID INTEGER);
INSERT INTO 环 VALUES (3,NULL),(1,2),(2,1),(5,3),(1,3);
)";

// Each column holds a NULL somewhere (row 3 編码-free rows aside: row 3 has no 编码, row 4 no 名称, 金额
// or 日期, row 1 no 数). Row 4 gives 数 as the text '1', which the INTEGER column's affinity stores as
// the integer 1. That is why DECODE maps it to '一'.
const char* kValueFixture = R"(
CREATE TABLE 值 (ID INTEGER, 编码 TEXT, 名称 TEXT, 金额 REAL, 日期 DATE, 数 INTEGER);
INSERT INTO 值 VALUES (1,'abc','甲',0.1,'2026-03-08 11:59:59',NULL),
                      (2,'ABC','乙',0.2,'2026-03-08 12:00:00',1),
                      (3,NULL,'丙',-0.3,'2026-03-09 08:00:00',2),
                      (4,'X1',NULL,NULL,NULL,'1');
)";

// Patient 53 has three records of types 1, 2 and 11, with dates out of insertion order; patient 54
// has one. The ROWNUM cases count over these.
const char* kDiagFixture = R"(
CREATE TABLE 病人诊断记录 (病人ID INTEGER, 诊断类型 INTEGER, 诊断描述 TEXT, 记录日期 DATE);
INSERT INTO 病人诊断记录 VALUES (53,1,'旧','2025-01-01 00:00:00'),(53,2,'新','2026-01-01 00:00:00'),
                                 (53,11,'中','2025-06-01 00:00:00'),(54,1,'别人','2026-02-01 00:00:00');
)";

// The table is built on the first call and kept in a function-local static; every later call
// returns the same vector.
const std::vector<Case>& cases()
{
    // Some expected values are worth tracing. In "exact decimal sums", 0.1+0.2-0.3 over rows 1 to
    // 3 must print 0.0, where binary doubles would leave about 5.6e-17. In TO_CHAR, '999990.00'
    // has 9 characters plus one for the sign, so 5.5 prints as ten characters, "      5.50". An
    // overflow fills that same width with '#', ten for '999990.00' and thirteen for
    // 'FM999999999990'.
    static const std::vector<Case> all = {
        // (+) outer joins
        {"outer join on a constant keeps groups without a band, last",
         kJoinFixture,
         "Select B.名称,A.年龄段 From 保险年龄段 A,保险在职 B Where A.险类(+)=B.险类 and A.在职(+)=B.序号 "
         "and A.中心(+)=0 and B.险类=697 Order by A.在职,A.年龄段,B.序号",
         nullptr, "在职|A\n在职|B\n退休|NULL\n离休|NULL"},
        {"chained outer join, tables listed before the ones they hang on",
         kJoinFixture,
         "select A.ID,B.大类ID,C.名称 from 保险支付大类 C,保险支付项目 B,收费细目 A "
         "where A.ID=B.收费细目ID(+) and B.大类ID=c.id(+)  and B.险类(+)= 697 order by A.ID",
         nullptr, "1|10|西药\n2|NULL|NULL\n3|99|NULL"},
        {"marker on the left operand",
         kJoinFixture,
         "select t.ID,z.名称 from 收费细目 t,保险支付大类 z where z.id(+)=t.id+9 order by t.ID",
         nullptr, "1|西药\n2|NULL\n3|NULL"},
        {"OR filter on the outer table applies after the join",
         kJoinFixture,
         "Select B.名称,A.缺省标志 From 结算方式应用 A,结算方式 B Where ((A.应用场合='收费' And B.性质<>3 And "
         "B.性质<>4) OR (B.性质=3 OR B.性质=4))  And B.名称=A.结算方式(+) And B.性质<>5 Order by B.名称",
         nullptr, "现金|1\n医保|NULL"},
        {"outer table with unmarked predicates gives the inner join (glued 1003and)",
         kJoinFixture,
         "select A.档次,D.险类 from 费用 A,费用档 D,保险类别 C where D.险类=C.险类 and D.中心=C.中心 "
         "And A.结帐ID=1003and A.档次=D.档次(+) order by A.档次",
         nullptr, "1|697"},
        {"finder with the code box filled: unmarked join predicate makes C inner", kJoinFixture,
         "select distinct A.ID from 收费细目 A,保险支付项目 C where A.ID=C.收费细目ID and C.险类(+)=697 order by A.ID",
         nullptr, "1\n3"},
        {"finder with the code box empty: C outer, the constant only in ON", kJoinFixture,
         "select distinct A.ID from 收费细目 A,保险支付项目 C where A.ID=C.收费细目ID(+) and C.险类(+)=697 order by A.ID",
         nullptr, "1\n2\n3"},
        {"outer-joined inline view",
         kJoinFixture,
         "select a.病人ID,b.卡号 from 病人信息 a,(select * from 保险帐户 where  险类 =697) b "
         "where a.病人id=b.病人id(+) order by a.病人ID",
         nullptr, "1|K1\n2|NULL"},
        {"two marked predicates on one inline view",
         kJoinFixture,
         "select o.编码,z.名称 from 收费细目 o,(select '青霉素' 名称,'X01' 编码 from 收费细目 where ID=1) z "
         "where o.编码=z.编码(+) and o.名称=z.名称(+) order by o.编码",
         nullptr, "X01|青霉素\nX02|NULL\nX03|NULL"},

        // START WITH … CONNECT BY
        {"hierarchy in pre-order", kTreeFixture,
         "Select ID,上级ID From 分类 Start With 上级ID is NULL Connect by Prior ID=上级ID", nullptr,
         "1|NULL\n20|1\n5|20\n4|1\n3|4\n9|NULL"},
        {"WHERE filters after the walk and keeps descendants", kTreeFixture,
         " select id,名称 from 分类  where 末级 = 1 and 名称 <> 'S' start with 上级ID is null  connect by prior id=上级ID ",
         nullptr, "5|A1\n3|B1"},
        {"START WITH ID=n includes the root", kTreeFixture,
         "select ID from 分类 start with ID=20 connect by prior ID=上级ID", nullptr, "20\n5"},
        {"START WITH 上级ID=n starts at the children", kTreeFixture,
         "select ID from 分类 start with 上级ID=1 connect by 上级ID = prior ID", nullptr, "20\n5\n4\n3"},
        {"hierarchy inside IN, glued 20Connect", kTreeFixture,
         "select 名称 from 项目 where 分类ID IN (Select ID From 分类 Start With ID=20Connect By Prior ID=上级ID) "
         "order by 名称",
         nullptr, "丙\n乙"},
        {"hierarchy as an inline view", kTreeFixture,
         "select z.名称 from 项目 z,(select ID from 分类 start with ID=1 connect by prior id=上级ID) C "
         "where z.分类ID=C.ID order by z.名称",
         nullptr, "丙\n甲\n乙"},
        {"hierarchy over a view", "CREATE TABLE t (ID INTEGER, 上级ID INTEGER); INSERT INTO t VALUES (2,1),(1,NULL);"
         "CREATE VIEW 收费分类目录 AS SELECT * FROM t;",
         "select ID from 收费分类目录 start with 上级ID is null connect by prior ID=上级ID", nullptr, "1\n2"},
        {"bare OR in the WHERE of a hierarchy", kTreeFixture,
         "select ID from 分类 where 名称='B' or 名称='A1' start with 上级ID is null and 名称='R' "
         "connect by prior ID =上级ID",
         nullptr, "5\n4"},

        // '' is NULL
        {"'' literal is NULL", kValueFixture, "select '' as 中心, nvl('', 'd') z from 值 where ID=1",
         nullptr, "NULL|d"},
        {"= '' never matches", kValueFixture, "select count(*) from 值 where 编码=''", nullptr, "0"},
        {"'' inserted is stored as NULL", kValueFixture,
         "insert into 值 (ID,编码,名称) values (7,'','x')",
         "select count(*) from 值 where ID=7 and 编码 is null", "1"},

        // ||
        {"|| ignores NULL operands", kValueFixture,
         "select '['||编码||']'||名称, 编码||null from 值 order by ID",
         nullptr, "[abc]甲|abc\n[ABC]乙|ABC\n[]丙|NULL\n[X1]|X1"},
        {"LIKE '%' || ? || '%' with NULL matches every non-NULL value", kValueFixture,
         "select ID from 值 where 编码 like '%' || ? || '%' order by ID", nullptr, "1\n2\n4", {"NULL"}},
        {"|| with numbers", kValueFixture, "select 1.5||'/'||ID||'/'||0.5||-2 from 值 where ID=3", nullptr,
         "1.5/3/.5-2"},
        {"|| binds looser than * and /", kValueFixture, "select 'x'||ID*2||'y'||ID/2 from 值 where ID=3", nullptr,
         "x6y1.5"},

        // DECODE / NVL
        {"DECODE matches NULL with NULL, converts to the first search type", kValueFixture,
         "select ID, decode(数,null,'空',1,'一','其他'), Decode(编码,NULL,ID,编码) from 值 order by ID",
         nullptr, "1|空|abc\n2|一|ABC\n3|其他|3\n4|一|X1"},
        {"DECODE without default gives NULL", kValueFixture,
         "select decode(ID,9,'x') from 值 where ID=1", nullptr, "NULL"},
        {"NVL", kValueFixture, "select nvl(数,0), nvl(名称,'无') from 值 order by ID", nullptr,
         "0|甲\n1|乙\n2|丙\n1|无"},

        // TO_CHAR / TO_DATE
        {"TO_CHAR of dates", kValueFixture,
         "select to_char(日期,'yyyy-MM-dd'), to_char(日期,'YYYY-MM-DD HH24:MI:SS'), to_char(日期,'yyyy') "
         "from 值 where ID in (1,4) order by ID",
         nullptr, "2026-03-08|2026-03-08 11:59:59|2026\nNULL|NULL|NULL"},
        {"TO_CHAR of numbers: sign column, FM, rounding half away from zero", kValueFixture,
         "select to_char(5.5,'999990.00'), ltrim(to_char(-0.5,'999990.00')), to_char(2.675,'fm999990.00'), "
         "to_char(12345.6,'FM999999999990'), to_char(-2.5,'FM999999999990'), to_char(0.1235,'999990.000') "
         "from 值 where ID=1",
         nullptr, "      5.50|-0.50|2.68|12346|-3|      0.124"},
        {"TO_CHAR of numbers: # overflow", kValueFixture,
         "select to_char(1234567,'999990.00'), to_char(1234567.5,'fm999990.00'), "
         "to_char(1234567890123,'FM999999999990'), to_char(999999.994,'999990.00') from 值 where ID=1",
         nullptr, "##########|##########|#############| 999999.99"},
        {"TO_DATE is lenient and canonical", kValueFixture,
         "select to_date('2012-3-27 0:00:00','yyyy-mm-dd HH24:mi:ss'), TO_Date('3000-01-01', 'YYYY-MM-DD'), "
         "to_date('','YYYY-MM-DD'), to_date('2024-05-01','yyyy-MM-dd') from 值 where ID=1",
         nullptr, "2012-03-27 00:00:00|3000-01-01 00:00:00|NULL|2024-05-01 00:00:00"},
        {"sentinel date compares equal", kValueFixture,
         "update 值 set 日期=to_date('3000-01-01','yyyy-mm-dd') where ID=2",
         "select ID from 值 where 日期=to_date('3000-01-01','YYYY-MM-DD') or to_char(日期,'yyyy-MM-dd')='2026-03-09' order by ID",
         "2\n3"},

        // text functions
        {"substr position 0 is position 1", kValueFixture,
         "select substr('一二三四五六七八九十ABCDEFGH',0,15), substr('abc',-2), substr('abc',5) from 值 where ID=1",
         nullptr, "一二三四五六七八九十ABCDE|bc|NULL"},
        {"LIKE is case-sensitive", kValueFixture,
         "select ID from 值 where 编码 like 'ab%' or 编码 like '_1'", nullptr, "1\n4"},
        {"NOT LIKE", kValueFixture, "select ID from 值 where 编码 not like '%B%' order by ID", nullptr, "1\n4"},
        {"UPPER knows every alphabet", kValueFixture,
         "select upper('ａbé') from 值 where ID=1", nullptr, "ＡBÉ"},

        // numbers
        {"decimal division, FLOOR and MOD with the dividend's sign", kValueFixture,
         "select Floor(-150/100), floor(150/100), mod(-7,3), mod(7,0), mod(10.5,3), 7/2 from 值 where ID=1",
         nullptr, "-2|1|-1|7|1.5|3.5"},
        {"exact decimal sums", kValueFixture,
         "select sum(金额), avg(金额) from 值 where ID<4", nullptr, "0.0|0.0"},
        {"HAVING on an exact sum", kValueFixture,
         "select count(*) from 值 Having Sum(Nvl(金额,0))<>0", nullptr, ""},

        // ordering
        {"NULLs last ascending", kValueFixture, "select ID from 值 order by 编码", nullptr, "2\n4\n1\n3"},
        {"NULLs first descending", kValueFixture, "select ID from 值 order by 编码 desc, ID", nullptr,
         "3\n1\n4\n2"},
        {"ORDER BY of an inline view carries to the outer query", kValueFixture,
         "select 名称 from (select 名称, sum(金额) 次数 from 值 where 名称 is not null group by 名称 order by 次数 desc) "
         "where 名称 <> '丙'",
         nullptr, "乙\n甲"},
        {"UNION with ORDER BY on output names", kValueFixture,
         "Select * From (Select 编码 Column_Name,1 State From 值 Where ID=1 Union Select 编码,0 State From 值 "
         "Where ID>1) Order by State desc,Column_Name",
         nullptr, "abc|1\nABC|0\nX1|0\nNULL|0"},

        // ROWNUM
        {"ROWNUM filter before ORDER BY", kDiagFixture,
         "select t.诊断描述 from  病人诊断记录  t\r\nwhere t.诊断类型 in(1,2,11,12)  and t.病人id=53 and rownum<2 "
         "order by t.记录日期 desc",
         nullptr, "新"},
        {"ROWNUM counts rows before aggregation", kDiagFixture,
         "select count(*) from 病人诊断记录 where Rownum<3", nullptr, "2"},
        {"ROWNUM as a column, DISTINCT removes nothing", kDiagFixture,
         "Select Distinct Rownum as 序号, t.病人ID from 病人诊断记录 t where t.病人ID=53", nullptr,
         "1|53\n2|53\n3|53"},
        {"rownum id, z.*", kDiagFixture,
         "Select rownum id,z.* From 病人诊断记录 z where z.病人ID=54", nullptr,
         "1|54|1|别人|2026-02-01 00:00:00"},

        // set operations, grouping
        {"MINUS", kJoinFixture,
         "select C.编码 from (Select ID From 收费细目 Minus Select 收费细目ID From 保险支付项目 Where 险类=697) U,"
         "收费细目 C where U.ID=C.ID Order By C.编码",
         nullptr, "X02"},
        {"WM_CONCAT", kValueFixture, "select wm_concat(x) x from( Select 编码 x From 值 where ID<3)", nullptr,
         "abc,ABC"},
        {"HAVING before GROUP BY", kValueFixture,
         "Select 名称, Sum(Nvl(金额,0)-Nvl(数,0)) From 值 Where ID>0 Having Sum(Nvl(金额,0)-Nvl(数,0))<>0 "
         "Group by 名称 Order by 名称",
         nullptr, "丙|-2.3\n甲|0.1\n乙|-0.8\nNULL|-1"},

        // UPDATE / DELETE with an alias, lexical oddities
        {"UPDATE with alias and qualified SET target", kValueFixture,
         "update 值 y set y.名称='1' where y.ID>2 and  exists( select 1 from 值 q where q.ID=y.ID-1 and q.数 is not null)",
         "select ID,名称 from 值 order by ID", "1|甲\n2|乙\n3|1\n4|1"},
        {"DELETE with alias", kValueFixture,
         "Delete From 值 t Where t.ID>1 And t.名称='乙'", "select count(*) from 值", "3"},
        {"! = and a number glued to ORDER", kValueFixture,
         "select ID from 值 a where a.ID ! = 1 And a.数 ! = 2 And a.ID = 2Order By a.Id", nullptr, "2"},
        {"comments and CR LF", kValueFixture,
         "select ID /* to_char(Sysdate,'yyyy') order by id asc */\r\nfrom 值 -- trailing\r\nwhere ID=1", nullptr, "1"},

        // SYSDATE, USER, schemas, dictionary
        {"sysdate - n keeps the time of day", kValueFixture,
         "select ID from 值 where 日期>=sysdate-2 order by ID", nullptr, "2\n3"},
        {"sysdate as a column", kValueFixture, "Select Sysdate as Today, sysdate-365 from 值 where ID=1", nullptr,
         "2026-03-10 12:00:00|2025-03-10 12:00:00"},
        {"USER", "CREATE TABLE 上机人员表 (人员ID INTEGER, 用户名 TEXT); INSERT INTO 上机人员表 VALUES (1,'KVUSER'),(2,'SA');",
         "select U.人员ID from 上机人员表 U where U.用户名=user", nullptr, "1"},
        {"kvtools schema",
         "CREATE TABLE kvtools.kvreports (id INTEGER, 编号 TEXT, 名称 TEXT, 发布时间 DATE, 系统 INTEGER);"
         "CREATE TABLE kvtools.kvrptputs (报表id INTEGER, 程序id INTEGER);"
         "INSERT INTO kvtools.kvreports VALUES (1,'R1','日报','2026-01-01 00:00:00',NULL),(2,'R2','月报',NULL,NULL);"
         "INSERT INTO kvtools.kvrptputs VALUES (1,1604),(2,1604);",
         "select t.编号,t.名称 from kvtools.kvreports t,kvtools.kvrptputs z where   t.id=z.报表id and "
         "z.程序id=1604 and t.发布时间 is not null and t.系统 is null",
         nullptr, "R1|日报"},
        {"All_Tab_Columns with case-sensitive LIKE",
         "CREATE TABLE 病人信息 (病人ID INTEGER, 住院号 INTEGER, 民族 TEXT, 姓名 TEXT, 出生日期 DATE, Id INTEGER);"
         "CREATE VIEW All_Tab_Columns AS SELECT upper(m.name) AS TABLE_NAME, p.name AS COLUMN_NAME "
         "FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type='table';",
         "Select * From ( Select Distinct Column_Name ,1 State From All_Tab_Columns Where Table_Name='病人信息' And Not "
         "(Column_Name Like '%ID%') And Column_Name Not In ('出生日期','工作单位','婚姻状况') And Column_Name In "
         "('住院号','民族') Union  Select Distinct Column_Name ,0 State From All_Tab_Columns Where Table_Name='病人信息' "
         "And Not (Column_Name Like '%ID%') And Column_Name Not In ('出生日期','工作单位','婚姻状况','住院号','民族')) "
         "Order by State desc,Column_Name",
         nullptr, "民族|1\n住院号|1\nId|0\n姓名|0"},
        {"ROWNUM filter inside a branch of UNION ALL", kDiagFixture,
         "select 诊断描述 from 病人诊断记录 where 病人ID=54 union all select 诊断描述 from 病人诊断记录 where 病人ID=53 "
         "and rownum<3 order by 1",
         nullptr, "别人\n旧\n新"},
        {"explicit NULLS placement and ORDER BY position kept", kValueFixture,
         "select ID, 编码 from 值 order by 2 desc nulls last, 1", nullptr, "1|abc\n4|X1\n2|ABC\n3|NULL"},
        {"one parameter used twice, scalar subquery, double-quoted name", kValueFixture,
         "Select \"ID\" From 值 Where 数 = ? And ID = (Select Max(ID) From 值 Where 数 = ?)", nullptr, "3", {"2", "2"}},
        {"CASE expressions", kValueFixture,
         "Select (Case 编码 When 'abc' Then 1 When 'X1' Then 21 Else 20 End ) As 类型, (Case When ID In (1,2) Then 0 Else 1 End) "
         "From 值 order by ID",
         nullptr, "1|0\n20|0\n20|1\n21|1"},
        {"BETWEEN inside an outer-joined WHERE", kJoinFixture,
         "select A.ID,B.险类 from 收费细目 A,保险支付项目 B where A.ID=B.收费细目ID(+) and A.ID between 2 and 3 "
         "and B.险类(+)=697 order by A.ID",
         nullptr, "2|NULL\n3|697"},
        {"markers keep their values when the outer join moves a predicate", kJoinFixture,
         "select A.ID,B.险类 from 收费细目 A,保险支付项目 B where A.ID>? and A.ID=B.收费细目ID(+) and B.险类(+)=? "
         "order by A.ID",
         nullptr, "2|NULL\n3|697", {"1", "697"}},
        {"markers keep their values when START WITH moves into the walk", kTreeFixture,
         "select ID from 分类 where 名称<>? start with ID=? connect by prior ID=上级ID", nullptr, "1\n5\n4\n3",
         {"A", "1"}},
        {"bare commit is accepted", kValueFixture, "commit", "select count(*) from 值", "4"},
    };
    // Returning a reference is valid because the vector is static and lives until the program
    // ends.
    return all;
}

// Runs every case in the table in turn. A kv::Error from one case becomes a recorded failure with
// its description, and the loop goes on, so one broken case still lets the rest report.
TEST(OracleDialect, StatementsGiveOraclesRows)
{
    for (const Case& c : cases()) {
        // Every failure recorded inside this iteration carries the case's name.
        SCOPED_TRACE(c.name);
        try {
            // A new handle for each case, so the statements of one case never change what the next
            // one sees.
            OracleDb db;
            db.native(QString::fromUtf8(c.fixture));
            QStringList binds;
            for (const char* b : c.binds) binds << QString::fromUtf8(b);
            QString rows = db.run(QString::fromUtf8(c.statement), binds);
            // The check runs without binds, and its rows overwrite the statement's rows.
            if (c.check) rows = db.run(QString::fromUtf8(c.check));
            EXPECT_EQ(rows.toStdString(), std::string(c.expected));
        } catch (const kv::Error& e) {
            // ADD_FAILURE records the failure without leaving the loop; an ASSERT here would stop
            // at the first bad case.
            ADD_FAILURE() << e.description().toStdString();
        }
    }
}

// Uses the looped table (1→2→1 reached from 3). The translated walk must raise an error naming
// ORA-01436 instead of returning rows or running forever.
TEST(OracleDialect, CycleInHierarchyRaisesOracleError)
{
    OracleDb db;
    db.native(QString::fromUtf8(kCycleFixture));
    try {
        db.run(QStringLiteral("select ID from 环 start with ID=3 connect by prior ID=上级ID"));
        // Reached only if run() returned, meaning the walk ended without reporting the loop.
        ADD_FAILURE() << "no error";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.description().contains(QLatin1String("ORA-01436"))) << e.description().toStdString();
    }
}

// Each statement must throw: 30 February, month 13, input with more text than the format covers,
// and a 'Month' element in TO_CHAR. The kValueFixture rows give each call dates to act on.
TEST(OracleDialect, ImpossibleDateRaises)
{
    OracleDb db;
    db.native(QString::fromUtf8(kValueFixture));
    for (const char* sql : {"select to_date('2012-02-30','yyyy-mm-dd') from 值",
                            "select to_date('2012-13-01','yyyy-mm-dd') from 值",
                            "select to_date('2012-01-01 10:00','yyyy-mm-dd') from 值",
                            "select to_char(日期,'Month') from 值"}) {
        SCOPED_TRACE(sql);
        // kv::Error is expected from run(), whether it comes from prepare, from stepping, or from
        // translation.
        EXPECT_THROW(db.run(QString::fromUtf8(sql)), kv::Error);
    }
}

// Calls translate() only, with no database. It checks the statement kind reported for transaction
// words regardless of case, and for data-changing statements, including a DELETE with an alias.
TEST(OracleDialect, StatementKindsAndMarkers)
{
    EXPECT_EQ(translate(QStringLiteral("commit")).kind, StatementKind::Commit);
    EXPECT_EQ(translate(QStringLiteral("COMMIT")).kind, StatementKind::Commit);
    EXPECT_EQ(translate(QStringLiteral("rollback")).kind, StatementKind::Rollback);
    // The ? inside the quoted '%?%' is literal text, so only a=? and c=? count, giving 2.
    EXPECT_EQ(translate(QStringLiteral("select 1 from x where a=? and b like '%?%' and c=?")).markerCount, 2);
    EXPECT_EQ(translate(QStringLiteral("update x set a=? where b=?")).kind, StatementKind::Update);
    EXPECT_EQ(translate(QStringLiteral("insert into x values (?,'')")).kind, StatementKind::Insert);
    EXPECT_EQ(translate(QStringLiteral("Delete From x t Where t.a=?")).kind, StatementKind::Delete);
}

// Each statement must be refused at translation. The kv::Error description has to contain the
// listed fragment; a translation that succeeds is a failure and prints the SQL it produced.
TEST(OracleDialect, RefusesWithAnErrorNamingTheConstruct)
{
    // mentions is matched as a substring of the error description, not as the whole message.
    struct Refusal { const char* sql; const char* mentions; };
    // Covers statements that are not queries or data changes, outer-join markers on both sides,
    // under OR or IN, or running both ways between two tables, two statements in one text, and a
    // named ':' bind. It also covers a ROWNUM compared with itself, PRIOR outside CONNECT BY or
    // absent from it, a walk over a join, NOCYCLE, an open quote, an open parenthesis, and x.* in
    // a hierarchical query.
    const Refusal refusals[] = {
        {"create or replace public synonym 病人信息 for kvhis.病人信息", "CREATE"},
        {"grant select,update,delete on 病人信息 to public", "GRANT"},
        {"DROP TABLE x", "DROP"},
        {"select a.x from a, b where a.id(+)=b.id(+)", "ORA-01468"},
        {"select a.x from a, b where a.id(+)=b.id or a.y=1", "ORA-01719"},
        {"select a.x from a, b where a.id(+) in (1,2) and a.z=b.z", "ORA-01719"},
        {"select a.x from a, b where a.id=b.id(+) and b.k=a.k(+)", "ORA-01416"},
        {"select x from a; select y from b", "';'"},
        {"select x from a where rownum=rownum", "ROWNUM"},
        {"select prior ID from t start with ID=1 connect by prior ID=上级ID", "PRIOR"},
        {"select ID from t start with ID=1 connect by 上级ID=ID", "PRIOR"},
        {"select ID from t, u start with ID=1 connect by prior ID=上级ID", "CONNECT BY over a join"},
        {"select ID from t start with ID=1 connect by nocycle prior ID=上级ID", "NOCYCLE"},
        {"select x from a where b = :name", "':'"},
        {"select 'abc from a", "unterminated"},
        {"select (x from a", "missing ')'"},
        {"select x.* from t x start with ID=1 connect by prior ID=上级ID", "SELECT *"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.sql);
        try {
            // Only translate() runs here; a refusal must happen before any SQL reaches SQLite.
            const auto t = translate(QString::fromUtf8(r.sql));
            ADD_FAILURE() << "translated to " << t.sql;
        } catch (const kv::Error& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(r.mentions)))
                << e.description().toStdString();
        }
    }
}

}  // namespace

namespace {

// Checks which output columns the translator reports as date-valued, by output name and in
// select-list order. The aliased Today, a bare sysdate reported as SYSDATE, and nvl with a to_date
// default under xx are listed. The to_char text y, nvl(t.金额,0) as z, and C.* are not.
TEST(OracleDialect, ReportsDateValuedResultColumns)
{
    const auto t = translate(QStringLiteral(
        "Select C.*,Sysdate as Today, sysdate, nvl(t.出院日期,to_date('1900-01-01','yyyy-mm-dd')) xx, "
        "to_char(sysdate,'yyyy') y, nvl(t.金额,0) z From 号码控制表 C, 病案主页 t"));
    EXPECT_EQ(t.dateColumns, (std::vector<std::string>{"Today", "SYSDATE", "xx"}));
}

}  // namespace

TEST(OracleDialect, DivisionIsDecimalAndRefusesZero)
{
    OracleDb db;
    db.native(QString::fromUtf8(kValueFixture));
    // Whole quotients come out as integers: -4/-2 gives 2, not 2.0, and 6/2*3 gives 9. 7/2 keeps
    // its fraction as 3.5, and a NULL divisor gives NULL rather than an error.
    EXPECT_EQ(db.run(QStringLiteral("select 7/2, -4/-2, 6/2*3, 3/(1+2), 1/null from 值 where ID=1")).toStdString(),
              std::string("3.5|2|9|1|NULL"));  // exact: whole quotients are integers
    // A zero divisor must raise ORA-01476 whether it is a literal, a value computed as 2-2, or the
    // decimal 0.0.
    for (const char* sql : {"select 1/0 from 值", "select 1/(2-2) from 值", "select 5/0.0 from 值"}) {
        SCOPED_TRACE(sql);
        try {
            db.run(QString::fromUtf8(sql));
            // Reached only if the division returned rows instead of raising.
            ADD_FAILURE() << "no error";
        } catch (const kv::Error& e) {
            // The check is for the ORA-01476 code within the description, so text around it does
            // not matter.
            EXPECT_TRUE(e.description().contains(QLatin1String("ORA-01476"))) << e.description().toStdString();
        }
    }
}
