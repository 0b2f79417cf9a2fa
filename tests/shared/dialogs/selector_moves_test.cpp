// The selectors under the operator's hand: whatever moves the highlight, Enter
// takes the row the operator sees highlighted, and only that one.
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeWidget>

#include "dialog_fixture.h"
#include "platform/ui/listview.h"
#include "shared/dialogs/frmListSel.h"
#include "shared/dialogs/frmPubSel.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::dialogs::frmPubSel;
using kv::test::u8;

namespace {

// Adds nothing to DialogTest; the test below relies on its ui->dialog hook, which runs a callback
// on the window named frmListSel once ShowSelect shows it.
class SelectorMovesTest : public kv::test::DialogTest {};

// Grid selector over three drugs.  Each move starts on B02 (the search put
// it there) and ends with Enter where the move left the focus.
TEST_F(SelectorMovesTest, TheGridSelectorTakesTheHighlightedRow) {
    using Act = std::function<void(frmListSel&)>;
    // Builds a move that sends one key, with optional modifiers, to the grid itself, not to
    // whatever holds the focus.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](frmListSel& d) { QTest::keyClick(d.mshSelect(), k, m); };
    };
    // Builds a move that clicks the centre of column 1 in a 0-based row: rows follow the appended
    // order, so click(2) lands on C03.
    const auto click = [](int row) {
        return [row](frmListSel& d) {
            QTableWidget* g = d.mshSelect();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, 1)).center());
        };
    };
    // Each entry names the move, does it after the search has put the highlight on B02, and gives
    // the 编码 expected both highlighted and taken.
    const struct {
        const char* move;
        Act act;
        const char* taken;  // "" = nothing
    } moves[] = {
        {"click on a row", click(2), "C03"},
        {"click below the rows",
         [](frmListSel& d) {
             // A click 5 pixels above the viewport's bottom, below the three rows, must leave B02
             // highlighted rather than clear it.
             QWidget* vp = d.mshSelect()->viewport();
             QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, vp->height() - 5));
         },
         "B02"},
        {"Ctrl+Space", key(Qt::Key_Space, Qt::ControlModifier), "B02"},
        {"Ctrl+click on the row", [](frmListSel& d) {
             // A Ctrl+click on row 1, which is B02 and already highlighted, must not deselect it:
             // the expected code is still B02.
             QTableWidget* g = d.mshSelect();
             QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, g->visualItemRect(g->item(1, 1)).center());
         }, "B02"},
        {"Down", key(Qt::Key_Down), "C03"},
        {"Up", key(Qt::Key_Up), "A01"},
        {"Home", key(Qt::Key_Home, Qt::ControlModifier), "A01"},
        {"End", key(Qt::Key_End, Qt::ControlModifier), "C03"},
        {"the access key of 查找, then typing",
         [](frmListSel& d) {
             // Alt+F is sent to the dialog, not the grid, so the typed "cx" goes wherever the
             // access key moved the focus; the expected C03 is the row whose 简码 is CXX.
             QTest::keyClick(&d, Qt::Key_F, Qt::AltModifier);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cx"));
         },
         "C03"},
        {"chosen by the search, then a click on it", click(1), "B02"},
    };
    // Every move gets a fresh recordset and a fresh dialog, so no highlight or cursor position
    // carries over from the move before.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        RecordsetPtr rs = Recordset::create();
        // The fields are 20-character varchars; 编码 is the field whose value the test reads back
        // from the recordset after ShowSelect.
        for (const char* f : {"编码", "名称", "简码"}) rs->appendField(u8(f), ado::adVarChar, 20);
        rs->open();
        rs->appendRow({"A01", u8("阿司匹林"), "ASPL"});
        rs->appendRow({"B02", u8("布洛芬"), "BLF"});
        rs->appendRow({"C03", u8("cold片"), "CXX"});
        // The cursor starts on A01, so after ShowSelect the value of 编码 shows which row the dialog
        // left the recordset on.
        rs->moveFirst();
        QString highlighted;
        ui->dialog("frmListSel", [&](QDialog& dd) {
            auto& d = kv::test::shown<frmListSel>(dd);
            QApplication::setActiveWindow(&d);
            d.txtFind()->setText(QStringLiteral("BL"));  // B02, by the search
            // The focus goes back to the grid after the search text is set, so the keyed moves act
            // on the grid and not on the find box.
            d.mshSelect()->setFocus();
            m.act(d);
            // The highlighted code is read before Enter so that what the operator saw and what was
            // taken are compared separately; a row of -1 gives an empty string.
            const int row = d.highlightedRow();
            highlighted = row < 0 ? QString() : d.mshSelect()->item(row, 0)->text();
            // Enter goes to the focused widget, which after the access-key move is the find box,
            // so Enter must take the row from there as well.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return dd.result();
        });
        // Every move in the table expects a row taken, so ShowSelect must report true and leave
        // the recordset on the highlighted row.
        const bool took = frmListSel::ShowSelect(rs, u8("编码"), u8("选择"), QString(), false);
        EXPECT_EQ(highlighted, QString::fromUtf8(m.taken));
        ASSERT_TRUE(took);
        EXPECT_EQ(rs->value(u8("编码")).toText(), QString::fromUtf8(m.taken));
    }
}

