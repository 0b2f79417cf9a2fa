/*
 * Checks frmPubSel::ShowSelect, which runs a statement on the fixture database and lets the
 * operator pick one row, returning it as a one-row recordset or null. Style 0 shows a searchable
 * list, style 1 a tree of rows keyed _ID under a Root node, and style 2 a tree of groups beside a
 * list of the leaves under the chosen group. SetUp fills 合约单位 with a small hierarchy, and show
 * wraps ShowSelect with the caption 工作单位. Each test scripts the dialog through ui->dialog before
 * calling show, and error handling is checked through the fixture's error policy and the trace of
 * executed statements.
 */
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "dialog_fixture.h"
#include "platform/ui/listview.h"
#include "shared/dialogs/frmPubSel.h"

#include <QStandardItemModel>

using namespace kv;
using kv::dialogs::frmPubSel;
using kv::test::Leave;

namespace {

// A double-click as the operator makes it: the first click, then the second.
void doubleClick(QTreeWidget* view, QTreeWidgetItem* item) {
    // visualItemRect is in viewport coordinates, so its centre can be passed straight to the
    // viewport clicks.
    const QPoint at = view->visualItemRect(item).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Returns the centre of row index in column 0, taken from the view the ListView currently uses and
// given in that view's viewport coordinates.
QPoint rowCentre(ui::ListView* list, int index) {
    return list->currentView()->visualRect(list->model()->index(index, 0)).center();
}

void doubleClick(ui::ListView* list, int index) {
    QWidget* viewport = list->currentView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(list, index));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(list, index));
}

// Walks 合约单位 from the rows without an 上级ID down to their children; 末级 marks the leaves.
const QString kTree = QStringLiteral(
    "select ID,上级ID,末级,编码,名称,地址 from 合约单位 Start With 上级ID is NULL Connect by Prior "
    "ID=上级ID");
// The leaves in ID order: 3 财政局, 4 税务局, 5 区政府, 7 钢铁厂, 8 abc公司.
const QString kLeaves = QStringLiteral("select ID,名称,地址 from 合约单位 where 末级=1 order by ID");

class PubSelTest : public kv::test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // In this hierarchy, 机关 holds 市直机关 (with 财政局 and 税务局) and 区政府, 企业 holds 钢铁厂 and abc公司, and
        // 空组 has no children. Only rows with 末级 1 are leaves, and 地址 holds an upper-case code that
        // the searches use.
        const struct {
            int id;
            Variant parent;
            int leaf;
            const char* code;
            const char* name;
            Variant addr;
        } rows[] = {
            {1, Variant::null(), 0, "01", "机关", Variant::null()},
            {2, 1, 0, "0101", "市直机关", Variant::null()},
            {3, 2, 1, "010101", "财政局", "CZJ"},
            {4, 2, 1, "010102", "税务局", "SWJ"},
            {5, 1, 1, "0102", "区政府", "QZF"},
            {6, Variant::null(), 0, "02", "企业", Variant::null()},
            {7, 6, 1, "0201", "钢铁厂", "GTC"},
            {8, 6, 1, "0202", "abc公司", "ABX"},
            {9, Variant::null(), 0, "03", "空组", Variant::null()},
        };
        for (const auto& r : rows)
            exec(QStringLiteral("INSERT INTO 合约单位 (ID,上级ID,末级,编码,名称,地址) VALUES (?,?,?,?,?,?)"),
                 {r.id, r.parent, r.leaf, r.code, r.name, r.addr});
    }

    // The caption 工作单位 shows up in the window title 工作单位选择, the tree root 所有工作单位 and the no-data
    // message; the other arguments pass through in order.
    RecordsetPtr show(const QString& sql, int style, bool leafOnly = false, const QString& seek = QString(),
                      bool message = true, bool one = false) {
        return frmPubSel::ShowSelect(nullptr, sql, style, QStringLiteral("工作单位"), leafOnly, seek,
                                     QString(), message, one);
    }
};

QStringList column(ui::ListView* list, int col) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->text(i, col);
    return out;
}

// Gives "-" for null or for a row count other than one; otherwise it moves to that row and returns
// its ID as text.
QString currentId(const RecordsetPtr& rs) {
    if (!rs || rs->recordCount() != 1) return QStringLiteral("-");
    rs->moveFirst();
    return rs->value("ID").toText();
}

}  // namespace

