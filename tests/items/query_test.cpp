// FillSum: the statement each kind of node runs, and what the grid shows.
#include <QLabel>

#include "items_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

// Appended to the CA2, RC and CC9001 statements: an item counts as current when it has no retire
// time or a retire time of 3000-01-01.
const char* const kCurrentItem = "(撤档时间 is null or 撤档时间=to_date('3000-01-01','yyyy-mm-dd'))";

// The match query around an item query, as the window runs it for class 697
// without zero prices.
QString wrapped(const QString& item) {
    // The (+) outer joins keep items that have no match or no price. D sums only prices running at
    // sysdate and keeps only sums above zero, so an item whose prices sum to zero shows an empty
    // price unless the zero-price option is on.
    return u8("select A.ID,A.编码,A.名称,A.规格,A.剂型,A.产地,A.单位,A.是否变价,D.价格,'' as 改变方式 ,B.项目编码,"
              "B.项目名称,B.附注,B.项目编码 as 原编码,B.是否医保,B.大类ID,1 要求审批,C.编码 as 大类编码,C.名称 as 大类名称 "
              " from (") +
           item +
           u8(") A,保险支付项目 B,保险支付大类 C,      (select sum(现价) as 价格,收费细目ID from 收费价目 where "
              "执行日期<=sysdate and (终止日期>=sysdate or 终止日期 is null) group by 收费细目ID Having Sum(现价)>0) D "
              " Where A.ID=B.收费细目ID(+) and B.大类ID=c.id(+)  and B.险类(+)= 697       and A.ID=D.收费细目ID(+)  ");
}

// The materials query behind G4. G441 appends a filter that keeps only items whose 诊疗分类目录 class is
// 41 or any class below it.
const QString kMaterials = u8(
    " Select A.ID,A.编码,A.名称,A.产地,A.计算单位 AS 单位,是否变价,'' 剂型,A.规格  From 收费项目目录 A,诊疗项目目录 B,材料特性 C "
    " Where A.ID=C.材料ID And B.ID=C.诊疗ID and A.服务对象<>0  and (A.撤档时间 is null or "
    "A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))");
// The select list shared by D5 and D511. The decode adds the alias in 〖〗 unless the alias is null
// or equals the generic name. For example, alias 阿莫仙 gives "阿莫西林 〖阿莫仙〗", and alias 硝苯地平 on 硝苯地平
// gives just "硝苯地平".
const QString kDrugSelect = u8(
    "select A.药品ID as ID,A.编码,B.通用名称||decode(M.名称,null,'',b.通用名称,'',' 〖'||M.名称||'〗') as 名称,A.规格,"
    "A.产地,A.售价单位 as 单位,D.是否变价,E.名称 剂型 ");
// Y0 runs this without wrapped(), and the same text is used in both versions. It lists items with
// no class 697 match and a current price above zero. Its start test is strict (执行日期<Sysdate) where
// wrapped() uses <=. The \r\n breaks must stay exactly as written, because the whole text is
// compared.
const QString kUnmatched = u8(
    "Select e.Id, e.编码, e.名称, e.规格, '' 剂型, '' 产地, '' 单位, e.是否变价 是否变价, f.现价 价格, '' As 改变方式, '' 项目编码,\r\n"
    "            '' 项目名称, '' 附注, '' 原编码, '' 是否医保, '' 大类id, 0 要求审批, '' 大类编码, '' 大类名称\r\n"
    "From 收费细目 e,收费价目 f\r\n"
    "Where (e.撤档时间 > Sysdate Or e.撤档时间 Is Null) And e.服务对象 <> 0 And Not Exists\r\n"
    " (Select 1 From 保险支付项目 c Where c.收费细目id = e.Id And c.险类=697)\r\n"
    "  And f.收费细目id=e.Id And f.执行日期<Sysdate  And (f.终止日期 > Sysdate or f.终止日期 is null)  and  f.现价>0");

// One expected load: the node key, the fixture version it applies to (true for ItemsTest, false
// for ItemsTest9), and the exact statement text.
struct StatementCase {
    const char* key;
    bool version10;
    QString statement;
};

