// Insurance parameters, private settings, recordset tests, the first value
// of a query, and window and cell positions.
#include "shared/params.h"

#include <QTableWidget>

#include "platform/ui/flexgrid.h"

#include "platform/settings/registry.h"
#include "shared_fixture.h"

using namespace kv;
using kv::test::SharedTest;

using kv::test::u8;

class ParamsTest : public SharedTest {};

TEST_F(ParamsTest, GetInsurePara) {
    // Seeds parameters for classes 697 and 698. gintInsure is set to 698 for calls that pass class
    // 0.
    db->execNative(QStringLiteral("Delete From 保险参数 Where 险类 In (697, 698)"));
    db->execNative(
        QStringLiteral("Insert Into 保险参数 (险类, 参数名, 参数值) Values "
                       "(697, '服务器地址', '  http://x  '), (697, '空白', '   '), "
                       "(697, 'O''Brien', 'yes'), (698, '服务器地址', 'http://698')"));
    gintInsure = 698;
    struct Case {
        const char* name;
        const char* def;
        int cls;
        const char* expected;
    };
    // Values come back trimmed. A blank-only or missing value falls back to the default. A name
    // with an apostrophe matches its row. A name made of quoted text matches none and gives the
    // default.
    const std::vector<Case> cases = {
        {"服务器地址", "", 697, "http://x"},
        {"空白", "d", 697, "d"},
        {"没有", "", 697, ""},
        {"没有", "缺省", 697, "缺省"},
        {"O'Brien", "", 697, "yes"},
        {"服务器地址", "", 0, "http://698"},
        {"x' or '1'='1", "safe", 697, "safe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetInsurePara(u8(c.name), u8(c.def), c.cls), u8(c.expected));
    }
}

TEST_F(ParamsTest, PrivateSettingsRoundTripUnderTheOperatorsSection) {
    gUserInfo.用户名 = QStringLiteral("demo");
    // The section joins 私有模块, the upper-cased user name and 农合, so "demo" becomes DEMO.
    EXPECT_EQ(PrivateSection(), QStringLiteral("私有模块\\DEMO\\农合"));
    EXPECT_EQ(GetPrivateSetting(QStringLiteral("保险帐户\\字体大小"), QStringLiteral("9")),
              QStringLiteral("9"));
    SavePrivateSetting(QStringLiteral("保险帐户\\字体大小"), QStringLiteral("12"));
    SavePrivateSetting(QStringLiteral("提取方式"), QStringLiteral("a'b"));
    EXPECT_EQ(GetPrivateSetting(QStringLiteral("保险帐户\\字体大小")), QStringLiteral("12"));
    EXPECT_EQ(GetPrivateSetting(QStringLiteral("提取方式")), QStringLiteral("a'b"));
    // The saved value sits in the registry under KAVLOR at that section, with the apostrophe kept.
    EXPECT_EQ(registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("私有模块\\DEMO\\农合"),
                                   QStringLiteral("提取方式")),
              QStringLiteral("a'b"));
    // Another operator does not see them; an empty user name has its own section.
    gUserInfo.用户名.clear();
    // An empty user name leaves a doubled backslash, a section of its own that sees none of DEMO's
    // values.
    EXPECT_EQ(PrivateSection(), QStringLiteral("私有模块\\\\农合"));
    EXPECT_EQ(GetPrivateSetting(QStringLiteral("提取方式"), QStringLiteral("none")), QStringLiteral("none"));
    SavePrivateSetting(QStringLiteral("提取方式"), QStringLiteral("1"));
    EXPECT_EQ(GetPrivateSetting(QStringLiteral("提取方式")), QStringLiteral("1"));
}

TEST_F(ParamsTest, IsRecEmpty) {
    RecordsetPtr none;
    RecordsetPtr closed = Recordset::create();
    RecordsetPtr empty = db->openRecordset(QStringLiteral("Select 参数号 From 系统参数表 Where 参数号=-1"));
    RecordsetPtr past = db->openRecordset(QStringLiteral("Select 参数号 From 系统参数表"));
    past->moveLast();
    past->moveNext();
    RecordsetPtr onRow = db->openRecordset(QStringLiteral("Select 参数号 From 系统参数表"));
    onRow->moveFirst();
    // A null pointer, a never-opened recordset, one with no rows and one moved past its last row
    // all count as empty. Only a recordset standing on a row does not.
    const std::vector<std::pair<RecordsetPtr, bool>> cases = {
        {none, true}, {closed, true}, {empty, true}, {past, true}, {onRow, false}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsRecEmpty(cases[i].first), cases[i].second);
    }
}

