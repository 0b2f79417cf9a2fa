// The class tree under the operator's hand: whatever moves its highlight,
// the node highlighted is the node whose items the grid holds, the class the
// print is titled with and the class the finder searches.
#include "items_fixture.h"

#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "items/frm保险项目查找.h"

using namespace kv;
using kv::test::u8;

namespace {

class TreeMovesTest : public kv::test::ItemsTest9 {
public:
    void SetUp() override {
        ItemsTest9::SetUp();
        open();
        w->show();
        // Showing the window, making it active and focusing the tree let the QTest key clicks
        // below reach the tree. Without focus, Up, Down, Home, End and type-ahead would not move
        // the current item.
        QApplication::setActiveWindow(w);
        tree()->setFocus();
    }
    QTreeWidget* tree() { return w->tvwMain_S(); }
    // Clicks the centre of the node's visual rectangle. The assert fails with the key named when
    // no node has that key; it ends only this helper, not the test.
    void mouseOn(const QString& key) {
        QTreeWidgetItem* n = node(key);
        ASSERT_NE(n, nullptr) << key.toStdString();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(n).center());
    }
    // The node's key is kept in UserRole of column 0. A null node gives an empty string, so a move
    // that has no item above or below compares as empty.
    static QString keyOf(const QTreeWidgetItem* n) { return n ? n->data(0, Qt::UserRole).toString() : QString(); }
    // Climbs to the top-level ancestor, because the print title and the finder's first class
    // option use the top-level text. For example, CC9002 sits under CC9001, which sits under RC,
    // so CC9002 gives RC's text.
    static QString topText(QTreeWidgetItem* n) {
        while (n && n->parent()) n = n->parent();
        return n ? n->text(0) : QString();
    }
    // The grid's items that do not belong to the node: of another charge
    // category, or (for the unmatched node) matched for the class.
    long strangers(const QString& key) {
        // Row 0 is the header. Only rows with a positive RowData carry an item ID, so a grid
        // holding just an empty row yields no IDs.
        QStringList ids;
        for (int r = 1; r < grid().Rows(); ++r)
            if (grid().RowData(r) > 0) ids << QString::number(grid().RowData(r));
        // With no IDs the query would end in "In ()", so an empty grid counts as zero strangers.
        if (ids.isEmpty()) return 0;
        const QString in = ids.join(u',');
        // The Y0 node must hold no item that already has a match for 险类 697. Any other key carries
        // its charge category as its second character: for "RC" the query counts items whose 类别 is
        // not "C".
        if (key == QLatin1String("Y0"))
            return long(scalar(u8("Select Count(*) From 保险支付项目 Where 险类=697 And 收费细目ID In (%1)").arg(in)).toLong());
        return long(scalar(u8("Select Count(*) From 收费细目 Where ID In (%1) And 类别<>?").arg(in), {key.mid(1, 1)}).toLong());
    }
};

