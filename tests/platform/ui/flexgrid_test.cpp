/*
 * Tests a grid widget that works as a Qt item view but is driven through grid coordinates: Row and
 * Col, TextMatrix, sizes in twips, and fixed rows and columns that the model shows as its headers.
 * With one fixed row and one fixed column, grid cell (r, c) is model index (r - 1, c - 1). Data
 * reaches the grid from a recordset through setRecordset or from direct cell writes, and the tests
 * read it back through the grid's getters, through model() and its headers, and through the drawn
 * geometry. Several setters depend on order: Row and Col collapse the selection, so RowSel and
 * ColSel come after them, and the Cell setters act on whatever cell Row and Col last made current.
 */
#include "platform/ui/flexgrid.h"

#include "platform/core/error.h"
#include "support/test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

using namespace kv::ui;
using kv::test::u8;

namespace {

// Builds four fields and three records whose IDs are out of order (6001, 6003, 6002), so any sort
// shows; the 6003 record has a Null amount and date, and the cursor is left on the first record.
kv::RecordsetPtr sampleRecordset() {
    auto rs = kv::Recordset::create();
    rs->appendField(u8("结帐ID"), kv::ado::adInteger);
    rs->appendField(u8("姓名"), kv::ado::adVarChar, 20);
    rs->appendField(u8("金额"), kv::ado::adCurrency);
    rs->appendField(u8("日期"), kv::ado::adDate);
    rs->open();
    rs->appendRow({kv::Variant(6001), kv::Variant(u8("张三")), kv::Variant(kv::Currency::fromDouble(12.5)),
                   kv::Variant(kv::makeDateTime(2026, 3, 1))});
    rs->appendRow({kv::Variant(6003), kv::Variant(u8("李四")), kv::Variant::null(), kv::Variant::null()});
    rs->appendRow({kv::Variant(6002), kv::Variant(u8("王五")), kv::Variant(kv::Currency::fromDouble(-3)),
                   kv::Variant(kv::makeDateTime(2026, 3, 2, 8, 30))});
    rs->moveFirst();
    return rs;
}

class FlexGridTest : public ::testing::Test {
protected:
    // Sizes and shows the grid before each test; without processEvents the view has no layout yet
    // for visualRect, scrolling or clicks.
    void SetUp() override {
        grid.resize(480, 240);
        grid.show();
        QApplication::processEvents();
    }
    // One grid serves a whole test and is rebound for each case in a loop, so each case sets the
    // fixed columns it relies on.
    FlexGrid grid;
};

TEST_F(FlexGridTest, BindingShowsColumnNamesAndRowsInSortOrderKeepingTheCursor) {
    struct Case {
        int fixedCols;
        QString sort;
        std::vector<QString> ids;
    };
    // The third case adds a fixed column: the first field then sits at grid column 1, yet model
    // column 0 still names it, because the fixed column is the vertical header and not a model
    // column.
    const Case cases[] = {
        {0, QString(), {"6001", "6003", "6002"}},
        {0, u8("结帐ID desc"), {"6003", "6002", "6001"}},
        {1, u8("结帐ID"), {"6001", "6002", "6003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort.toStdString());
        auto rs = sampleRecordset();
        rs->setSort(c.sort);
        // Leaves the recordset cursor on its second record before binding, so the check below
        // shows that binding reads every row without moving it.
        rs->moveFirst();
        rs->moveNext();
        grid.setFixedCols(c.fixedCols);
        grid.setRecordset(rs);
        const int fc = c.fixedCols;
        // Four rows: the heading row of field names plus the three records.
        EXPECT_EQ(grid.Rows(), 4);
        EXPECT_EQ(grid.Cols(), fc + 4);
        EXPECT_EQ(grid.TextMatrix(0, fc), u8("结帐ID"));
        EXPECT_EQ(grid.TextMatrix(0, fc + 3), u8("日期"));
        EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), u8("结帐ID"));
        for (int r = 0; r < 3; ++r) EXPECT_EQ(grid.TextMatrix(r + 1, fc), c.ids[r]);
        EXPECT_EQ(rs->absolutePosition(), 2);  // the cursor did not move
        // After binding, the current cell is the first data row in the first column after the
        // fixed ones.
        EXPECT_EQ(grid.Row(), 1);
        EXPECT_EQ(grid.Col(), fc);
    }
    // Values as their text; Null as an empty cell.
    EXPECT_EQ(grid.TextMatrix(1, 2), u8("张三"));
    // These reads come from the last case, sorted ascending by ID with one fixed column: row 1 is
    // 6001, row 2 is 6002, row 3 is 6003, and the amount sits in grid column 3. 12.5 shows without
    // padding.
    EXPECT_EQ(grid.TextMatrix(1, 3), u8("12.5"));
    // Row 3 holds 6003 after the ascending sort, and its Null amount reads as an empty string.
    EXPECT_EQ(grid.TextMatrix(3, 3), QString());
    EXPECT_EQ(grid.TextMatrix(2, 3), u8("-3"));
}

// Widths are set and read in twips; a width of 0 hides the column, and a later nonzero width shows
// it again and reads back exactly.
TEST_F(FlexGridTest, ColWidthZeroHidesAndWidthsReadBackInTwips) {
    grid.setFixedCols(0);
    grid.setRecordset(sampleRecordset());
    grid.setColWidth(0, 0);
    grid.setColWidth(1, 1500);
    EXPECT_EQ(grid.ColWidth(0), 0);
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.ColWidth(1), 1500);
    EXPECT_EQ(grid.columnWidth(1), 100);  // 15 twips per pixel at 96 dpi
    grid.setColWidth(0, 900);
    EXPECT_FALSE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.ColWidth(0), 900);

    // With one fixed column, grid column 0 is the vertical header, so width 0 hides the header
    // itself and 300 shows it again.
    grid.setFixedCols(1);
    grid.setColWidth(0, 0);
    EXPECT_EQ(grid.ColWidth(0), 0);
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    grid.setColWidth(0, 300);
    EXPECT_EQ(grid.ColWidth(0), 300);
    EXPECT_FALSE(grid.verticalHeader()->isHidden());
}