TEST_F(ParamsTest, GetSQLValue) {
    db->execNative(
        QStringLiteral("Insert Into 系统参数表 (参数号, 参数名, 参数值) Values "
                       "(700, '空', NULL), (701, '带空格', '  v  ')"));
    struct Case {
        const char* sql;
        const char* expected;
    };
    // No row and a NULL value both give an empty string, and text is trimmed. Only the first
    // column is read: the value of parameter 9 is "2". A failing query also gives an empty string,
    // without any message.
    const std::vector<Case> cases = {
        {"Select 参数值 From 系统参数表 Where 参数号=-1", ""},
        {"Select 参数值 From 系统参数表 Where 参数号=700", ""},
        {"Select 参数值 From 系统参数表 Where 参数号=701", "v"},
        {"Select 参数值, 参数名 From 系统参数表 Where 参数号=9", "2"},
        {"Select nonsense From 没有的表", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(GetSQLValue(u8(c.sql)), u8(c.expected));
    }
    EXPECT_TRUE(ui->shown().empty());  // no message, no question
    // An empty SQL argument makes GetSQLValue run the text held in gstrSQL.
    gstrSQL = QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=14");
    EXPECT_EQ(GetSQLValue(QString()), QStringLiteral("分币方式"));
}

TEST(Positions, PixelsToTwips) {
    struct Case {
        QRect px;
        double tx, ty;
        TwipsRect expected;
    };
    // Expected values are left, top, right and bottom in twips, with right = (x+width)·tx. For
    // example (10+100)·15 = 1650 and (20+25)·15 = 675. In the 7.5 case each half rounds to the
    // even integer.
    const std::vector<Case> cases = {
        {QRect(10, 20, 100, 25), 15, 15, {150, 300, 1650, 675}},
        {QRect(0, 0, 1, 1), 12, 12, {0, 0, 12, 12}},
        {QRect(1, 3, 2, 2), 7.5, 7.5, {8, 22, 22, 38}},  // 7.5 → 8, 22.5 → 22, 37.5 → 38
    };
    for (const auto& c : cases) EXPECT_EQ(PixelsToTwips(c.px, c.tx, c.ty), c.expected);
}

TEST(Positions, SetGridColorStripesRowsBelowTheHeaderRow) {
    QTableWidget grid(5, 3);
    // An OLE colour is 0x00BBGGRR, so the low byte is red.
    const long color = 0x00C0E0FF;  // OLE colour: red FF, green E0, blue C0
    SetGridColor(&grid, color);
    // Row 0 gets no item. From row 1 on, odd rows are white and even rows take the colour.
    EXPECT_EQ(grid.item(0, 0), nullptr);
    const QColor even(0xFF, 0xE0, 0xC0);
    for (int r = 1; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.item(r, c)->background().color(), r % 2 ? QColor(Qt::white) : even)
                << r << "," << c;
    // The walk ends with the last row current, all three of its cells selected and updates on
    // again.
    EXPECT_EQ(grid.currentRow(), 4);
    EXPECT_EQ(grid.selectedItems().size(), 3);
    EXPECT_TRUE(grid.updatesEnabled());

    // A grid with only its heading row gets no items and keeps updates on.
    QTableWidget headerOnly(1, 3);
    SetGridColor(&headerOnly, color);
    EXPECT_EQ(headerOnly.item(0, 0), nullptr);
    EXPECT_TRUE(headerOnly.updatesEnabled());
}

// The flex grid's stripes, with the current cell the walk leaves: the last
// row selected across, drawing on, the heading row untouched; on a grid
// without data rows nothing moves.
TEST(Positions, SetGridColorStripesAFlexGridAndLeavesTheLastRowCurrent) {
    const long color = 0x00C0E0FF;
    const struct {
        int rows, cols, startRow, startCol;
    } cases[] = {{5, 3, 2, 1}, {200, 3, 7, 1}, {2, 4, 1, 2}, {1, 3, 0, 1}};
    for (const auto& c : cases) {
        ui::FlexGrid g;
        g.setCols(c.cols);
        g.setRows(c.rows);
        g.setFixedCols(0);
        g.setRow(c.startRow);
        g.setCol(c.startCol);
        // The view's selection changes when the current cell moves: once to
        // the last row, not row after row.
        int selections = 0;
        QObject::connect(g.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selections; });
        SetGridColor(&g, color);
        const std::string at = std::to_string(c.rows) + "x" + std::to_string(c.cols);
        EXPECT_LE(selections, 3) << at;
        EXPECT_TRUE(g.Redraw()) << at;
        EXPECT_EQ(g.FillStyle(), ui::flexFillSingle) << at;
        const int last = c.rows > 1 ? c.rows - 1 : c.startRow;
        EXPECT_EQ(g.Row(), last) << at;
        EXPECT_EQ(g.RowSel(), last) << at;
        EXPECT_EQ(g.Col(), c.rows > 1 ? 0 : c.startCol) << at;
        if (c.rows > 1) {
            EXPECT_EQ(g.ColSel(), c.cols - 1) << at;
        }
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) {
                g.setRow(r);
                g.setCol(col);
                // Row 0 keeps back colour 0, odd rows read 0xFFFFFF, and even rows read 0xC0E0FF,
                // the colour passed in.
                EXPECT_EQ(g.CellBackColor(), r == 0 ? 0 : r % 2 ? 0xFFFFFF : 0xC0E0FF) << at << " " << r << "," << col;
            }
    }
}

TEST(Positions, GetCellPosFollowsTheCellAndTheGridsScreenOrigin) {
    QTableWidget grid(4, 3);
    grid.move(40, 30);
    grid.show();
    grid.setCurrentCell(1, 1);
    float x1 = 0, y1 = 0;
    GetCellPos(x1, y1, &grid);
    // One row further down: lower by that row's height.
    grid.setCurrentCell(2, 1);
    float x2 = 0, y2 = 0;
    GetCellPos(x2, y2, &grid);
    // The row step is converted with the grid's logical DPI at 1440 twips per inch. The
    // screen-origin shift below is checked at a fixed 15 twips per pixel.
    const double tppY = 1440.0 / grid.logicalDpiY();
    EXPECT_FLOAT_EQ(x2, x1);
    EXPECT_NEAR(y2 - y1, grid.rowHeight(2) * tppY, 0.01);
    // The grid moved 10 pixels right and 4 down: 15 twips per pixel.
    const QPoint before = grid.mapToGlobal(QPoint(0, 0));
    grid.move(50, 34);
    const QPoint after = grid.mapToGlobal(QPoint(0, 0));
    float x3 = 0, y3 = 0;
    GetCellPos(x3, y3, &grid);
    EXPECT_NEAR(x3 - x2, (after.x() - before.x()) * 15.0, 0.01);
    EXPECT_NEAR(y3 - y2, (after.y() - before.y()) * 15.0, 0.01);
}
