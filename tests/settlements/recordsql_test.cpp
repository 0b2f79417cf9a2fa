// The statements of the settlement records window: the list of each nature
// as the window builds it, checked fragment by fragment against the host's texts,
// and run on the embedded database.
#include <algorithm>
#include "settlements/recordsql.h"

#include "records_fixture.h"
#include "settlements/recordsort.h"
#include "shared/database.h"

namespace kv::test {
namespace {

// Fragments are joined with nothing between them, so each one carries its own spaces.
QString join(std::initializer_list<const char*> fragments) {
    QString s;
    for (const char* p : fragments) s += QString::fromUtf8(p);
    return s;
}

// Bounds written the way RecordBound writes them, with a trailing space.
const char* kBegin = "to_date('2026-12-01 00:00:00','YYYY-MM-DD HH24:MI:SS') ";
const char* kEnd = "to_date('2026-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS') ";

// Builds each nature's list statement for class 697; card is the number clause placed after the
// account's class condition, empty when there is no filter.
QString expected(int nature, const char* card) {
    switch (nature) {
    case 1:
        return join({"Select A.结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,A.标识号 as 门诊号,Ltrim(A.姓名) as 姓名,F.名称 as 身份,A.性别,A.年龄,B.名称 as 开单科室,",
                     "   A.操作员姓名 as 收费员,To_Char(A.登记时间,'YYYY-MM-DD HH24:MI:SS') as 收费时间,Decode(A.记录状态,2,'退','收') as 收退标志,",
                     "   Ltrim(To_Char(Sum(C.个人帐户支付),'999990.00')) as 个人帐户,",
                     "   Ltrim(To_Char(Sum(C.发生费用金额),'99999990.00')) as 发生费用, ",
                     "   Ltrim(To_Char(Sum(C.全自付金额),'999990.00')) as 全自费, ",
                     "   Ltrim(To_Char(Sum(C.首先自付金额),'999990.00')) as 首先自付, ",
                     "   Ltrim(To_Char(Sum(C.进入统筹金额),'99999990.00')) as 进入统筹 ",
                     " From 病人费用记录 A,部门表 B,保险结算记录 C,保险帐户 D,保险中心目录 E,保险人群 F",
                     " Where A.记录性质 = 1 And A.操作员姓名 IS NOT NULL AND A.开单部门ID = B.ID(+) And A.登记时间>=",
                     kBegin, " and A.登记时间<=", kEnd,
                     "       and A.序号=1 and A.结帐ID=C.记录ID and C.性质=1 and C.险类=", "697",
                     "       and A.病人ID=D.病人ID and D.险类=", "697", card,
                     " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 ",
                     " Group by A.结帐ID,A.NO,E.名称,D.卡号,A.病人ID,A.标识号,A.姓名,A.性别,A.年龄,B.名称,A.操作员姓名,A.登记时间,A.记录状态,F.名称",
                     " Order by A.登记时间 Desc,A.NO Desc"});
    // Inpatient checkouts also require C.险类=697, so settlements under another class of the same
    // patient stay out.
    case 2:
        return join({"Select A.ID as 结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,B.住院号,B.姓名,F.名称 as 身份,B.性别,B.年龄,'' as 科室,",
                     "   A.操作员姓名 as 结帐人,To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS') as 结帐时间,Decode(A.记录状态,2,'退','收') as 收退标志,",
                     "   Ltrim(To_Char(Sum(C.个人帐户支付),'9999999990.00')) as 个人帐户,",
                     "   Ltrim(To_Char(Sum(C.发生费用金额),'99999990.00')) as 发生费用, ",
                     "   Ltrim(To_Char(Sum(C.全自付金额),'999990.00')) as 全自费, ",
                     "   Ltrim(To_Char(Sum(C.首先自付金额),'999990.00')) as 首先自付, ",
                     "   Ltrim(To_Char(Sum(C.进入统筹金额),'99999990.00')) as 进入统筹,",
                     "   Ltrim(To_Char(Sum(C.起付线),'999990.00')) as 起付线,",
                     "   Ltrim(To_Char(Sum(C.实际起付线),'999990.00')) as 实际起付线,",
                     "   Ltrim(To_Char(Sum(C.统筹报销金额),'999990.00')) as 统筹报销,",
                     "   Ltrim(To_Char(Sum(C.超限自付金额),'999990.00')) as 超限金额",
                     " From 病人结帐记录 A,病人信息 B,保险结算记录 C,保险帐户 D,保险中心目录 E,保险人群 F ",
                     " Where A.病人ID=C.病人ID And A.ID=C.记录ID  And A.收费时间>=",
                     kBegin, " and A.收费时间<=", kEnd,
                     "       and C.性质=2  and C.病人ID=B.病人ID and B.病人ID=D.病人ID and D.险类=", "697",
                     " And C.险类=697",  // the settlement's own class
                     card,
                     " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 ",
                     " Group by A.ID,A.NO,E.名称,D.卡号,A.病人ID,B.住院号,B.姓名,B.性别,B.年龄,A.操作员姓名,To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS'),A.记录状态,F.名称",
                     " Order by To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS') Desc,A.NO Desc"});
    // Any nature other than 1 and 2 gets the deposit statement: 个人帐户 receipts from 病人预交记录, negated
    // by decode when 记录状态 is 2.
    default:
        return join({"Select A.ID as 结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,B.住院号,B.姓名,F.名称 as 身份,B.性别,B.年龄,C.名称 as 科室,",
                     "   A.操作员姓名 as 收款人,To_Char(A.收款时间,'YYYY-MM-DD HH24:MI:SS') as 收款时间,Decode(A.记录状态,2,'退','收') as 收退标志,",
                     "   Ltrim(To_Char(decode(A.记录状态,2,-1,1)*Sum(A.金额),'9999999990.00')) as 个人帐户",
                     "   From 病人预交记录 A,病人信息 B,部门表 C,保险帐户 D,保险中心目录 E,保险人群 F",
                     " Where A.记录性质=1 And A.病人ID=B.病人ID And A.科室ID=C.ID(+) ",
                     "       and A.结算方式='个人帐户' and A.收款时间>=",
                     kBegin, " and A.收款时间<=", kEnd,
                     "       and B.病人ID=D.病人ID and D.险类=", "697", card,
                     " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 ",
                     " Group by A.ID,A.NO,E.名称,D.卡号,A.病人ID,B.住院号,B.姓名,B.性别,B.年龄,C.名称,",
                     "     A.操作员姓名,To_Char(A.收款时间,'YYYY-MM-DD HH24:MI:SS'),A.记录状态,F.名称",
                     " Order by 收款时间 Desc,单据号 Desc"});
    }
}

using RecordSql = RecordsTest;

TEST_F(RecordSql, ListStatementsOfEachNatureWithAndWithoutTheNumberFilter) {
    struct Case {
        int nature;
        const char* filter;
        const char* clause;
    };
    // The filter YB'1 becomes a clause with the apostrophe doubled, 'YB''1', as SQL string quoting
    // requires.
    const Case cases[] = {
        {1, "", ""}, {1, "YB'1", " And D.医保号='YB''1'"},
        {2, "", ""}, {2, "YB'1", " And D.医保号='YB''1'"},
        {3, "", ""}, {3, "YB'1", " And D.医保号='YB''1'"},
    };
    const QString begin = settlements::RecordBound(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    const QString end = settlements::RecordBound(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    // The bounds are checked first, so a wrong date text fails here, not inside the statement
    // comparison.
    EXPECT_EQ(begin, QString::fromUtf8(kBegin));
    EXPECT_EQ(end, QString::fromUtf8(kEnd));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nature " << c.nature << " filter " << c.filter);
        const QString sql = settlements::RecordSQL(c.nature, begin, end, 697, QString::fromUtf8(c.filter));
        EXPECT_EQ(sql, expected(c.nature, c.clause));
        RecordsetPtr rs;
        // Each statement must also run on the embedded database, not only match the text.
        EXPECT_NO_THROW(OpenRecord(rs, QStringLiteral("test"), sql));
    }
}

TEST_F(RecordSql, TheInpatientListShowsOnlyTheClassOwnSettlements) {
    // 赵六 also holds an account of class 698 whose checkout 6002 is settled
    // under that class: the class-697 list must not show it.
    exec(QStringLiteral(R"SQL(
INSERT INTO 保险帐户 (病人ID, 险类, 中心, 卡号, 医保号, 当前状态, 在职) VALUES (1004, 698, 0, 'K2004', 'YB2004', 0, 1);
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) VALUES (6002, 'J0000002', 1004, '操作员', datetime('now','localtime'), 1);
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 个人帐户支付, 校正) VALUES (2, 6002, 698, 1004, 99, 0, 0);
)SQL"));
    const QDate today = QDate::currentDate();
    // A window from yesterday to tomorrow takes in the rows inserted with today's time.
    const QString sql = settlements::RecordSQL(2, settlements::RecordBound(QDateTime(today.addDays(-1), QTime(0, 0))),
                                               settlements::RecordBound(QDateTime(today.addDays(1), QTime(0, 0))),
                                               697, QString());
    RecordsetPtr rs;
    OpenRecord(rs, QStringLiteral("test"), sql);
    QStringList ids;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) ids << rs->value(0).toText();
    // Only 6001 remains; 6002 is settled under class 698.
    EXPECT_EQ(ids, QStringList{QStringLiteral("6001")});
}

TEST_F(RecordSql, AmountSortOrdersByValueAndTextsByText) {
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("科室"), ado::adVarChar, 20);
    rs->appendField(QStringLiteral("发生费用"), ado::adVarChar, 20);
    rs->appendField(QStringLiteral("姓名"), ado::adVarChar, 20);
    rs->open();
    // 科室 is empty in every row, so under "科室,发生费用 DESC" the second key decides alone.
    for (auto [a, b] : {std::pair{"100.00", "乙"}, {"20.00", "甲"}, {"-15.00", "丙"}, {"3.50", "甲"}})
        rs->appendRow({Variant(QString()), Variant(QString::fromUtf8(a)), Variant(QString::fromUtf8(b))});
    auto order = [&](const QString& sort, int field) {
        QStringList out;
        auto s = settlements::SortedRecords(rs, sort);
        for (s->moveFirst(); !s->eof(); s->moveNext()) out << s->value(field).toText();
        return out.join(u' ');
    };
    // Amounts sort by value: −15 before 3.5, and 20 before 100.
    EXPECT_EQ(order(u8("发生费用"), 1), u8("-15.00 3.50 20.00 100.00"));
    EXPECT_EQ(order(u8("科室,发生费用 DESC"), 1), u8("100.00 20.00 3.50 -15.00"));
    // Texts by text; equal keys keep their order.
    EXPECT_EQ(order(u8("姓名"), 1), u8("-15.00 100.00 20.00 3.50"));
    // A field the recordset does not have raises kv::Error.
    EXPECT_THROW(settlements::SortedRecords(rs, u8("没有")), kv::Error);
}