TEST_F(FlexGridTest, RowDataColoursBoldAndAlignmentsReadBackAndReachTheView) {
    grid.setRows(5);
    grid.setCols(4);
    grid.setRowData(2, 6001);
    grid.setColData(3, -7);
    EXPECT_EQ(grid.RowData(2), 6001);
    EXPECT_EQ(grid.ColData(3), -7);

    grid.setRow(2);
    grid.setCol(1);
    // Colours are integers with red in the low byte: 15191994 is 0xE7CFBA, which gives red 186,
    // green 207 and blue 231 as the model reports below, and 0xFF is pure red.
    grid.setCellBackColor(15191994);
    grid.setCellForeColor(0xFF);
    grid.setCellFontBold(true);
    grid.setTextMatrix(2, 1, u8("12.50"));
    EXPECT_EQ(grid.CellBackColor(), 15191994);
    EXPECT_EQ(grid.CellForeColor(), 0xFF);
    EXPECT_TRUE(grid.CellFontBold());
    const QModelIndex cell = grid.model()->index(1, 0);  // grid cell (2, 1)
    EXPECT_EQ(grid.model()->data(cell, Qt::BackgroundRole).value<QBrush>().color(), QColor(186, 207, 231));
    EXPECT_EQ(grid.model()->data(cell, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_TRUE(grid.model()->data(cell, Qt::FontRole).value<QFont>().bold());

    struct Case {
        int code;
        QString text;
        Qt::Alignment expected;
    };
    // Each case rewrites grid cell (3, 2), which is model index (2, 1). The general code aligns by
    // content: 12.50 goes right and 张三 goes left, while the explicit codes ignore the text.
    const Case cases[] = {
        {flexAlignLeftCenter, "12.50", Qt::AlignLeft | Qt::AlignVCenter},
        {flexAlignCenterCenter, "abc", Qt::AlignHCenter | Qt::AlignVCenter},
        {flexAlignRightCenter, "abc", Qt::AlignRight | Qt::AlignVCenter},
        {flexAlignGeneral, "12.50", Qt::AlignRight | Qt::AlignVCenter},
        {flexAlignGeneral, u8("张三"), Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        grid.setColAlignment(2, c.code);
        grid.setTextMatrix(3, 2, c.text);
        EXPECT_EQ(grid.ColAlignment(2), c.code);
        EXPECT_EQ(Qt::Alignment(grid.model()->data(grid.model()->index(2, 1), Qt::TextAlignmentRole).toInt()),
                  c.expected)
            << c.code << " " << c.text.toStdString();
    }
    // The cell's own alignment wins over the column's; the fixed row has its own.
    grid.setRow(3);
    grid.setCol(2);
    // Grid cell (3, 2) was last left-aligned by the column's general code. CellAlignment reads
    // back the cell's own code.
    grid.setCellAlignment(flexAlignCenterCenter);
    EXPECT_EQ(grid.CellAlignment(), flexAlignCenterCenter);
    grid.setFixedAlignment(2, flexAlignCenterCenter);
    EXPECT_EQ(grid.FixedAlignment(2), flexAlignCenterCenter);
    // The heading of grid column 2 is model header section 1, because the one fixed column is
    // subtracted.
    EXPECT_EQ(Qt::Alignment(grid.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt()),
              Qt::AlignHCenter | Qt::AlignVCenter);
}

// With the repeat fill, setCellBackColor and setText reach every cell from Row, Col to RowSel,
// ColSel, here row 2, columns 0 to 3. With the single fill, only the current cell changes.
TEST_F(FlexGridTest, FillRepeatFormatsTheWholeSelectionAndSingleOnlyTheCurrentCell) {
    grid.setRows(4);
    grid.setCols(4);
    grid.setRow(2);
    grid.setCol(0);
    // ColSel is set after setRow and setCol, because those collapse the selection to the current
    // cell.
    grid.setColSel(3);
    grid.setFillStyle(flexFillRepeat);
    grid.setCellBackColor(0xFFFFFF);
    grid.setText(u8("x"));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.TextMatrix(2, c), u8("x"));
    grid.setFillStyle(flexFillSingle);
    grid.setCol(1);
    grid.setText(u8("y"));
    EXPECT_EQ(grid.TextMatrix(2, 1), u8("y"));
    EXPECT_EQ(grid.TextMatrix(2, 2), u8("x"));
    // Column 3 of row 2 got the back colour during the repeat fill. Row 1 never did, and an
    // uncoloured cell reads 0.
    grid.setCol(3);
    EXPECT_EQ(grid.CellBackColor(), 0xFFFFFF);
    grid.setRow(1);
    EXPECT_EQ(grid.CellBackColor(), 0);
}

// CellLeft and CellTop give the current cell's corner in the grid widget's coordinates, in twips
// at 15 per pixel. CellWidth and CellHeight include the one-pixel grid line. Here 300 twips is 20
// pixels, 1200 is 80 and 450 is 30.
TEST_F(FlexGridTest, CellGeometryInTwipsAgreesWithTheDrawnCell) {
    grid.setRecordset(sampleRecordset());  // one fixed column
    grid.setColWidth(0, 300);
    grid.setColWidth(2, 1200);
    grid.setRowHeight(2, 450);
    QApplication::processEvents();
    // visualRect is in viewport coordinates. This offset moves it into the grid widget's
    // coordinates, past the headers.
    const QPoint vp = grid.viewport()->mapTo(&grid, QPoint());
    for (int r : {1, 2, 3})
        for (int c : {1, 2, 4}) {
            grid.setRow(r);
            grid.setCol(c);
            const QRect drawn = grid.visualRect(grid.model()->index(r - 1, c - 1)).translated(vp);
            EXPECT_EQ(grid.CellLeft(), drawn.left() * 15) << r << "," << c;
            EXPECT_EQ(grid.CellTop(), drawn.top() * 15) << r << "," << c;
            // The drawn cell and its grid line.
            EXPECT_EQ(grid.CellWidth(), (drawn.width() + 1) * 15);
            EXPECT_EQ(grid.CellHeight(), (drawn.height() + 1) * 15);
        }
    grid.setRow(2);
    // 450 twips is 30 pixels. By the loop's rule the drawn row is 29 pixels plus the grid line, so
    // the set height reads back unchanged.
    EXPECT_EQ(grid.CellHeight(), 450);
    EXPECT_EQ(grid.RowHeight(2), 450);
    grid.setCol(2);
    EXPECT_EQ(grid.CellWidth(), 1200);
    // The heading row and the fixed column are cells too.
    grid.setRow(0);
    // For row 0 the cell is the horizontal header, so its top and height are the header's.
    EXPECT_EQ(grid.CellTop(), grid.horizontalHeader()->mapTo(&grid, QPoint()).y() * 15);
    EXPECT_EQ(grid.CellHeight(), grid.horizontalHeader()->height() * 15);
}

// 201 rows are the heading plus 200 data rows, each numbered by the text written into column 0.
TEST_F(FlexGridTest, TopRowScrollsAndReadsBack) {
    grid.setFixedCols(0);
    grid.setCols(3);
    grid.setRows(201);
    for (int r = 1; r <= 200; ++r) grid.setTextMatrix(r, 0, QString::number(r));
    EXPECT_EQ(grid.TopRow(), 1);
    grid.setTopRow(50);
    // Lets the scroll take effect before TopRow and rowAt are read.
    QApplication::processEvents();
    EXPECT_EQ(grid.TopRow(), 50);
    // rowAt works in model rows, so grid row 50 is model row 49.
    EXPECT_EQ(grid.rowAt(0), 49);
    EXPECT_TRUE(grid.RowIsVisible(50));
    // Row 10 lies above the scrolled view, so it reads as not visible even though it exists.
    EXPECT_FALSE(grid.RowIsVisible(10));
    grid.setTopRow(1);
    EXPECT_EQ(grid.TopRow(), 1);
}

// KeyPress receives the character by reference, and a handler that sets it to 0 drops the key,
// which then counts as accepted. KeyDown gets the key code: for x that is 88, the upper-case
// letter, while KeyPress saw lower-case x (120). Return is 13 in both.
TEST_F(FlexGridTest, KeyPressHandlerMayDropTheKeyAndKeyCodesFollowTheWindows) {
    grid.setRows(3);
    std::vector<int> pressed, down;
    QObject::connect(&grid, &FlexGrid::KeyPress, [&](int& key) {
        pressed.push_back(key);
        if (key == 'x') key = 0;
    });
    QObject::connect(&grid, &FlexGrid::KeyDown, [&](int& code, int) { down.push_back(code); });
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&grid, &x);
    EXPECT_TRUE(x.isAccepted());  // dropped by the handler
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&grid, &enter);
    // No handler dropped Return, so the grid leaves it unaccepted for its parent window.
    EXPECT_FALSE(enter.isAccepted());  // goes on to the window
    EXPECT_EQ(pressed, (std::vector<int>{'x', 13}));
    EXPECT_EQ(down, (std::vector<int>{88, 13}));
}