TEST_F(PubSelTest, EmptyStatementReturnsNullWithoutQuery) {
    // The trace is cleared so that an empty trace afterwards proves no statement ran.
    comlib::traceSink().clear();
    EXPECT_EQ(show(QString(), 0), nullptr);
    EXPECT_TRUE(comlib::traceSink().statements().empty());
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(PubSelTest, NoRowIsReportedOnlyForStatementsWithoutPercent) {
    const struct {
        const char* sql;
        bool message;
        bool shown;
    } cases[] = {
        {"select ID,名称 from 合约单位 where ID=99", true, true},
        {"select ID,名称 from 合约单位 where ID=99", false, false},
        {"select ID,名称 from 合约单位 where 名称 like '%无此%'", true, false},
    };
    // No rows give null, and the message box appears only when message is true and the statement
    // holds no %, as the like case shows.
    for (const auto& c : cases) {
        ui->clear();
        EXPECT_EQ(show(QString::fromUtf8(c.sql), 0, false, QString(), c.message), nullptr) << c.sql;
        ASSERT_EQ(ui->shown().size(), c.shown ? 1u : 0u) << c.sql;
        if (c.shown) {
            EXPECT_EQ(ui->shown()[0].message.prompt,
                      QStringLiteral("没有工作单位数据,请先初始化工作单位数据！"));
            EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("医保测试"));
        }
    }
}

TEST_F(PubSelTest, OneRowIsReturnedWithoutWindowForPercentOrWhenAsked) {
    const struct {
        const char* sql;
        bool one;
        bool window;
    } cases[] = {
        {"select ID,名称 from 合约单位 where 名称 like '财政%'", false, false},
        {"select ID,名称 from 合约单位 where ID=3", true, false},
        {"select ID,名称 from 合约单位 where ID=3", false, true},
    };
    // A single row comes back without a window when the statement holds % or one is set; otherwise
    // the window opens and 确定 returns that row. allAnswersUsed confirms that the handler ran
    // whenever it was registered.
    for (const auto& c : cases) {
        bool opened = false;
        if (c.window)
            ui->dialog("frmPubSel", [&](QDialog& d) {
                opened = true;
                auto& dlg = kv::test::shown<frmPubSel>(d);
                QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
                return dlg.result();
            });
        RecordsetPtr rs = show(QString::fromUtf8(c.sql), 0, false, QString(), true, c.one);
        EXPECT_EQ(opened, c.window) << c.sql;
        EXPECT_EQ(currentId(rs), QStringLiteral("3")) << c.sql;
        EXPECT_TRUE(ui->allAnswersUsed());
    }
}

TEST_F(PubSelTest, PlainListSearchesFirstColumnAnyCaseThenLaterColumnsUpperCase) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("工作单位选择"));
        EXPECT_EQ(dlg.width(), 300);
        EXPECT_FALSE(dlg.tvw_s()->isVisible());
        EXPECT_TRUE(dlg.lvw()->isVisible());
        EXPECT_EQ(dlg.lvw()->columnHeader(0), QStringLiteral("名称"));
        EXPECT_EQ(dlg.lvw()->columnCount(), 2);
        // The list has 名称 and 地址 as its columns, with ID kept out, and holds the five leaves of
        // kLeaves; the first, ID 3, starts selected.
        EXPECT_EQ(dlg.lvw()->count(), 5);
        EXPECT_EQ(currentId(dlg.working()), QStringLiteral("3"));  // the first item
        const struct {
            const char* typed;
            const char* id;
        } steps[] = {
            {"aB", "8"},   // first column, any case
            {"sw", "4"},   // 地址 SWJ
            {"zz", "4"},   // nothing found: unchanged
            {"[", "4"},    // not a valid pattern: no failure
            {"g?c", "7"},  // wildcard pattern
        };
        // The first column matches in any case, so aB finds abc公司. Later columns are matched
        // upper-cased, so sw finds SWJ on ID 4 and g?c finds GTC on ID 7. A miss or a bad pattern
        // keeps the current item, and the list key is _ followed by the ID.
        for (const auto& s : steps) {
            dlg.txtFind()->setText(QString::fromUtf8(s.typed));
            EXPECT_EQ(currentId(dlg.working()), QString::fromUtf8(s.id)) << s.typed;
            EXPECT_EQ(dlg.lvw()->selectedKey(), u'_' + QString::fromUtf8(s.id));
        }
        kv::test::saveScreenshot(&dlg, "frmPubSel-style0");
        QTest::keyClick(dlg.txtFind(), Qt::Key_Return);  // Enter anywhere accepts
        return dlg.result();
    });
    // The dialog was accepted after g?c, so the returned row is 钢铁厂, with the recordset positioned
    // on it.
    RecordsetPtr rs = show(kLeaves, 0);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("名称").toText(), QStringLiteral("钢铁厂"));
}