std::vector<StatementCase> statementCases() {
    const QString current = QString::fromUtf8(kCurrentItem);
    return {
        {"G4", true, wrapped(kMaterials)},
        {"G441", true,
         wrapped(kMaterials + u8(" And B.分类ID in         (Select ID From 诊疗分类目录 Start With ID=41 connect by prior ID=上级ID)"))},
        {"D5", true,
         wrapped(kDrugSelect +
                 u8("from 药品目录 A,药品信息 B,收费细目 D,药品剂型 E,(Select distinct 药品id,名称 from 药品别名 ) M where "
                    "A.药名ID=B.药名ID and d.id=M.药品ID(+) and B.剂型=E.编码(+) and B.材质分类='西成药'      and "
                    "A.药品ID=D.ID and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))\r\n"
                    "       and D.服务对象<>0 "))},
        {"D511", true,
         wrapped(kDrugSelect +
                 u8("from 药品目录 A,药品信息 B,收费细目 D,药品剂型 E,(Select distinct 药品id,名称 from 药品别名) M ,"
                    "(select ID from 药品用途分类 start with ID=11 connect by prior id=上级ID) C where A.药名ID=B.药名ID and "
                    "B.剂型=E.编码(+) and d.id=M.药品ID(+) and B.材质分类='西成药' and B.用途分类ID=C.ID       and "
                    "D.服务对象<>0 and A.药品ID=D.ID and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))"))},
        {"CA2", true,
         wrapped(u8("select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from 收费项目目录   where ") +
                 current +
                 u8("  and 服务对象<>0 and 分类ID IN (Select ID From 收费分类目录 Start With ID=2Connect By Prior ID=上级ID)"))},
        {"RC", false,
         wrapped(u8("select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from 收费细目 where 末级=1 and "
                    "类别='C'  and 服务对象<>0 and ") +
                 current)},
        {"CC9001", false,
         wrapped(u8("select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from 收费细目 where 服务对象<>0 and "
                    "末级=1 and ") +
                 current + u8(" start with 上级ID=9001 connect by prior id=上级ID "))},
        {"Y0", true, kUnmatched},
        {"Y0", false, kUnmatched},
    };
}

class QueryTest10 : public kv::test::ItemsTest {};
class QueryTest9 : public kv::test::ItemsTest9 {};

// A node that is already shown does not reload, so another node is clicked first: D5 before Y0,
// and Y0 before every other node. Clearing the trace makes traced().last() the statement of this
// click.
void checkStatements(kv::test::ItemsTest& t, bool version10) {
    for (const StatementCase& c : statementCases()) {
        if (c.version10 != version10) continue;
        SCOPED_TRACE(c.key);
        t.click(QString::fromUtf8(c.key) == QLatin1String("Y0") ? QStringLiteral("D5") : QStringLiteral("Y0"));
        comlib::traceSink().clear();
        t.click(QString::fromUtf8(c.key));
        const QStringList traced = t.traced();
        ASSERT_FALSE(traced.isEmpty());
        EXPECT_EQ(traced.last(), c.statement);
        EXPECT_EQ(gstrSQL, c.statement);
    }
}

TEST_F(QueryTest10, EachKindOfNodeRunsItsStatement) {
    open();
    checkStatements(*this, true);
}

TEST_F(QueryTest9, EachKindOfNodeRunsItsStatement) {
    open();
    checkStatements(*this, false);
}

// 201 gets a second alias, so it is listed twice. 202's alias equals its generic name, so that row
// shows the plain name. The price of 100 ended two days ago and is left out of 201's sum.
TEST_F(QueryTest10, AliasesPricesAndTheZeroPriceOptionWithTheServerClock) {
    const QDateTime now = makeDateTime(2026, 3, 10, 10, 0, 0);
    // A second alias lists the drug twice; the generic name as alias adds nothing.
    exec(u8("Insert Into 药品别名 (药品ID, 名称) Values (201, '再林')"));
    exec(u8("Insert Into 药品别名 (药品ID, 名称) Values (202, '硝苯地平')"));
    // Current prices are summed; a finished one is not.
    exec(u8("Insert Into 收费价目 (收费细目ID, 现价, 执行日期, 终止日期) Values (201, 1.5, ?, NULL)"), {Variant(now.addDays(-1))});
    exec(u8("Insert Into 收费价目 (收费细目ID, 现价, 执行日期, 终止日期) Values (201, 100, ?, ?)"),
         {Variant(now.addDays(-30)), Variant(now.addDays(-2))});
    // 202's prices sum to nothing above zero.
    exec(u8("Update 收费价目 Set 现价=0 Where 收费细目ID=202"));
    open();
    click("D5");
    std::vector<QString> names;
    for (int r = 1; r < grid().Rows(); ++r) names.push_back(cell(r, items::col::收费细目));
    EXPECT_EQ(std::count(names.begin(), names.end(), u8("阿莫西林 〖阿莫仙〗")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u8("阿莫西林 〖再林〗")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u8("硝苯地平")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u8("硝苯地平 〖心痛定〗")), 1);
    const int amx = rowOf(201);
    EXPECT_EQ(cell(amx, items::col::价格), QStringLiteral("20.000"));
    EXPECT_EQ(cell(rowOf(202), items::col::价格), QString());
    EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目%1条").arg(grid().Rows() - 1));
    EXPECT_EQ(grid().TextMatrix(0, items::col::产地), u8("产地"));

    // The option applies at the next load.
    w->action("menZero")->trigger();
    click("E6");
    click("D5");
    EXPECT_EQ(cell(rowOf(202), items::col::价格), QStringLiteral("0.000"));
}