TEST_F(FlexGridTest, ClickMovesTheCurrentCellWithEventsAndHeadingClickIsMouseRowZero) {
    grid.setRecordset(sampleRecordset());
    QApplication::processEvents();
    int rowColChanges = 0, enters = 0, clicks = 0;
    QObject::connect(&grid, &FlexGrid::RowColChange, [&] { ++rowColChanges; });
    QObject::connect(&grid, &FlexGrid::EnterCell, [&] { ++enters; });
    QObject::connect(&grid, &FlexGrid::Click, [&] { ++clicks; });
    // Model index (2, 1) is grid cell (3, 2) once the fixed row and the fixed column are counted.
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));  // grid (3, 2)
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.MouseRow(), 3);
    EXPECT_EQ(grid.MouseCol(), 2);
    // One left click raises each of RowColChange, EnterCell and Click exactly once.
    EXPECT_EQ(rowColChanges, 1);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(clicks, 1);

    auto* header = grid.horizontalHeader();
    // Five pixels into model header section 2, which is grid column 3.
    const int x = header->sectionViewportPosition(2) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    EXPECT_EQ(grid.MouseRow(), 0);
    EXPECT_EQ(grid.MouseCol(), 3);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(grid.Row(), 3);  // a heading click does not move the current cell
}

TEST_F(FlexGridTest, SortAddItemRemoveItemAndClear) {
    grid.setFixedCols(0);
    grid.setCols(2);
    grid.setRows(1);
    grid.setTextMatrix(0, 0, u8("编码"));
    // AddItem appends a row from tab-separated cell texts, so rows 1 to 3 hold 10, 9 and 100 in
    // column 0.
    for (const char* t : {"10\tb", "9\ta", "100\tc"}) grid.AddItem(u8(t));
    // Tags the row holding 9, so that after sorting the tag can be seen moving with it.
    grid.setRowData(2, 9);
    grid.setRow(1);
    grid.setCol(0);  // Row and Col collapse the selection: RowSel after them
    grid.setRowSel(3);
    struct Case {
        int code;
        std::vector<QString> expected;
    };
    // The generic sort compares numbers as numbers. The string sort compares text character by
    // character, so 10 comes before 100, and 100 before 9.
    const Case cases[] = {
        {flexSortGenericAscending, {"9", "10", "100"}},
        {flexSortNumericDescending, {"100", "10", "9"}},
        {flexSortStringAscending, {"10", "100", "9"}},
    };
    for (const Case& c : cases) {
        grid.setSort(c.code);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(grid.TextMatrix(r + 1, 0), c.expected[r]) << c.code;
    }
    // Row data and the other cells travel with their row.
    grid.setSort(flexSortGenericAscending);
    EXPECT_EQ(grid.RowData(1), 9);
    EXPECT_EQ(grid.TextMatrix(1, 1), u8("a"));
    // Removes the row that now holds 9, leaving 10 and 100 under the heading.
    grid.RemoveItem(1);
    EXPECT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.TextMatrix(1, 0), u8("10"));
    // Given an index, AddItem inserts at that row instead of appending.
    grid.AddItem(u8("1\tz"), 1);
    EXPECT_EQ(grid.TextMatrix(1, 1), u8("z"));
    grid.Clear();
    // Clear empties every text, the heading included, but keeps the four rows (0 to 3), so reading
    // row 4 throws.
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.TextMatrix(0, 0), QString());
    EXPECT_THROW(grid.TextMatrix(4, 0), kv::Error);
}

