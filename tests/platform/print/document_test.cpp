// The grid as the print document takes it.
#include "platform/print/document.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace kv;
using kv::test::u8;

TEST(PrintDocument, AMergedRowPrintsEachRunOfEqualCellsOnce) {
    ui::FlexGrid g;
    g.setFixedRows(0);
    g.setFixedCols(0);
    g.setCols(4);
    g.setRows(2);
    for (int c = 0; c < 4; ++c) {
        g.setColWidth(c, 900);
        g.setTextMatrix(0, c, u8("标题"));
        g.setTextMatrix(1, c, u8("标题"));
    }
    g.setTextMatrix(0, 3, u8("尾"));
    g.setMergeRow(0, true);
    const print::PrintTable t = print::tableOf(g);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (std::vector<QString>{u8("标题"), "", "", u8("尾")}));
    EXPECT_EQ(t.rows[1], (std::vector<QString>(4, u8("标题"))));  // not merged: every cell
    // The run stands across its three columns; the row that is not merged
    // has no spans.
    ASSERT_GE(t.spans.size(), 1u);
    EXPECT_EQ(t.spans[0], (std::vector<int>{3, 0, 0, 1}));
    EXPECT_TRUE(t.spans.size() < 2 || t.spans[1].empty());
}
