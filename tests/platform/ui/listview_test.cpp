#include "platform/ui/listview.h"

#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using kv::ui::ListView;
using kv::test::u8;

namespace {

// Three keyed items; every itemClick is logged with what the list then
// reports as its selected item.
struct List {
    ListView list{{u8("名称"), u8("说明")}};
    QStringList log;

    List() {
        list.resize(400, 300);
        list.add("K1", u8("甲"), "", {"a"});
        list.add("K2", u8("乙"), "", {"b"});
        list.add("K3", u8("丙"), "", {"c"});
        QObject::connect(&list, &ListView::itemClick, [this](int index) {
            log << QStringLiteral("%1 selected %2").arg(list.key(index), list.selectedKey());
        });
        list.show();
        QApplication::setActiveWindow(&list);
        list.select(0);
    }
    void click(int index) {
        QAbstractItemView* view = list.currentView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(list.model()->index(index, 0)).center());
    }
};

// In every view style a click raises itemClick once, for the clicked item,
// with the selection already on it; a key move does the same; the window's
// own select() and a second click on the selected item raise nothing, but a
// click on the item the window selected itself does.
TEST(ListViewTest, ItemClickComesOnceWithTheSelectionOnTheClickedItem) {
    for (int view : {ListView::LargeIcon, ListView::SmallIcon, ListView::List, ListView::Report}) {
        SCOPED_TRACE(view);
        List l;
        l.list.setView(view);
        l.click(2);
        EXPECT_EQ(l.log, QStringList{QStringLiteral("K3 selected K3")});
        l.click(2);
        EXPECT_EQ(l.log.size(), 1);
        l.click(1);
        EXPECT_EQ(l.log.last(), QStringLiteral("K2 selected K2"));
        l.log.clear();
        QTest::keyClick(l.list.currentView(), Qt::Key_Home);
        EXPECT_EQ(l.log, QStringList{QStringLiteral("K1 selected K1")});
        l.log.clear();
        l.list.select(2);
        EXPECT_TRUE(l.log.isEmpty());
        EXPECT_EQ(l.list.selectedKey(), QStringLiteral("K3"));
        l.click(2);  // chosen by the window, now clicked by the operator
        EXPECT_EQ(l.log, QStringList{QStringLiteral("K3 selected K3")});
        l.click(2);
        EXPECT_EQ(l.log.size(), 1);
    }
}

// Every way the operator moves the selection (or presses a key on the item
// the window chose) ends with one selected item, and itemClick names it
// whenever it is news; nothing leaves a list with items without a selection.
TEST(ListViewTest, EveryMoveOfTheOperatorEndsOnOneSelectedItemAndTellsIt) {
    struct Move {
        const char* name;
        int from;            // selected by the window before the move
        bool multi;
        std::function<void(List&)> act;
        const char* selected;
        QStringList log;
    };
    const auto keys = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        return [key, mods](List& l) { QTest::keyClick(l.list.currentView(), key, mods); };
    };
    const auto emptySpace = [](List& l) {
        QAbstractItemView* view = l.list.currentView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->viewport()->height() - 5));
    };
    const auto ctrlClick = [](List& l) {
        QAbstractItemView* view = l.list.currentView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(l.list.model()->index(1, 0)).center());
    };
    const QString k1 = QStringLiteral("K1 selected K1"), k2 = QStringLiteral("K2 selected K2"),
                  k3 = QStringLiteral("K3 selected K3");
    const std::vector<Move> moves{
        {"click on an item", 0, false, [](List& l) { l.click(2); }, "K3", {k3}},
        {"click on empty space", 1, false, emptySpace, "K2", {}},
        {"Ctrl+Space", 1, false, keys(Qt::Key_Space, Qt::ControlModifier), "K2", {k2}},
        {"Ctrl+click on the selected item", 1, false, ctrlClick, "K2", {k2}},
        {"Down", 0, false, keys(Qt::Key_Down), "K2", {k2}},
        {"Up", 2, false, keys(Qt::Key_Up), "K2", {k2}},
        {"Home", 2, false, keys(Qt::Key_Home), "K1", {k1}},
        {"End", 0, false, keys(Qt::Key_End), "K3", {k3}},
        {"End on the last item", 2, false, keys(Qt::Key_End), "K3", {k3}},
        {"type-ahead", 0, false, [](List& l) { kv::test::typeText(l.list.currentView(), u8("丙")); }, "K3", {k3}},
        {"click on empty space, multiple", 1, true, emptySpace, "K2", {}},
        {"Ctrl+click on the only selected item, multiple", 1, true, ctrlClick, "K2", {k2}},
        {"Ctrl+Space, multiple", 1, true, keys(Qt::Key_Space, Qt::ControlModifier), "K2", {k2}},
    };
    for (int view : {ListView::Report, ListView::List}) {
        for (const Move& m : moves) {
            SCOPED_TRACE(QStringLiteral("%1 in view %2").arg(QString::fromUtf8(m.name)).arg(view).toStdString());
            List l;
            l.list.setView(view);
            l.list.setMultiSelect(m.multi);
            l.list.currentView()->setFocus();
            l.list.select(m.from);
            l.log.clear();
            m.act(l);
            EXPECT_EQ(l.list.selectedKey(), QString::fromUtf8(m.selected));
            EXPECT_EQ(l.list.selectedIndexes().size(), 1);
            EXPECT_EQ(l.log, m.log);
        }
    }
}

TEST(ListViewTest, SortKeepsTheSelectedItemAndRaisesNothing) {
    List l;
    l.click(1);
    l.log.clear();
    l.list.setSort(1, Qt::DescendingOrder);  // c b a
    EXPECT_EQ(l.list.key(0), QStringLiteral("K3"));
    EXPECT_EQ(l.list.selectedKey(), QStringLiteral("K2"));
    EXPECT_TRUE(l.log.isEmpty());
    l.click(1);  // still the selected item after the sort
    EXPECT_TRUE(l.log.isEmpty());
    l.click(0);
    EXPECT_EQ(l.log, QStringList{QStringLiteral("K3 selected K3")});
}

TEST(ListViewTest, MultipleSelectionReportsTheCurrentSelectedItemAndAllRows) {
    List l;
    l.list.setMultiSelect(true);
    QTreeView* view = l.list.details();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(l.list.model()->index(2, 0)).center());
    EXPECT_EQ(l.list.selectedIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(l.list.selectedIndex(), 2);
    EXPECT_EQ(l.log, QStringList{QStringLiteral("K3 selected K3")});
    l.list.removeAt(0);
    EXPECT_EQ(l.list.count(), 2);
    EXPECT_EQ(l.list.selectedIndex(), -1);
}

}  // namespace