TEST_F(FlexGridTest, RedrawOffDefersPaintingAndTwentyThousandRowsBindQuickly) {
    auto rs = kv::Recordset::create();
    // Builds 20000 records of 15 text fields, each cell naming its record and field. With the
    // heading, the bound grid has 20001 rows.
    for (int c = 0; c < 15; ++c) rs->appendField(QStringLiteral("c%1").arg(c), kv::ado::adVarChar, 20);
    rs->open();
    for (int r = 0; r < 20000; ++r) {
        std::vector<kv::Variant> row;
        for (int c = 0; c < 15; ++c) row.emplace_back(QStringLiteral("%1-%2").arg(r).arg(c));
        rs->appendRow(std::move(row));
    }
    rs->moveFirst();
    // Redraw maps to the widget's updatesEnabled, so the binding and the write below happen while
    // painting is off.
    grid.setRedraw(false);
    EXPECT_FALSE(grid.updatesEnabled());
    grid.setFixedCols(0);
    grid.setRecordset(rs);
    // The last data row is 20000 because row 0 is the heading.
    grid.setTextMatrix(20000, 14, u8("末"));
    grid.setRedraw(true);
    EXPECT_TRUE(grid.updatesEnabled());
    EXPECT_EQ(grid.Rows(), 20001);
    EXPECT_EQ(grid.TextMatrix(20000, 14), u8("末"));
    grid.setTopRow(19990);
    QApplication::processEvents();
    // The check is a range rather than the exact row: it asks only that the scroll reached the end
    // of the data.
    EXPECT_GE(grid.TopRow(), 19980);
}

