// Probes of the embedded host database against Oracle's own answers: one
// row per probe (statement, Oracle's rows or Oracle's error), run through
// the connection on the demo database (when the host schema is built) with
// a small fixture of declared Oracle types of its own.  Rows are
// written "a|b" one per line, NULL as "NULL"; an expected text starting
// "ORA-" is the error the statement must raise.
#include "connection_test_util.h"

#ifdef KV_PROBES_ON_DEMO_DATABASE
#include "platform/hostschema/schema.h"
#endif

#include <QStringList>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Script run once before any probe. Every probe is rolled back, so each one sees exactly these
// rows. For example, 数量*单价 gives 3*0.7 = 2.1 for ID 1, 3*19.99 = 59.97 for ID 2 and 1*5 = 5 for ID
// 3, which sum to 67.07. The one 住院 stay runs from 08:00 on the 1st to 20:00 on the 10th, which is
// 9.5 days. 分类 is a tree: 1 is the root, 2 and 4 sit under 1, and 3 sits under 2. 金额表 starts
// empty, so a check query on it reads only the probe's own insert.
const char* kFixture = R"(
CREATE TABLE 费用明细 (ID INTEGER, 数量 NUMBER(16,5), 单价 NUMBER(16,5), 名称 VARCHAR2(20));
INSERT INTO 费用明细 VALUES (1, 3, 0.7, '甲'), (2, 3, 19.99, '乙'), (3, 1, 5, '丙');
CREATE TABLE 住院 (ID INTEGER, 入院 DATE, 出院 DATE);
INSERT INTO 住院 VALUES (1, '2026-03-01 08:00:00', '2026-03-10 20:00:00');
CREATE TABLE 部门 (编码 VARCHAR2(4), 名称 VARCHAR2(20));
INSERT INTO 部门 VALUES ('01', '内科'), ('02', '外科');
CREATE TABLE 金额表 (值 NUMBER(16,5));
CREATE TABLE 分类 (ID INTEGER, 上级ID INTEGER, 名称 VARCHAR2(20));
INSERT INTO 分类 VALUES (1, NULL, '根'), (2, 1, '甲'), (3, 2, '乙'), (4, 1, '丙');
)";

// One probe. The test reads every field of it, and none of them is ever written.
struct Probe {
    // Shown only in the failure trace; it plays no part in running or comparing the probe.
    const char* family;
    const char* statement;
    // When set, this query's rows replace the statement's own as the text compared. This is how an
    // insert or update is judged by what it left in the table.
    const char* check;     // query run after the statement, or nullptr
    const char* expected;  // rows, or the ORA- error
    // Compared exactly, field names joined by '|' in result order, and only when this is non-null.
    // Probes that leave it out never have their headings read.
    const char* headings = nullptr;   // the fields' names "A|B", when checked
};

