#include "platform/ui/listview.h"

#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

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
// own select() and a second click on the selected item raise nothing.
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
        l.click(2);  // the window knows it already
        EXPECT_TRUE(l.log.isEmpty());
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