TEST_F(TreeMovesTest, EveryMoveLoadsTheHighlightedNodeForTheGridThePrintAndTheFinder) {
    using Self = TreeMovesTest;
    // Builds an action that presses key k, with modifiers m, on the tree.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](Self& t) { QTest::keyClick(t.tree(), k, m); };
    };
    // selectNode highlights a node from code. The cases that use it check that a later Enter,
    // Space or click on that node still loads it.
    const auto byCode = [](const char* k) {
        return [k](Self& t) { t.w->selectNode(t.node(QString::fromUtf8(k))); };
    };
    const struct {
        const char* move;
        const char* from;  // clicked first
        std::function<void(Self&)> act;
        std::function<QString(Self&)> now;
    } moves[] = {
        {"click on a node", "RC", [](Self& t) { t.mouseOn(QStringLiteral("RD")); }, [](Self&) { return QStringLiteral("RD"); }},
        {"click on empty space", "RD",
         [](Self& t) {
             // Clicks 3 px inside the bottom-right corner of the viewport, the point this case
             // treats as empty space; the highlight is expected to stay on RD.
             QWidget* vp = t.tree()->viewport();
             QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() - 3, vp->height() - 3));
         },
         [](Self&) { return QStringLiteral("RD"); }},
        {"Ctrl+Space", "RD", key(Qt::Key_Space, Qt::ControlModifier), [](Self&) { return QStringLiteral("RD"); }},
        {"Down", "RC", key(Qt::Key_Down), [](Self& t) { return keyOf(t.tree()->itemBelow(t.node("RC"))); }},
        {"Up", "RD", key(Qt::Key_Up), [](Self& t) { return keyOf(t.tree()->itemAbove(t.node("RD"))); }},
        {"Home", "RD", key(Qt::Key_Home), [](Self&) { return QStringLiteral("RC"); }},
        {"End", "RC", key(Qt::Key_End), [](Self&) { return QStringLiteral("Y0"); }},
        {"type-ahead", "RC", [](Self& t) { kv::test::typeText(t.tree(), u8("【Z")); }, [](Self&) { return QStringLiteral("RZ"); }},
        {"Enter on a node chosen by code", "RC",
         [byCode](Self& t) {
             byCode("RZ")(t);
             QTest::keyClick(t.tree(), Qt::Key_Return);
         },
         [](Self&) { return QStringLiteral("RZ"); }},
        {"Space on a node chosen by code", "RC",
         [byCode](Self& t) {
             byCode("RD")(t);
             QTest::keyClick(t.tree(), Qt::Key_Space);
         },
         [](Self&) { return QStringLiteral("RD"); }},
        {"a click on a node chosen by code", "RC",
         [byCode](Self& t) {
             byCode("RZ")(t);
             t.mouseOn(QStringLiteral("RZ"));
         },
         [](Self&) { return QStringLiteral("RZ"); }},
    };
    // Each move first clicks its `from` node, then acts, then checks the highlight, the loaded
    // key, the print title, the grid, the status count and the finder against the same expected
    // key.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        mouseOn(QString::fromUtf8(m.from));
        // Confirms that the starting click loaded `from`, so a wrong result is blamed on the move
        // and not on the start.
        ASSERT_EQ(w->mstrKey(), QString::fromUtf8(m.from));
        // The expected key is worked out before the move, from the tree as it stood; for Down from
        // RC it is RC's itemBelow.
        const QString expected = m.now(*this);
        m.act(*this);
        QTreeWidgetItem* highlighted = tree()->currentItem();
        EXPECT_EQ(keyOf(highlighted), expected);
        // The current item must also be selected, not merely current.
        EXPECT_TRUE(highlighted && highlighted->isSelected());
        EXPECT_EQ(w->mstrKey(), expected);
        EXPECT_EQ(w->printObject().Title.Text, topText(highlighted) + u8("类收费细目医保项目对应表"));
        EXPECT_EQ(strangers(expected), 0);
        // When row 1 holds an item, the count is Rows()-1; with 3 rows that shows 2. When the grid
        // has only an empty row, the count shows 0.
        EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目%1条").arg(grid().RowData(1) > 0 ? grid().Rows() - 1 : 0));
        // A finder built on the window offers the highlighted top-level class as its first option.
        items::frm保险项目查找 finder(w);
        EXPECT_EQ(finder.optClass(0)->text(), topText(highlighted));
    }
}

// The operator clicks 【C】检查 and presses Down twice: the grid, the print's
// title and the refresh all follow the class highlighted.
TEST_F(TreeMovesTest, DownTwiceThenPrintTitlesTheHighlightedClass) {
    mouseOn(QStringLiteral("RC"));
    QTest::keyClick(tree(), Qt::Key_Down);
    QTest::keyClick(tree(), Qt::Key_Down);
    QTreeWidgetItem* highlighted = tree()->currentItem();
    // Confirms that the two Down presses really left RC before checking what followed the move.
    ASSERT_NE(keyOf(highlighted), QStringLiteral("RC"));
    EXPECT_EQ(w->mstrKey(), keyOf(highlighted));
    EXPECT_EQ(w->printObject().Title.Text, topText(highlighted) + u8("类收费细目医保项目对应表"));
    EXPECT_EQ(strangers(keyOf(highlighted)), 0);
    // A refresh must keep the highlighted node loaded rather than fall back to the first node.
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_EQ(w->mstrKey(), keyOf(highlighted));
}

}  // namespace