TEST_F(FlexGridTest, ScreenshotOfABoundGrid) {
    grid.setRecordset(sampleRecordset());
    grid.setColWidth(0, 300);
    grid.setRow(2);
    grid.setCol(1);
    grid.setColSel(grid.Cols() - 1);
    // The repeat fill colours row 2 from column 1 to the last column. The single fill that follows
    // makes only the current cell bold.
    grid.setFillStyle(flexFillRepeat);
    grid.setCellBackColor(15191994);
    grid.setFillStyle(flexFillSingle);
    grid.setCellFontBold(true);
    grid.setColAlignment(3, flexAlignRightCenter);
    EXPECT_FALSE(kv::test::saveScreenshot(&grid, QStringLiteral("flexgrid")).isEmpty());
}

}  // namespace

TEST(FlexGridMerge, AMergedRowShowsRunsOfEqualCellsAsOneCell) {
    FlexGrid g;
    g.setFixedCols(0);
    g.setCols(4);
    g.setRows(4);
    // Grid row 2 is model row 1, below the default fixed heading row. Each case turns merging on
    // again before writing, and a span is checked only where it starts. For example, A, B, B, C
    // gives spans 1, 2 and 1, with the second B inside the span started by the first.
    const struct {
        const char* cells[4];
        int spans[4];  // the span starting at each column (0: inside a span)
    } cases[] = {
        {{"标题", "标题", "标题", "标题"}, {4, 0, 0, 0}},
        {{"名称", "下限", "上限", "备注"}, {1, 1, 1, 1}},
        {{"A", "A", "B", "B"}, {2, 0, 2, 0}},
        {{"A", "B", "B", "C"}, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        g.setMergeRow(2, true);
        for (int col = 0; col < 4; ++col) g.setTextMatrix(2, col, u8(c.cells[col]));
        for (int col = 0; col < 4; ++col) {
            if (c.spans[col]) {
                EXPECT_EQ(g.columnSpan(1, col), c.spans[col]) << c.cells[0] << c.cells[1] << col;
            }
        }
    }
    // Unmerged, the row shows every cell; the heading row is never merged.
    g.setMergeRow(2, false);
    EXPECT_EQ(g.columnSpan(1, 1), 1);
    EXPECT_FALSE(g.MergeRow(2));
    g.setMergeRow(0, true);
    for (int col = 0; col < 4; ++col) g.setTextMatrix(0, col, u8("标题"));
    EXPECT_TRUE(g.MergeRow(0));
}

TEST(FlexGridMerge, MergedRowsKeepTheirSpansWhenRowsComeAndGo) {
    FlexGrid g;
    // With no fixed rows, grid rows and model rows coincide, so columnSpan takes the grid row
    // directly.
    g.setFixedRows(0);
    g.setFixedCols(0);
    g.setCols(3);
    g.setRows(3);
    for (int col = 0; col < 3; ++col) g.setTextMatrix(2, col, u8("费用档"));
    g.setMergeRow(2, true);
    EXPECT_EQ(g.columnSpan(2, 0), 3);
    g.RemoveItem(0);  // the merged row moves up
    // The merge flag travels with its row up to row 1, while the row that moved to row 0 is not
    // merged.
    EXPECT_TRUE(g.MergeRow(1));
    EXPECT_EQ(g.columnSpan(1, 0), 3);
    EXPECT_EQ(g.columnSpan(0, 0), 1);
    // Shrinking to one row drops rows 1 and 2 with their flags, so the rows grown back are new and
    // unmerged.
    g.setRows(1);  // dropped with its row
    g.setRows(3);
    EXPECT_FALSE(g.MergeRow(1));
    EXPECT_EQ(g.columnSpan(1, 0), 1);
    // Rows run from 0 to 2, so row 5 is out of range and throws.
    EXPECT_THROW(g.setMergeRow(5, true), kv::Error);
}
namespace {

TEST(FlexGridPointerTest, MousePointerElevenShowsTheHourglassAndZeroTheDefault) {
    FlexGrid g;
    EXPECT_EQ(g.MousePointer(), 0);
    g.setMousePointer(11);
    EXPECT_EQ(g.MousePointer(), 11);
    // The cursor is set on the viewport, where the pointer sits over the cells.
    EXPECT_EQ(g.viewport()->cursor().shape(), Qt::WaitCursor);
    g.setMousePointer(0);
    EXPECT_EQ(g.MousePointer(), 0);
    EXPECT_EQ(g.viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace

namespace {

TEST(FlexGridCornerTest, TheCellWhereFixedRowAndColumnMeetShowsItsText) {
    FlexGrid g;
    g.setRows(3);
    g.setCols(3);
    g.setTextMatrix(0, 0, QString::fromUtf8("段"));
    g.resize(300, 200);
    g.show();
    QApplication::processEvents();
    // Cell (0, 0) lies where the two headers meet. A label of this name shows its text, sized to
    // the vertical header's width and the horizontal header's height.
    auto* corner = g.findChild<QLabel*>(QStringLiteral("FlexGridCorner"));
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->text(), QString::fromUtf8("段"));
    EXPECT_EQ(corner->width(), g.verticalHeader()->width());
    EXPECT_EQ(corner->height(), g.horizontalHeader()->height());
    // Without a fixed column there is no corner.
    g.setFixedCols(0);
    QApplication::processEvents();
    EXPECT_FALSE(corner->isVisible());
}

}  // namespace

namespace {

// Emptying the texts of a run of rows leaves what setTextMatrix(r, c, "")
// on each of their cells would: the other rows, the formats, the row data
// and the spans of merged rows follow.
TEST(FlexGridClearRowTexts, EmptiesOnlyTheTextsOfTheRows) {
    FlexGrid g;
    g.setFixedCols(0);
    g.setCols(3);
    g.setRows(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) g.setTextMatrix(r, c, QStringLiteral("%1%2").arg(r).arg(c));
    g.setRowData(2, 42);
    g.setRow(2);
    g.setCol(1);
    g.setCellBackColor(15191994);
    // Row 3 merges its three equal cells. With the one fixed row it is model row 2, hence the span
    // checked at (2, 0).
    g.setMergeRow(3, true);
    for (int c = 0; c < 3; ++c) g.setTextMatrix(3, c, u8("合计"));
    ASSERT_EQ(g.columnSpan(2, 0), 3);

    // The arguments are the first and last rows, inclusive: rows 1 to 3 lose their texts, while
    // rows 0 and 4 keep theirs.
    g.clearRowTexts(1, 3);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.TextMatrix(r, c), r >= 1 && r <= 3 ? QString() : QStringLiteral("%1%2").arg(r).arg(c))
                << r << "," << c;
    EXPECT_EQ(g.RowData(2), 42);
    g.setRow(2);
    g.setCol(1);
    EXPECT_EQ(g.CellBackColor(), 15191994);
    EXPECT_TRUE(g.MergeRow(3));
    EXPECT_EQ(g.columnSpan(2, 0), 3);  // three equal (empty) cells: one span, as after setTextMatrix
    g.clearRowTexts(4, 3);             // an empty run: nothing
    EXPECT_EQ(g.TextMatrix(4, 0), QStringLiteral("40"));
    // The last row is 4, so a run ending at 5 throws.
    EXPECT_THROW(g.clearRowTexts(1, 5), kv::Error);
}

}  // namespace

// A key column of width 0 made current (as a window does after binding) does
// not stop the keys: Up, Down, PageDown and Ctrl+End move the row, the
// column stays the hidden key column; Right leaves it for a shown one.
TEST_F(FlexGridTest, ArrowKeysMoveTheRowFromAHiddenCurrentColumn) {
    grid.setFixedCols(0);
    grid.setRecordset(sampleRecordset());
    // Grid column 0 is the ID field, hidden by width 0 and then made current, as a window leaves
    // it after binding.
    grid.setColWidth(0, 0);
    grid.setRow(1);
    grid.setCol(0);
    grid.setFocus();
    QApplication::processEvents();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row, col;
    } steps[] = {
        {Qt::Key_Down, {}, 2, 0},   {Qt::Key_Down, {}, 3, 0},     {Qt::Key_Up, {}, 2, 0},
        {Qt::Key_PageUp, {}, 1, 0}, {Qt::Key_PageDown, {}, 3, 0}, {Qt::Key_Right, {}, 3, 1},
    };
    // With three data rows, PageDown and PageUp stop at rows 3 and 1. The row changes while the
    // column stays 0, until Right moves to the first shown column.
    for (const auto& s : steps) {
        QTest::keyClick(&grid, s.key, s.mods);
        EXPECT_EQ(grid.Row(), s.row) << s.key;
        EXPECT_EQ(grid.Col(), s.col) << s.key;
    }
}

// Only the left button moves the current cell: the right button over another
// row reports the row under the pointer and leaves the current row.
TEST_F(FlexGridTest, TheRightButtonLeavesTheCurrentCell) {
    grid.setRecordset(sampleRecordset());
    grid.setRow(1);
    grid.setCol(1);
    int moves = 0, ups = 0;
    QObject::connect(&grid, &FlexGrid::RowColChange, [&] { ++moves; });
    // MouseUp reports the button as a code, with the right button as 2, and the counter counts
    // only those.
    QObject::connect(&grid, &FlexGrid::MouseUp, [&](int button, int, int, int) { ups += button == 2; });
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));  // grid (3, 2)
    QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    // MouseRow names the row under the pointer even though the current row stays 1.
    EXPECT_EQ(grid.MouseRow(), 3);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(ups, 1);
}