// An amount column holding the overflow mask and empty cells still sorts by
// value: empty the smallest, the mask the largest, in both directions.
TEST_F(RecordSql, AmountSortPlacesTheMaskAndEmptyCells) {
    const struct {
        std::vector<Variant> cells;
        const char* ascending;  // the cells in order, "" shown as "-", Null as "N"
    } cases[] = {
        {{Variant(u8("100.00")), Variant(u8("##########")), Variant(u8("20.00")), Variant(u8(""))},
         "- 20.00 100.00 ##########"},
        {{Variant(u8("##########")), Variant::null(), Variant(u8("-3.00")), Variant(u8("9.50"))},
         "N -3.00 9.50 ##########"},
        {{Variant(u8("  ")), Variant(u8("#######")), Variant(u8("0.00"))}, "- 0.00 #######"},
    };
    for (const auto& c : cases) {
        auto rs = Recordset::create();
        rs->appendField(QStringLiteral("个人帐户"), ado::adVarChar, 20);
        rs->open();
        for (const Variant& v : c.cells) rs->appendRow({v});
        auto order = [&](const QString& sort) {
            QStringList out;
            auto s = settlements::SortedRecords(rs, sort);
            for (s->moveFirst(); !s->eof(); s->moveNext()) {
                const Variant v = s->value(0);
                // Null is shown as N and blank text as "-", so the expected strings can tell the
                // two apart.
                out << (v.isNothing() ? u8("N") : v.toText().trimmed().isEmpty() ? u8("-") : v.toText());
            }
            return out;
        };
        const QStringList up = order(u8("个人帐户"));
        EXPECT_EQ(up.join(u' '), u8(c.ascending));
        // The descending list reversed must equal the ascending one, so empty stays smallest and
        // the mask largest in both directions.
        QStringList down = order(u8("个人帐户 DESC"));
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(down, up);
    }
}

}  // namespace
}  // namespace kv::test