// Run in this order, each probe inside its own transaction. Because every change is rolled back,
// no probe depends on an earlier one. The connection-by-query without START WITH, for instance,
// expects 8: four rows from root 1 (1,2,3,4), two from 2 (2,3), and one each from 3 and 4.
const Probe kProbes[] = {
    // Numbers: exact decimal arithmetic
    {"numbers", "select 数量*单价 from 费用明细 where ID<3 order by ID", nullptr, "2.1\n59.97"},
    {"numbers", "select count(*) from 费用明细 where 数量*单价 = 2.1 or 数量*单价 = 59.97", nullptr, "2"},
    {"numbers", "select sum(数量*单价) from 费用明细", nullptr, "67.07"},
    {"numbers", "select count(distinct 数量*单价 - 单价*2) from 费用明细 where ID<3", nullptr, "2"},
    {"numbers", "select to_char(0.1+0.2), to_char(0.00001) from dual where 0.1+0.2 = 0.3", nullptr, ".3|.00001"},
    {"numbers", "select round(1250,-2), round(2.345,2), trunc(2.349,2), floor(-2.5), ceil(2.1), mod(-7,3) from dual",
     nullptr, "1300|2.35|2.34|-3|3|-1"},
    {"numbers", "select to_char(12345678901234567 + 1) from dual", nullptr, "12345678901234568"},
    {"numbers", "select to_number('12.50'), greatest(1,3,2), least('b','a'), sign(-5), abs(-2.5), power(2,10) from dual",
     nullptr, "12.5|3|a|-1|2.5|1024"},
    {"numbers", "select 数量*单价, count(*) from 费用明细 group by 数量*单价 order by 1", nullptr, "2.1|1\n5|1\n59.97|1"},
    {"numbers", "select decode(数量*单价, 2.1, 'y', 'n'), mod(5.5, 2) from 费用明细 where ID = 1", nullptr, "y|1.5"},
    {"numbers", "select to_char(1234.5, 'FM999G999D00'), to_char(-1234567, '9G999G990'), to_char(0.5, 'fm0d9') from dual",
     nullptr, "1,234.50|-1,234,567|0.5"},
    {"numbers", "select to_char(1234.5, '99G999.00') from dual", nullptr, "ORA-01481"},
    {"numbers", "select 1/0 from dual", nullptr, "ORA-01476"},
    {"numbers", "select to_number('abc') from dual", nullptr, "ORA-01722"},
    // Dates
    {"dates", "select 出院 - 入院 from 住院", nullptr, "9.5"},
    {"dates", "select count(*) from 住院 where 出院 > 入院 + 9", nullptr, "1"},
    {"dates", "select count(*) from 住院 where 出院 > 入院 + 9.5", nullptr, "0"},
    {"dates", "select to_char(入院 + 1/24, 'yyyy-mm-dd hh24:mi:ss') from 住院", nullptr, "2026-03-01 09:00:00"},
    {"dates", "select sysdate - 出院, 出院 - sysdate from 住院", nullptr, "1|-1"},
    {"dates", "select to_char(sysdate - 1/24, 'yyyy-mm-dd hh24:mi') from dual", nullptr, "2026-03-11 19:00"},
    {"dates", "select count(*) from 住院 where 入院 >= to_date('2026-03-01','yyyy-mm-dd') and 入院 < date '2026-03-02'",
     nullptr, "1"},
    {"dates", "select to_char(trunc(出院),'yyyy-mm-dd hh24:mi'), to_char(trunc(出院,'MM'),'yyyy-mm-dd') from 住院",
     nullptr, "2026-03-10 00:00|2026-03-01"},
    {"dates", "select to_char(add_months(date '2024-01-31', 1),'yyyy-mm-dd'), to_char(last_day(date '2024-02-10'),'dd'),"
              " months_between(date '2024-03-31', date '2024-02-29') from dual",
     nullptr, "2024-02-29|29|1"},
    {"dates", "select to_char(date '2024-03-05','D DY'), to_char(to_date('2024-03-05 14:00','yyyy-mm-dd hh24:mi'),'AM') from dual",
     nullptr, "3 星期二|下午"},
    {"dates", "select to_char(to_date('2024','yyyy'),'yyyy-mm-dd') from dual", nullptr, "2024-03-01"},   // server's month
    {"dates", "select 'x' || date '2024-03-05', to_char(round(出院), 'yyyy-mm-dd') from 住院", nullptr,
     "x2024-03-05 00:00:00|2026-03-11"},
    {"dates", "select 入院 + 出院 from 住院", nullptr, "ORA-00975"},
    // Declared types on write
    {"types", "insert into 金额表 values (10/3)", "select to_char(值) from 金额表", "3.33333"},
    {"types", "insert into 金额表 select 单价 * 数量 / 7 from 费用明细 where ID = 2", "select to_char(值) from 金额表",
     "8.56714"},
    {"types", "insert into 住院 (ID, 入院) values (2, '2026-03-05')",
     "select count(*) from 住院 where 入院 = date '2026-03-05'", "1"},
    {"types", "insert into 金额表 values (1234567890123)", nullptr, "ORA-01438"},
    {"types", "insert into 住院 (ID, 入院) values (3, 20260305)", nullptr, "ORA-00932"},
    {"types", "insert into 部门 values ('12345', 'x')", nullptr, "ORA-12899"},
    {"types", "insert into 部门 (编码, 名称) values ('03', '一二三四五六七八九十一')", nullptr, "ORA-12899"},
    {"types", "update 费用明细 set 数量 = 'abc' where ID = 1", nullptr, "ORA-01722"},
    {"types", "update 费用明细 set 单价 = 1.234567 where ID = 1", "select to_char(单价) from 费用明细 where ID = 1",
     "1.23457"},
    // Implicit conversions
    {"conversions", "select count(*) from dual where '01' = 1", nullptr, "1"},
    {"conversions", "select 名称 from 部门 where 编码 = 1", nullptr, "内科"},
    {"conversions", "select 'a' + 1 from dual", nullptr, "ORA-01722"},
    {"conversions", "select count(*) from 部门 where 编码 in (1, 2)", nullptr, "2"},
    {"conversions", "select count(*) from 住院 where trunc(入院) = '2026-03-01'", nullptr, "1"},
    {"conversions", "select '5' + 1, 2 || 3 from dual", nullptr, "6|23"},
    {"conversions", "select count(*) from dual where 'abc' = 0", nullptr, "ORA-01722"},
    // A number turned into text is written as TO_CHAR writes it: no leading zero
    {"conversions", "select length(0.5), 'x' || 0.5, 'x' || -0.5, length(-0.5), length(数量*单价) from 费用明细 where ID = 1",
     nullptr, "2|x.5|x-.5|3|3"},
    {"conversions", "select wm_concat(单价), to_char('0012') from 费用明细 where ID = 1", nullptr, ".7|0012"},
    {"conversions", "insert into 部门 values ('03', 0.25)", "select 名称 || '/' || length(名称) from 部门 where 编码 = '03'",
     ".25/3"},
    // Two text literals are CHAR and compare blank-padded; columns are VARCHAR2
    {"conversions", "select count(*) from dual where 'a ' = 'a' and 'a' = 'a  ' and not 'a' < 'a '", nullptr, "1"},
    {"conversions", "select count(*) from 部门 where 编码 = '01 ' or '02 ' = 编码", nullptr, "0"},
    {"conversions", "select count(*) from dual where 'a' <> 'b ' and 'a ' < 'ab'", nullptr, "1"},
    // Text functions with Oracle's NULL rules
    {"text", "select replace('abcabc','b',''), replace('abc','b',null), replace('abc',null,'x'), concat('a', null) from dual",
     nullptr, "acac|ac|abc|a"},
    {"text", "select trim(leading '0' from '0012'), trim(trailing 'x' from 'axx'), trim(both ' ' from ' a ') from dual",
     nullptr, "12|a|a"},
    {"text", "select lpad('内科', 6, '*'), rpad('ab', 4, '.'), instr('a|b|c','|',1,2), instr('a|b|c','|',-1) from dual",
     nullptr, "**内科|ab..|4|4"},
    {"text", "select nvl2(null, 1, 2), chr(65) || ascii('a') from dual", nullptr, "2|A97"},
    {"text", "select trim('ab' from 'abc') from dual", nullptr, "ORA-30001"},
    // Operator precedence
    {"precedence", "select 1 + 2 || 'x' from dual", nullptr, "3x"},
    {"precedence", "select 'x' || 1 + 2 from dual", nullptr, "ORA-01722"},
    {"conversions", "select nvl(单价 * null, 'x') from 费用明细 where ID = 1", nullptr, "ORA-01722"},
    {"conversions", "select decode(ID, 1, '10', 2, 9) from 费用明细 where ID < 3 order by 1", nullptr, "10\n9"},
    // Errors
    {"errors", "update 部门 set 名称 = (select 名称 from 部门) where 编码 = '01'", nullptr, "ORA-01427"},
    {"errors", "select (select 名称 from 部门) from dual", nullptr, "ORA-01427"},
    {"errors", "select count(*) from dual where '内科' = (select 名称 from 部门)", nullptr, "ORA-01427"},
    {"errors", "select count(*) from dual where '内科' = (select 名称 from 部门 where 编码 = '01')", nullptr, "1"},
    {"errors", "select 名称, count(*) from 部门", nullptr, "ORA-00937"},
    {"errors", "select 名称, 编码, count(*) from 部门 group by 名称", nullptr, "ORA-00979"},
    {"errors", "select a.名称, count(*) from 部门 a group by a.名称 order by a.名称", nullptr, "内科|1\n外科|1"},
    {"errors", "select distinct 名称 from 部门 order by 编码", nullptr, "ORA-01791"},
    {"errors", "select 编码 from 部门 union select 1 from dual", nullptr, "ORA-01790"},
    {"errors", "select 名称 from 部门 group", nullptr, "ORA-00933"},
    {"errors", "select 名称 from 部门 where 编码 = nosuch(1)", nullptr, "ORA-00904"},
    // Structures
    {"structure", "select 名称 from 部门 where 编码 = '01' for update", nullptr, "内科"},
    {"structure", "update 部门 set (编码, 名称) = (select '03', '儿科' from dual) where 编码 = '02'",
     "select 编码 || 名称 from 部门 order by 编码", "01内科\n03儿科"},
    {"structure", "select 名称 from 费用明细 order by 名称", nullptr, "丙\n甲\n乙"},   // GBK order
    {"structure", "select count(*) from (select 名称 from 部门 where rownum = 1)", nullptr, "1"},
    {"structure", "select count(*) from (select 名称 from 部门 where rownum > 1)", nullptr, "0"},
    {"structure", "select count(*) from (select 名称 from 部门 where rownum = 2)", nullptr, "0"},
    {"structure", "select rownum, 名称, n from (select 名称, count(*) n from 费用明细 group by 名称 order by 名称) "
                  "where rownum <= 2", nullptr, "1|丙|1\n2|甲|1"},
    {"structure", "with q as (select 编码 from 部门) select count(*) from q", nullptr, "2"},
    {"structure", "(select 编码 from 部门 where 编码 = '01') union (select 编码 from 部门 where 编码 = '02') order by 1",
     nullptr, "01\n02"},
    {"structure", "select level, 名称 from 分类 start with ID = 1 connect by prior ID = 上级ID", nullptr,
     "1|根\n2|甲\n3|乙\n2|丙"},
    {"structure", "select level, 名称 from 分类 start with ID = 1 connect by prior ID = 上级ID and level <= 2", nullptr,
     "1|根\n2|甲\n2|丙"},
    {"structure", "select count(*) from (select ID from 分类 connect by prior ID = 上级ID)", nullptr, "8"},
    {"structure", "select * from 金额表 j, 部门 d where j.值(+) = d.编码 and d.编码 = '01'", nullptr, "NULL|01|内科"},
    // Headings: an unaliased expression as written, upper-cased outside quotes, without blanks
    {"headings", "select count(*), nvl(null, 0), sum(ID)/count(*) from 费用明细", nullptr, "3|0|2",
     "COUNT(*)|NVL(NULL,0)|SUM(ID)/COUNT(*)"},
    {"headings", "select f.名称, 名称 n, 数量 * 单价, nvl(名称, 'x y'), f.* from 费用明细 f where ID = 3", nullptr,
     "丙|丙|5|丙|3|1|5|丙", "名称|N|数量*单价|NVL(名称,'x y')|ID|数量|单价|名称"},
    {"headings", "select \"COUNT(*)\" + 1 from (select count(*) from 部门)", nullptr, "3", "\"COUNT(*)\"+1"},
};