// Cell writes inside a batch reach the view as one change over the cells
// written, when the (outermost) batch ends; heading writes are not held,
// and a grid with drawing off announces nothing.
TEST_F(FlexGridTest, CellBatchAnnouncesTheWrittenCellsOnceWhenItEnds) {
    // The writes at grid cells (2, 4), (3, 2) and (2, 5) become model cells (1, 3), (2, 1) and (1,
    // 4). The single dataChanged at the end covers their bounding rectangle: rows 1 to 2, columns
    // 1 to 4.
    grid.setRows(6);
    grid.setCols(6);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    QAbstractItemModel* model = grid.model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy headings(model, &QAbstractItemModel::headerDataChanged);
    {
        const FlexGrid::CellBatch batch(grid);
        grid.setTextMatrix(2, 4, QStringLiteral("a"));
        {
            // The inner batch's end announces nothing; only the outermost batch's end does.
            const FlexGrid::CellBatch inner(grid);
            grid.setTextMatrix(3, 2, QStringLiteral("b"));
        }
        // Row 0 is the heading, which goes to headerDataChanged at once instead of waiting for the
        // batch.
        grid.setTextMatrix(0, 3, QStringLiteral("heading"));
        EXPECT_EQ(headings.count(), 1);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(grid.TextMatrix(2, 4), QStringLiteral("a"));  // written at once, announced later
        grid.setTextMatrix(2, 5, QStringLiteral("c"));
    }
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex topLeft = changed[0][0].value<QModelIndex>();
    const QModelIndex bottomRight = changed[0][1].value<QModelIndex>();
    // Model coordinates: the fixed row and column are the headers.
    EXPECT_EQ(std::pair(topLeft.row(), topLeft.column()), std::pair(1, 1));
    EXPECT_EQ(std::pair(bottomRight.row(), bottomRight.column()), std::pair(2, 4));
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QStringLiteral("b"));

    // Rows removed inside the batch: only the cells that still stand.
    {
        const FlexGrid::CellBatch batch(grid);
        grid.setTextMatrix(5, 3, QStringLiteral("gone"));
        grid.setTextMatrix(1, 3, QStringLiteral("kept"));
        // Grid row 5 is model row 4. Shrinking to three rows leaves model rows 0 and 1, so the
        // announced range stops at row 1.
        grid.setRows(3);
    }
    const QList<QVariant> last = changed.takeLast();
    EXPECT_EQ(last[1].value<QModelIndex>().row(), 1);

    changed.clear();
    // With drawing off, the batch's end announces nothing.
    grid.setRedraw(false);
    {
        const FlexGrid::CellBatch batch(grid);
        grid.setTextMatrix(1, 1, QStringLiteral("quiet"));
    }
    EXPECT_EQ(changed.count(), 0);
    grid.setRedraw(true);
}