// The fixture adds unit rows to 合约单位 for the tree-and-list selector tests.
class TreeAndListMovesTest : public kv::test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Group 机关 (ID 1) has three units in the order 市教育局, 市财政局, 区政府; group 企业 (ID 6) has one
        // unit, 钢铁厂. The group rows have 末级 0 and the unit rows 末级 1.
        exec(u8("INSERT INTO 合约单位 (ID,上级ID,末级,编码,名称,地址) VALUES "
                "(1,NULL,0,'01','机关',NULL),(3,1,1,'0101','市教育局','SJY'),(4,1,1,'0102','市财政局','SCZ'),"
                "(5,1,1,'0103','区政府','QZF'),(6,NULL,0,'02','企业',NULL),(7,6,1,'0201','钢铁厂','GTC')"));
    }
};

// The tree-and-list selector on group 机关: every move in the list leaves one
// unit highlighted, and 确定 or Enter takes that unit.
TEST_F(TreeAndListMovesTest, TheTreeAndListSelectorTakesTheHighlightedUnit) {
    using Act = std::function<void(frmPubSel&)>;
    // The list widget's current view is the widget that receives every key and click below.
    const auto list = [](frmPubSel& d) { return d.lvw()->currentView(); };
    const auto key = [list](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [list, k, m](frmPubSel& d) { QTest::keyClick(list(d), k, m); };
    };
    // Clicks the centre of a model row in column 0; with 机关 listed, row 0 is 市教育局, row 1 is 市财政局
    // and row 2 is 区政府.
    const auto click = [list](int row) {
        return [list, row](frmPubSel& d) {
            QTest::mouseClick(list(d)->viewport(), Qt::LeftButton, {},
                              list(d)->visualRect(d.lvw()->model()->index(row, 0)).center());
        };
    };
    const struct {
        const char* move;
        Act act;
        const char* now;  // the unit left highlighted, from 市教育局 clicked first
    } moves[] = {
        {"click on a unit", click(2), "区政府"},
        {"click below the units",
         [list](frmPubSel& d) {
             QWidget* vp = list(d)->viewport();
             QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, vp->height() - 5));
         },
         "市教育局"},
        {"Ctrl+Space", key(Qt::Key_Space, Qt::ControlModifier), "市教育局"},
        {"Down", key(Qt::Key_Down), "市财政局"},
        {"Up", key(Qt::Key_Up), "市教育局"},
        {"Home", key(Qt::Key_Home), "市教育局"},
        {"End", key(Qt::Key_End), "区政府"},
        {"the access key of 查找, then typing",
         [](frmPubSel& d) {
             // Alt+F moves the focus to the find box; the typed "0103" is the 编码 of 区政府, which
             // must then be highlighted.
             QTest::keyClick(&d, Qt::Key_F, Qt::AltModifier);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0103"));
         },
         "区政府"},
        {"chosen by the search, then a click on it",
         [click](frmPubSel& d) {
             // The search for 0102 picks 市财政局, and a click on row 1 must keep it rather than move
             // the highlight elsewhere.
             d.txtFind()->setText(QStringLiteral("0102"));
             click(1)(d);
         },
         "市财政局"},
    };
    // i alternates how each move ends, Enter on even entries and 确定 on odd ones, and it marks
    // entry 4, the Up move, which needs its own starting row.
    int i = 0;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        QString highlighted;
        const bool byEnter = i % 2 == 0;
        ui->dialog("frmPubSel", [&](QDialog& dd) {
            auto& d = kv::test::shown<frmPubSel>(dd);
            QApplication::setActiveWindow(&d);
            // Node _1 is the group 机关; clicking it lists its three units before any move is made.
            d.clickNode(d.node(QStringLiteral("_1")));
            click(0)(d);  // 市教育局
            list(d)->setFocus();
            if (i == 4) click(1)(d);  // Up starts on 市财政局
            m.act(d);
            // selectedIndex gives -1 when nothing is selected, which becomes an empty string;
            // column 1 shows the unit's 名称, the field checked after ShowSelect.
            const int row = d.lvw()->selectedIndex();
            highlighted = row < 0 ? QString() : d.lvw()->text(row, 1);
            // Enter goes to the focused widget, which after the access-key move is the find box
            // rather than the list.
            if (byEnter)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
            return dd.result();
        });
        // The query reads 合约单位 as a tree from its root rows down through the 上级ID links; the
        // returned recordset must hold only the unit that was highlighted.
        RecordsetPtr rs = frmPubSel::ShowSelect(nullptr, u8("select ID,上级ID,末级,编码,名称,地址 from 合约单位 Start With 上级ID is NULL "
                                                           "Connect by Prior ID=上级ID"),
                                                2, u8("工作单位"), false);
        EXPECT_EQ(highlighted, u8(m.now));
        ASSERT_TRUE(rs);
        // Exactly one record comes back, whichever way the move ended.
        ASSERT_EQ(rs->recordCount(), 1);
        EXPECT_EQ(rs->value(u8("名称")).toText(), u8(m.now));
        ++i;
    }
}