// 105's only price starts exactly at this time. Y0's strict start test leaves 105 out, while CA3
// goes through wrapped(), whose <= lets it show 8.000.
TEST_F(QueryTest10, TheUnmatchedListTakesPricesStartedBeforeNowTheMatchQueryUpToNow) {
    const QDateTime now = makeDateTime(2026, 3, 10, 10, 0, 0);
    exec(u8("Delete From 收费价目 Where 收费细目ID=105"));
    exec(u8("Insert Into 收费价目 (收费细目ID, 现价, 执行日期, 终止日期) Values (105, 8, ?, NULL)"), {Variant(now)});
    open();
    click("Y0");
    EXPECT_EQ(rowOf(105), 0);
    EXPECT_GT(rowOf(103), 0);
    click("CA3");
    ASSERT_GT(rowOf(105), 0);
    EXPECT_EQ(cell(rowOf(105), items::col::价格), QStringLiteral("8.000"));
    EXPECT_EQ(grid().TextMatrix(0, items::col::产地), u8("说明"));
}

// Neither a second click on D5 nor the refresh action traces a statement. Restore answers the 放弃修改
// question, reloads, and still finds 202 by its RowData.
TEST_F(QueryTest10, TheNodeAlreadyShownDoesNothingAndRestoreKeepsTheCurrentItem) {
    open();
    click("D5");
    grid().setRow(rowOf(202));
    comlib::traceSink().clear();
    click("D5");
    w->action("mnuViewRefresh")->trigger();
    EXPECT_TRUE(traced().isEmpty());
    // 还原 reloads from the database and keeps the item current.
    exec(u8("Update 收费细目 Set 名称='改名' Where ID=202"));
    grid().setTextMatrix(rowOf(202), items::col::医保项目编码, QStringLiteral("X"));
    w->MarkRowEdit();
    ui->answer(ui::vbYes, u8("放弃修改"));
    w->cmdRestore_Click();
    EXPECT_EQ(grid().RowData(grid().Row()), 202);
    EXPECT_EQ(cell(grid().Row(), items::col::医保项目编码), QString());
    EXPECT_FALSE(w->cmdSave()->isEnabled());
    EXPECT_FALSE(w->cmdRestore()->isEnabled());
}

// With 药品剂型 renamed the load fails. The grid is left with one empty row (RowData 0) and mstrKey is
// cleared, so the next click on E6 is not treated as already shown and loads again.
TEST_F(QueryTest10, AFailedLoadClearsTheGridAndTheNextClickLoadsAgain) {
    open();
    click("D5");
    exec(u8("Alter Table 药品剂型 Rename To 药品剂型_x"));
    click("E6");
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(grid().RowData(1), 0);
    EXPECT_EQ(w->mstrKey(), QString());
    exec(u8("Alter Table 药品剂型_x Rename To 药品剂型"));
    click("E6");
    EXPECT_EQ(w->mstrKey(), QStringLiteral("E6"));
    EXPECT_EQ(grid().RowData(1), 203);
}

// Answering No drops the edit and lets E6 load. The question's default button is expected to be 1.
TEST_F(QueryTest10, UnsavedEditsAskBeforeAnotherNodeLoads) {
    open();
    click("D5");
    grid().setRow(rowOf(201));
    grid().setTextMatrix(rowOf(201), items::col::医保项目编码, QStringLiteral("XY0001"));
    w->MarkRowEdit();
    // No: the edits are dropped and the node loads.
    ui->answer(ui::vbNo, u8("是否需要保存"));
    click("E6");
    EXPECT_EQ(w->mstrKey(), QStringLiteral("E6"));
    EXPECT_FALSE(w->cmdSave()->isEnabled());
    EXPECT_EQ(ui->shown().back().message.defaultButton(), 1);
}

}  // namespace