// A loop holding one batch over many rows announces what it has written
// before it lets events run; the batch goes on and announces only the cells
// written after that when it ends.
TEST_F(FlexGridTest, AnnouncedCellsLeaveTheBatchOpenForTheNextWrites) {
    grid.setRows(8);
    grid.setCols(4);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    auto rect = [&](int i) {
        const QModelIndex a = changed[i][0].value<QModelIndex>(), b = changed[i][1].value<QModelIndex>();
        return std::array{a.row(), a.column(), b.row(), b.column()};
    };
    {
        const FlexGrid::CellBatch batch(grid);
        grid.setTextMatrix(1, 2, QStringLiteral("a"));
        grid.setTextMatrix(3, 3, QStringLiteral("b"));
        // Announces the cells held so far: grid cells (1, 2) and (3, 3) are model cells (0, 1) and
        // (2, 2), whose rectangle runs from 0, 1 to 2, 2. The batch stays open and starts holding
        // anew.
        grid.announceCells();
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(rect(0), (std::array{0, 1, 2, 2}));
        grid.announceCells();  // nothing written since
        EXPECT_EQ(changed.count(), 1);
        grid.setTextMatrix(6, 1, QStringLiteral("c"));
        EXPECT_EQ(changed.count(), 1);
    }
    ASSERT_EQ(changed.count(), 2);
    // Only the write made after the announcement, grid (6, 1) or model (5, 0), is announced when
    // the batch ends.
    EXPECT_EQ(rect(1), (std::array{5, 0, 5, 0}));
    grid.announceCells();  // no batch: nothing held
    EXPECT_EQ(changed.count(), 2);
}