// A click below the nodes of the tree keeps the group highlighted and its
// units listed.
TEST_F(TreeAndListMovesTest, AClickBelowTheTreeKeepsTheGroupAndItsUnits) {
    // A click on 企业 (node _6) lists its one unit; the click that follows lands 5 pixels above the
    // bottom of the tree, below every node, and must change neither the current node nor the
    // selection.
    ui->dialog("frmPubSel", [&](QDialog& dd) {
        auto& d = kv::test::shown<frmPubSel>(dd);
        QTreeWidget* tree = d.tvw_s();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(d.node("_6")).center());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 5));
        EXPECT_EQ(tree->currentItem(), d.node("_6"));
        EXPECT_TRUE(d.node("_6")->isSelected());
        // The list still shows 企业's one unit, so the click below the nodes did not reload the list
        // or empty it.
        EXPECT_EQ(d.lvw()->count(), 1);
        EXPECT_EQ(d.lvw()->text(0, 1), u8("钢铁厂"));
        // Ctrl+Space on the tree must not clear the selection on _6 either.
        QTest::keyClick(tree, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_TRUE(d.node("_6")->isSelected());
        // 确定 is pressed without touching the list, and the record returned must be 钢铁厂, the only
        // unit listed.
        QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
        return dd.result();
    });
    RecordsetPtr rs = frmPubSel::ShowSelect(nullptr, u8("select ID,上级ID,末级,编码,名称,地址 from 合约单位 Start With 上级ID is NULL "
                                                       "Connect by Prior ID=上级ID"),
                                            2, u8("工作单位"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(u8("名称")).toText(), u8("钢铁厂"));
}

}  // namespace