// Joins the field names in index order with '|', matching the format of Probe::headings. It reads
// only field metadata and does not move the cursor.
QString headingsOf(const RecordsetPtr& rs)
{
    QStringList names;
    for (int c = 0; c < rs->fieldCount(); ++c) names << rs->field(c).name;
    return names.join(QLatin1Char('|'));
}

// Renders a recordset as the probes' expected text: one line per row from the current position to
// eof, fields joined by '|'. A closed recordset and one with no rows both give an empty string.
QString rowsOf(const RecordsetPtr& rs)
{
    QStringList rows;
    // A statement that returns no rows, such as an insert, leaves the recordset closed. Returning
    // early here avoids reading fields from it.
    if (!rs->isOpen()) return QString();
    // The loop consumes the recordset. A second call on the same recordset would return nothing.
    for (; !rs->eof(); rs->moveNext()) {
        QStringList fields;
        for (int c = 0; c < rs->fieldCount(); ++c) {
            const Variant v = rs->value(c);
            // NULL is tested before the date and text cases, so a null value is always written as
            // NULL and never passed to toText. Dates are given a fixed format with seconds, so a
            // DATE value reads like 2026-03-01 09:00:00.
            if (v.isNothing()) fields << QStringLiteral("NULL");
            else if (v.isDate()) fields << v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else fields << v.toText();
        }
        rows << fields.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// A single test walks every probe. A failing probe is reported with its trace, and the loop goes
// on to the remaining probes.
TEST(OracleProbes, EachFamilyAnswersAsOracleDoes)
{
    SqliteConnection::Options o;
    // A fixed server clock of 2026-03-11 20:00 makes sysdate deterministic. With it, sysdate - 出院
    // is exactly 1 day, sysdate - 1/24 reads 19:00, and to_date('2024','yyyy') takes the server's
    // month, giving 2024-03-01.
    o.serverClock = [] { return QDateTime(QDate(2026, 3, 11), QTime(20, 0)); };
#ifdef KV_PROBES_ON_DEMO_DATABASE
    // Only with KV_PROBES_ON_DEMO_DATABASE defined; it must come before open so that
    // createDatabase below can build the host schema.
    hostschema::registerAll();
#endif
    auto db = SqliteConnection::open(o);
#ifdef KV_PROBES_ON_DEMO_DATABASE
    // Builds the host schema into the same connection before the fixture. The probes' own tables
    // are then created next to it.
    hostschema::createDatabase(*db, QStringLiteral("10.20"), true);
#endif
    // Run outside any transaction, so the fixture is what each probe's rollback returns to.
    db->execScript(QString::fromUtf8(kFixture));
    for (const Probe& p : kProbes) {
        // Names the family and statement in every failure message this iteration raises.
        SCOPED_TRACE(std::string(p.family) + ": " + p.statement);
        // Each probe sees the fixture as written: its changes are rolled back.
        db->beginTrans();
        // The literals are UTF-8 because of the Chinese identifiers and values, so they are
        // decoded before comparing.
        const QString expected = QString::fromUtf8(p.expected);
        QString got, headings;
        // Any kv Error, whether raised while opening, reading the rows or running the check, ends
        // the probe's work. Its description becomes the text compared, so an unexpected error
        // shows up as a mismatch that carries its message.
        try {
            const RecordsetPtr rs = db->openRecordset(QString::fromUtf8(p.statement));
            // Headings are read before the rows so that they come from the statement itself and
            // not from the check query.
            if (p.headings) headings = headingsOf(rs);
            got = rowsOf(rs);
            // Runs only when the statement itself raised no error; otherwise the catch below takes
            // over.
            if (p.check) got = rowsOf(db->openRecordset(QString::fromUtf8(p.check)));
        } catch (const Error& e) {
            got = e.description();
        }
        // Headings are compared even when the statement raised an error. In that case they are
        // still empty, and the mismatch is reported.
        if (p.headings) {
            EXPECT_EQ(headings.toStdString(), p.headings);
        }
        // Rolls back whether the probe succeeded or threw, before any comparison, so the next
        // probe starts from the fixture.
        db->rollbackTrans();
        // Errors match by prefix, so "ORA-01427: ..." satisfies an expected "ORA-01427" whatever
        // text follows the code. Rows must match exactly, line breaks included.
        if (expected.startsWith(QLatin1String("ORA-")))
            EXPECT_TRUE(got.startsWith(expected)) << got.toStdString();
        else
            EXPECT_EQ(got.toStdString(), expected.toStdString());
    }
}

}  // namespace