TEST_F(PubSelTest, TreeWithLeafOnlyEnablesOkOnLeavesOnly) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        EXPECT_FALSE(dlg.lvw()->isVisible());
        EXPECT_FALSE(dlg.txtFind()->isVisible());
        // Nodes are keyed Root or _ plus the ID, and their text reads [编码]名称.
        EXPECT_EQ(dlg.node("Root")->text(0), QStringLiteral("所有工作单位"));
        EXPECT_EQ(dlg.node("_3")->text(0), QStringLiteral("[010101]财政局"));
        EXPECT_EQ(dlg.node("_3")->parent(), dlg.node("_2"));
        EXPECT_EQ(dlg.tvw_s()->currentItem(), dlg.node("_1"));  // no seek: the root's first child
        const struct {
            const char* key;
            bool ok;
        } clicks[] = {{"_2", false}, {"_3", true}, {"Root", false}, {"_6", false}, {"_7", true}};
        // With leafOnly set, 确定 is enabled only on leaf nodes, here _3 and _7; the last click
        // leaves _7 selected, which show then returns.
        for (const auto& c : clicks) {
            dlg.clickNode(dlg.node(QString::fromUtf8(c.key)));
            EXPECT_EQ(dlg.cmdOK()->isEnabled(), c.ok) << c.key;
        }
        kv::test::saveScreenshot(&dlg, "frmPubSel-style1");
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    RecordsetPtr rs = show(kTree, 1, true);
    EXPECT_EQ(currentId(rs), QStringLiteral("7"));
}

TEST_F(PubSelTest, TreeSeekSelectsTheLastMatchOrTheFirstChild) {
    const struct {
        const char* seek;
        const char* node;
    } cases[] = {
        {"局", "_4"}, {"0201", "_7"}, {"无此", "_1"}, {"[0201", "_1"}};  // an unclosed "[" matches nothing
    // 局 matches both 财政局 and 税务局, and the later one, _4, wins; with no match the selection falls
    // to _1. working is positioned on the node's row, so its ID is the key without the _.
    for (const auto& c : cases) {
        ui->dialog("frmPubSel", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmPubSel>(d);
            EXPECT_EQ(dlg.tvw_s()->currentItem(), dlg.node(QString::fromUtf8(c.node))) << c.seek;
            EXPECT_EQ(currentId(dlg.working()), QString::fromUtf8(c.node).mid(1)) << c.seek;
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            return dlg.result();
        });
        EXPECT_EQ(show(kTree, 1, false, QString::fromUtf8(c.seek)), nullptr);
    }
}

TEST_F(PubSelTest, TreeWithListShowsTheLeavesOfAllDescendants) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        EXPECT_TRUE(dlg.tvw_s()->isVisible());
        EXPECT_TRUE(dlg.lvw()->isVisible());
        // In style 2, leaves are left out of the tree and appear only in the list.
        EXPECT_EQ(dlg.node("_3"), nullptr);  // only group rows in the tree
        EXPECT_EQ(dlg.tvw_s()->currentItem(), dlg.node("_1"));
        // _1 starts selected, and its list holds its own leaf 区政府 plus the leaves of 市直机关 below
        // it.
        EXPECT_EQ(column(dlg.lvw(), 1), (QStringList{"财政局", "税务局", "区政府"}));
        const struct {
            const char* key;
            QStringList names;
        } clicks[] = {
            {"Root", {"财政局", "税务局", "区政府", "钢铁厂", "abc公司"}},
            {"_2", {"财政局", "税务局"}},
            {"_6", {"钢铁厂", "abc公司"}},
            {"_9", {}},
        };
        for (const auto& c : clicks) {
            dlg.clickNode(dlg.node(QString::fromUtf8(c.key)));
            QStringList got = column(dlg.lvw(), 1);
            QStringList want = c.names;
            got.sort();
            want.sort();
            // Both lists are sorted because only the set of names is asserted, not their order.
            EXPECT_EQ(got, want) << c.key;
        }
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);  // empty group: nothing to accept
        EXPECT_TRUE(dlg.isVisible());
        dlg.clickNode(dlg.node("_6"));
        kv::test::saveScreenshot(&dlg, "frmPubSel-style2");
        // The list under _6 holds 钢铁厂 and abc公司; item 1 is abc公司, the row that show returns.
        dlg.clickItem(1);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    RecordsetPtr rs = show(kTree, 2);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("名称").toText(), QStringLiteral("abc公司"));
}

