// The grids' font against the column widths the windows were drawn with:
// a text that the host's 9-point 宋体 showed whole in a column shows whole
// here.
#include "platform/ui/flexgrid.h"

#include "support/test_support.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using namespace kv::ui;
using kv::test::u8;

namespace {

// The text the grid draws in a cell (elided with "…" when it is too wide).
QString shownText(FlexGrid& g, int row, int col) {
    const QModelIndex index = g.model()->index(row - g.FixedRows(), col);
    QStyleOptionViewItem option;
    option.initFrom(g.viewport());
    option.rect = g.visualRect(index);
    option.font = g.font();
    option.fontMetrics = g.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = g.TextMatrix(row, col);
    option.textElideMode = g.textElideMode();
    const QRect textRect = g.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &g);
    const int margin = g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1;
    return option.fontMetrics.elidedText(option.text, Qt::ElideRight, textRect.width() - 2 * margin);
}

TEST(GridFont, TextsThatFitTheHostsColumnsFitHere) {
    // Columns of the windows with widths in twips and the longest texts
    // their data give them.
    const struct {
        const char* grid;
        int twips;
        const char* text;
    } cells[] = {
        {"预交 日期", 1050, "2026-12-14"},
        {"预交 单据号", 1100, "Y0000005"},
        {"预交 余额", 1100, "123456.00"},
        {"预交 结算方式", 620, "支票"},
        {"结算方式 结算方式", 1200, "医保帐户"},
        {"结算方式 金额", 1000, "12345.67"},
        {"帐户 卡号", 1200, "0001234567"},
    };
    FlexGrid g;
    g.setFixedCols(0);
    g.setCols(int(std::size(cells)));
    g.setRows(2);
    for (int c = 0; c < g.Cols(); ++c) {
        g.setColWidth(c, cells[c].twips);
        g.setTextMatrix(1, c, u8(cells[c].text));
    }
    g.resize(1200, 200);
    g.show();
    QApplication::processEvents();
    for (int c = 0; c < g.Cols(); ++c) EXPECT_EQ(shownText(g, 1, c).toStdString(), cells[c].text) << cells[c].grid;
}

}  // namespace
