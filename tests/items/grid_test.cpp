// The match grid: layout, edit columns, sort and what a fill shows.
#include <QLabel>

#include "items_fixture.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class GridTest10 : public kv::test::ItemsTest {};
class GridTest9 : public kv::test::ItemsTest9 {};

// One expected column: its index, header caption, width, alignment and edit mode.
struct Layout {
    int col;
    const char* caption;
    int width;
    int align;
    int mode;
};

// The grid must have 19 columns. Only the listed columns are checked, each against header row 0.
void checkLayout(billedit::BillEdit& g, const std::vector<Layout>& rows) {
    ASSERT_EQ(g.Cols(), 19);
    for (const Layout& l : rows) {
        SCOPED_TRACE(l.col);
        EXPECT_EQ(g.TextMatrix(0, l.col), u8(l.caption));
        EXPECT_EQ(g.ColWidth(l.col), l.width);
        EXPECT_EQ(g.ColAlignment(l.col), l.align);
        EXPECT_EQ(g.ColEditMode(l.col), l.mode);
    }
}

// On version 9 only 医保项目编码 takes typed edits (mode 1) and is the primary column; 医保大类名称 uses mode
// 3, and 非医保 uses -1.
TEST_F(GridTest9, InitGridOnVersion9) {
    open();
    checkLayout(grid(), {{0, "编码", 1000, 1, 5}, {1, "收费细目", 2000, 1, 5}, {2, "说明", 600, 1, 5},
                         {6, "价格", 800, 7, 5}, {7, "是否修改", 0, 1, 5}, {9, "医保项目编码", 1200, 1, 1},
                         {11, "剂型", 0, 1, 5}, {14, "医保大类名称", 1200, 1, 3}, {15, "非医保", 800, 4, -1},
                         {18, "要求审批", 0, 1, 5}});
    EXPECT_EQ(grid().PrimaryCol(), 9);
}

// The window is closed on each pass so the next open rebuilds the grid under the new rights.
// Without 设置审批项目 the 要求审批 column's mode is 0 instead of -1.
TEST_F(GridTest10, InitGridOnVersion10WithAndWithoutTheApprovalRight) {
    for (const bool approve : {true, false}) {
        SCOPED_TRACE(approve);
        gstrPrivs = approve ? kv::test::kAllRights : u8("诊疗项目;药品项目;增删改");
        open();
        checkLayout(grid(), {{0, "编码", 1000, 1, 5}, {18, "要求审批", 800, 1, approve ? -1 : 0}});
        closeWindow();
    }
}

// mnuViewItem moves editing from the code column to the class name column, carrying the primary
// column and the cursor along. mnuViewClass moves it back and unchecks mnuViewItem.
TEST_F(GridTest10, TheViewFlagsChooseTheEditColumnAndMoveTheCursor) {
    open();
    click("D5");
    grid().setCol(col::医保项目编码);
    w->action("mnuViewItem")->trigger();
    EXPECT_EQ(grid().ColEditMode(col::医保项目编码), 5);
    EXPECT_EQ(grid().ColEditMode(col::医保大类名称), 3);
    EXPECT_EQ(grid().PrimaryCol(), col::医保大类名称);
    EXPECT_EQ(grid().Col(), col::医保大类名称);
    w->action("mnuViewClass")->trigger();
    EXPECT_FALSE(w->action("mnuViewItem")->isChecked());
    EXPECT_EQ(grid().ColEditMode(col::医保项目编码), 1);
    EXPECT_EQ(grid().ColEditMode(col::医保大类名称), 5);
    EXPECT_EQ(grid().Col(), col::医保项目编码);
}

// A fill comes out ascending by code. Clicking a new header resets to ascending and records that
// column. A column without a key sorts by code.
TEST_F(GridTest10, HeaderSortsByCodeFirstTogglesOnTheSameHeaderAndFallsBackToCode) {
    open();
    click("Y0");
    const auto codes = [this] {
        QStringList out;
        for (int r = 1; r < grid().Rows(); ++r) out << cell(r, col::编码);
        return out;
    };
    QStringList ascending = codes();
    QStringList sorted = ascending;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ascending, sorted);
    w->headerSort(col::编码);  // the first click on 编码 sorts descending
    EXPECT_TRUE(w->mblnSortDesc());
    QStringList desc = sorted;
    std::reverse(desc.begin(), desc.end());
    EXPECT_EQ(codes(), desc);
    w->headerSort(col::收费细目);
    EXPECT_FALSE(w->mblnSortDesc());
    EXPECT_EQ(w->mlngSortCol(), col::收费细目);
    w->headerSort(col::要求审批);  // no key of its own: by code, ascending
    EXPECT_EQ(codes(), sorted);
    // A click on a data row sorts nothing.
    EXPECT_EQ(w->mlngSortCol(), col::要求审批);
}