// A click on the root lists every leaf and leaves the operator in the list,
// wherever the focus was before.
TEST_F(PubSelTest, AClickOnTheRootListsEveryLeafAndPutsTheFocusInTheList) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        // The window is made active so that the focus change caused by the click takes effect.
        QApplication::setActiveWindow(&dlg);
        QTreeWidget* tree = dlg.tvw_s();
        const QPoint root = tree->visualItemRect(dlg.node("Root")).center();
        // A real mouse click on the root, rather than clickNode, so that the tree view's own click
        // handling is exercised.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, root);
        QStringList got = column(dlg.lvw(), 1);
        got.sort();
        QStringList want{"财政局", "税务局", "区政府", "钢铁厂", "abc公司"};
        want.sort();
        EXPECT_EQ(got, want);
        EXPECT_TRUE(dlg.lvw()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dlg.lvw()->currentView());
        return 0;
    });
    show(kTree, 2);
}

// A group name wider than the tree pane is shown whole: the pane scrolls
// sideways instead of cutting it short.
TEST_F(PubSelTest, AGroupWiderThanTheTreePaneScrollsSidewaysInsteadOfBeingCut) {
    // Gives 市直机关 a name longer than the tree pane is wide.
    exec(QStringLiteral("UPDATE 合约单位 SET 名称=? WHERE ID=2"), {QString::fromUtf8("市直机关及所属事业单位（含派出机构）")});
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        QTreeWidget* tree = dlg.tvw_s();
        tree->expandAll();
        QCoreApplication::processEvents();
        // Walks from Root to its first child 机关, then to that node's first child 市直机关.
        const QModelIndex wide = tree->model()->index(0, 0, tree->model()->index(0, 0, tree->model()->index(0, 0)));
        EXPECT_EQ(wide.data().toString(), QString::fromUtf8("[0101]市直机关及所属事业单位（含派出机构）"));
        // The item's rect is at least as wide as its size hint, so the text is not elided, and a
        // horizontal scroll range above 0 shows that the pane scrolls instead.
        EXPECT_GE(tree->visualRect(wide).width(), tree->sizeHintForIndex(wide).width());
        EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(show(kTree, 2), nullptr);
}

TEST_F(PubSelTest, TreeWithListSeekSelectsTheLastMatchingItem) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        // The seek text is matched in the first list column, 编码.
        EXPECT_EQ(dlg.lvw()->text(dlg.lvw()->selectedIndex(), 1), QStringLiteral("税务局"));
        EXPECT_EQ(currentId(dlg.working()), QStringLiteral("4"));
        dlg.clickNode(dlg.node("_6"));  // no match there: the first item
        EXPECT_EQ(dlg.lvw()->text(dlg.lvw()->selectedIndex(), 1), QStringLiteral("钢铁厂"));
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(show(kTree, 2, false, QStringLiteral("01010")), nullptr);
}

TEST_F(PubSelTest, ColumnClicksSortAscendingThenDescending) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        const struct {
            int column;
            bool desc;
            QStringList first;
        } clicks[] = {
            {1, false, {"ABX", "CZJ", "GTC", "QZF", "SWJ"}},
            {1, true, {"SWJ", "QZF", "GTC", "CZJ", "ABX"}},
            {1, false, {"ABX", "CZJ", "GTC", "QZF", "SWJ"}},
        };
        for (const auto& c : clicks) {
            // Column 1 is 地址: the first click sorts ascending, the next reverses the order, and
            // the third goes back to ascending.
            dlg.clickColumn(c.column);
            EXPECT_EQ(dlg.sortDescending(), c.desc);
            EXPECT_EQ(column(dlg.lvw(), 1), c.first);
        }
        dlg.clickColumn(0);  // another column starts ascending
        EXPECT_FALSE(dlg.sortDescending());
        EXPECT_EQ(dlg.sortColumn(), 0);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(show(kLeaves, 0), nullptr);
}