// A row made current while the current cell is in a hidden key column (a
// find, a sort that keeps its item) is brought into sight as the view would
// bring a shown cell.
TEST_F(FlexGridTest, ARowMadeCurrentInAHiddenColumnIsScrolledIntoSight) {
    auto rs = kv::Recordset::create();
    rs->appendField(u8("ID"), kv::ado::adInteger);
    rs->appendField(u8("名称"), kv::ado::adVarChar, 20);
    rs->open();
    for (int i = 1; i <= 200; ++i) rs->appendRow({kv::Variant(i), kv::Variant(QStringLiteral("第%1行").arg(i))});
    grid.setFixedCols(0);
    grid.setRecordset(rs);
    grid.setColWidth(0, 0);
    grid.setCol(0);
    // The rows go far down, then near the top, then to the middle, so the view must scroll both
    // ways.
    for (const int row : {180, 5, 120}) {
        grid.setRow(row);
        QApplication::processEvents();
        // The hidden current column cannot be seen, so the test checks that shown column 1 of the
        // current row lies in the viewport.
        const QRect seen = grid.visualRect(grid.model()->index(row - grid.FixedRows(), 1));
        EXPECT_TRUE(grid.viewport()->rect().contains(seen.center())) << row;
        EXPECT_EQ(grid.Col(), 0);
    }
}

// A double-click raises DblClick over a data cell only: below the last row,
// on a column heading or on the fixed column beside a row it names no row
// (MouseRow and MouseCol still name the cell under the mouse).
TEST_F(FlexGridTest, ADoubleClickOffTheDataCellsRaisesNothing) {
    grid.setFixedCols(1);
    grid.setRecordset(sampleRecordset());
    QApplication::processEvents();
    const QRect last = grid.visualRect(grid.model()->index(grid.model()->rowCount() - 1, 1));
    QHeaderView* top = grid.horizontalHeader();
    QHeaderView* side = grid.verticalHeader();
    ASSERT_TRUE(top->isVisible());
    ASSERT_TRUE(side->isVisible());
    const struct {
        const char* name;
        QWidget* widget;
        QPoint at;
        int raised, mouseRow, mouseCol;
    } rows[] = {
        {"below the rows", grid.viewport(), QPoint(last.center().x(), last.bottom() + last.height() * 2), 0, -1, -1},
        {"a heading", top->viewport(), QPoint(top->sectionViewportPosition(1) + 4, top->height() / 2), 0, 0, 2},
        {"the fixed column", side->viewport(), QPoint(side->width() / 2, side->sectionViewportPosition(1) + 4), 0, 2,
         0},
        {"a cell", grid.viewport(), last.center(), 1, 3, 2},
    };
    // Each case counts on its own connection, which is dropped afterwards, so counts never carry
    // across cases. Header section 1 is grid column 2 on top and grid row 2 at the side, and a
    // mouseRow of -1 leaves MouseRow and MouseCol unchecked.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int raised = 0;
        const QMetaObject::Connection c = QObject::connect(&grid, &FlexGrid::DblClick, [&] { ++raised; });
        if (row.widget == grid.viewport()) {
            // The point below the rows must still lie inside the viewport; otherwise the
            // double-click would miss the grid and a count of zero would prove nothing.
            ASSERT_LT(row.at.y(), grid.viewport()->height());
        }
        QTest::mouseDClick(row.widget, Qt::LeftButton, {}, row.at);
        EXPECT_EQ(raised, row.raised);
        if (row.mouseRow >= 0) {
            EXPECT_EQ(grid.MouseRow(), row.mouseRow);
            EXPECT_EQ(grid.MouseCol(), row.mouseCol);
        }
        QObject::disconnect(c);
    }
}