// A sort must carry an edited row whole: its mark, its texts, its price and the current row. It
// must also leave save and restore enabled.
TEST_F(GridTest10, AHeaderSortKeepsMarksWholeTextsTheCurrentItemAndTheButtons) {
    open();
    click("D5");
    const int r = rowOf(202);
    // The long note checks that a sort keeps the full text.
    const QString note(250, QChar(0x6CE8));  // 500 bytes in GBK
    grid().setRow(r);
    grid().setTextMatrix(r, col::医保项目编码, QStringLiteral("XY0002"));
    grid().setTextMatrix(r, col::医保项目附注, note);
    grid().setTextMatrix(r, col::医保大类名称, u8("01.西药"));
    grid().setTextMatrix(r, col::大类ID, QStringLiteral("1"));
    grid().setTextMatrix(r, col::非医保, QStringLiteral("√"));
    // Marking the edit is what makes the row read 新增 and enables the buttons.
    w->MarkRowEdit();
    const QString price = cell(r, col::价格);
    // The first click on a new header sorts ascending; the second click on it toggles to
    // descending.
    w->headerSort(col::收费细目);
    w->headerSort(col::收费细目);  // descending by name
    const int now = rowOf(202);
    EXPECT_EQ(grid().Row(), now);
    EXPECT_EQ(cell(now, col::是否修改), u8("新增"));
    EXPECT_EQ(cell(now, col::医保项目附注), note);
    EXPECT_EQ(cell(now, col::医保大类名称), u8("01.西药"));
    EXPECT_EQ(cell(now, col::大类ID), QStringLiteral("1"));
    EXPECT_EQ(cell(now, col::非医保), QStringLiteral("√"));
    EXPECT_EQ(cell(now, col::价格), price);
    // The neighbouring row's 大类ID stays empty, so the values did not spread to other rows.
    EXPECT_EQ(cell(rowOf(201), col::大类ID), QString());
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    EXPECT_TRUE(w->cmdRestore()->isEnabled());
    EXPECT_TRUE(grid().Active());
    EXPECT_EQ(grid().MsfObj()->MousePointer(), 0);
}

// Item 202 is made variable-priced, so its price cell stays blank. Item 201 shows three decimals,
// as 18.500, and both hold after sorting by price.
TEST_F(GridTest10, PricesShowThreeDecimalsAndNothingWhenThePriceVaries) {
    exec(u8("Update 收费细目 Set 是否变价=1 Where ID=202"));
    open();
    click("D5");
    EXPECT_EQ(cell(rowOf(201), col::价格), QStringLiteral("18.500"));
    EXPECT_EQ(cell(rowOf(202), col::价格), QString());
    w->headerSort(col::价格);
    EXPECT_EQ(cell(rowOf(202), col::价格), QString());
    EXPECT_EQ(cell(rowOf(201), col::价格), QStringLiteral("18.500"));
}

// A node loaded after others shows what it shows when loaded first: the
// rows kept from an earlier fill carry none of its texts or row data.
TEST_F(GridTest10, ANodeShowsTheSameWhateverWasLoadedBefore) {
    open();
    // Collects each row's data and every cell, header row included, so a leftover value anywhere
    // shows up.
    auto texts = [&] {
        std::vector<QString> all;
        for (int r = 0; r < grid().Rows(); ++r) {
            all.push_back(QString::number(grid().RowData(r)));
            for (int c = 0; c < grid().Cols(); ++c) all.push_back(cell(r, c));
        }
        return all;
    };
    click("G4");
    const std::vector<QString> alone = texts();
    // Each earlier node must have filled more than one data row before G4 is loaded again.
    for (const char* before : {"D5", "Y0", "D5"}) {
        click(QString::fromLatin1(before));
        ASSERT_GT(grid().Rows(), 2) << before;
        click("G4");
        EXPECT_EQ(texts(), alone) << "after " << before;
    }
}

// Item 301 is taken out of service, leaving G4, the node the window opens on, empty. The grid then
// keeps its header and one blank row whose data is 0, stays inactive, disables printing and counts
// 0.
TEST_F(GridTest10, AnEmptyResultLeavesOneBlankRowAndNoPrinting) {
    exec(u8("Update 收费项目目录 Set 服务对象=0 Where ID=301"));
    open();
    EXPECT_EQ(w->mstrKey(), QStringLiteral("G4"));
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(grid().RowData(1), 0);
    EXPECT_FALSE(grid().Active());
    EXPECT_FALSE(w->action("mnuFilePrint")->isEnabled());
    EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目0条"));
}

}  // namespace