TEST_F(PubSelTest, SplitterKeepsBothPanesAtLeast1000Twips) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        const int tree = dlg.tvw_s()->width();
        const int listLeft = dlg.lvw()->x();
        const int list = dlg.lvw()->width();
        // The limit works out at 15 twips per pixel, so 66 pixels is 990 twips and is refused,
        // while 67 is 1005 and is allowed. dragSplitter takes the change in the tree's width and
        // returns whether it was applied; the list moves right and narrows by the same amount, and
        // pic sits at 67.
        EXPECT_FALSE(dlg.dragSplitter(67 - tree - 1));  // tree below 1000 twips
        EXPECT_TRUE(dlg.dragSplitter(67 - tree));       // exactly 1005 twips
        EXPECT_EQ(dlg.tvw_s()->width(), 67);
        EXPECT_EQ(dlg.lvw()->x(), listLeft + 67 - tree);
        EXPECT_EQ(dlg.lvw()->width(), list - (67 - tree));
        EXPECT_EQ(dlg.pic()->x(), 67);
        // A move that would leave the list at 66 pixels, or 990 twips, is refused as well.
        EXPECT_FALSE(dlg.dragSplitter(dlg.lvw()->width() - 66));  // list below 1000 twips
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(show(kTree, 2), nullptr);
}

TEST_F(PubSelTest, LeavingWithoutChoiceReturnsNull) {
    for (Leave how : {Leave::CancelButton, Leave::Escape, Leave::CloseBox}) {
        ui->dialog("frmPubSel", [how](QDialog& d) {
            auto& dlg = kv::test::shown<frmPubSel>(d);
            // Style 0 selects the first leaf on opening, so 确定 starts enabled.
            EXPECT_TRUE(dlg.cmdOK()->isEnabled());
            if (how == Leave::CancelButton)
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            else if (how == Leave::Escape)
                QTest::keyClick(dlg.lvw()->currentView(), Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_FALSE(dlg.isVisible()) << kv::test::leaveName(how);
            return dlg.result();
        });
        EXPECT_EQ(show(kLeaves, 0), nullptr) << kv::test::leaveName(how);
    }
}

TEST_F(PubSelTest, DoubleClicksAcceptListItemsAndStyle1Leaves) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        // Item 3 of kLeaves is 钢铁厂 with ID 7, and the double-click accepts it at once.
        doubleClick(dlg.lvw(), 3);
        EXPECT_FALSE(dlg.isVisible());
        return dlg.result();
    });
    EXPECT_EQ(currentId(show(kLeaves, 0)), QStringLiteral("7"));

    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmPubSel>(d);
        QTreeWidget* tree = dlg.tvw_s();
        // The ancestors of _3 are expanded so that its row is visible and can be clicked.
        for (QTreeWidgetItem* p = dlg.node("_3")->parent(); p; p = p->parent()) p->setExpanded(true);
        // _6 is a group and leafOnly disables 确定, so this double-click does not close the dialog.
        doubleClick(tree, dlg.node("_6"));
        EXPECT_TRUE(dlg.isVisible());  // a group: 确定 is disabled
        doubleClick(tree, dlg.node("_3"));
        EXPECT_FALSE(dlg.isVisible());
        return dlg.result();
    });
    EXPECT_EQ(currentId(show(kTree, 1, true)), QStringLiteral("3"));
}

TEST_F(PubSelTest, FailingQueryIsRetriedOnlyWhileTheErrorCentreSaysSo) {
    int asked = 0;
    // The policy asks for a retry the first time and gives up the second. The statement therefore
    // runs twice, the policy is consulted twice, and show returns null without a message box.
    comlib::setErrPolicy([&asked](const kv::Error&) { return ++asked == 1 ? 1 : 0; });
    comlib::traceSink().clear();
    const QString bad = QStringLiteral("select 无此列 from 合约单位");
    EXPECT_EQ(show(bad, 0), nullptr);
    EXPECT_EQ(asked, 2);
    int runs = 0;
    for (const auto& e : comlib::traceSink().statements()) runs += e.statement == bad ? 1 : 0;
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(ui->shown().empty());
}
