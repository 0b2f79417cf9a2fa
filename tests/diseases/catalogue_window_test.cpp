// The disease catalogue window: what it lists and how, privileges, deletion,
// the special items, sorting, the print object and the workbook.
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "diseases/frm保险病种编辑.h"
#include "diseases_fixture.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/print/document.h"
#include "platform/print/output_log.h"
#include "platform/print/xlsx_reader.h"

namespace kv::test {
namespace {

// With full rights, opening the default class pins the whole first view: one class entry keyed
// K697, the five diseases in code order, A01 (key K11) selected, a count of 5 in the status bar,
// A01's special items, and every edit command enabled while 下载 stays disabled.
TEST_F(DiseasesTest, CatalogueListsTheClassWithItsDisplayRules) {
    open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), u8("医保病种管理"));
    ASSERT_EQ(w->lvwKind_S()->count(), 1);
    EXPECT_EQ(w->lvwKind_S()->key(0), QStringLiteral("K697"));
    EXPECT_EQ(listed(), (QStringList{u8("A01|慢性肾衰|MXSS|慢性病|有|无封顶线"), u8("A02|恶性肿瘤|EXZL|特种病|有|12346"),
                                     u8("A03|感冒|GM|普通病||"), u8("B01|高血压||普通病||"),
                                     u8("B02|糖尿病|TNB|慢性病||")}));
    EXPECT_EQ(w->lvwItem()->key(0), QStringLiteral("K11"));
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 0);
    EXPECT_EQ(w->stbText()->text(), u8("城镇职工医保共有5条病种记录"));
    // Big classes first, each group by code; unknown natures read 0-不限.
    QStringList limits;
    // Each special-item row becomes key|column 0|column 2|column 3|column 4, so one string
    // compares key, code, specification, the 是/否 column and nature together; column 1, the name,
    // is left out here.
    for (int r = 0; r < w->lvwLimit()->count(); ++r)
        limits << w->lvwLimit()->key(r) + u'|' + w->lvwLimit()->text(r, 0) + u'|' + w->lvwLimit()->text(r, 2) + u'|' +
                      w->lvwLimit()->text(r, 3) + u'|' + w->lvwLimit()->text(r, 4);
    // The three K0_ rows (01, 02, 03) come before the two K1_ rows (C0101, C0102), and each group
    // is in code order.
    EXPECT_EQ(limits, (QStringList{u8("K0_1|01||是|2-排斥"), u8("K0_2|02||是|1-允许"), u8("K0_3|03||是|0-不限"),
                                   u8("K1_8101|C0101|14*17|否|1-允许"), u8("K1_8102|C0102||否|0-不限")}));
    for (const char* name : {"mnuEditAdd", "mnuEditModify", "mnuEditDelete", "New", "Modify", "Delete"})
        EXPECT_TRUE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
    EXPECT_FALSE(w->action(QStringLiteral("mnuToolDownload"))->isEnabled());
    // The window gets a fixed size before the screenshot, and the test checks only that a
    // non-empty path comes back.
    w->resize(900, 560);
    EXPECT_FALSE(saveScreenshot(w, QStringLiteral("frm保险病种")).isEmpty());
}

// A click on a disease shows that disease's special items; so does a move
// with the arrow keys.
TEST_F(DiseasesTest, AClickOnADiseaseShowsItsOwnSpecialItems) {
    db->execScript(QStringLiteral("INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES (13, 8101, 0, 2);"));
    open();
    w->resize(900, 560);
    w->show();
    QApplication::setActiveWindow(w);
    // The clicks go to the centre of each row's visual rect on the details tree's viewport, so
    // they travel the same path as a real mouse press rather than a direct select().
    QTreeView* view = w->lvwItem()->details();
    auto limitKeys = [&] {
        QStringList out;
        for (int r = 0; r < w->lvwLimit()->count(); ++r) out << w->lvwLimit()->key(r);
        return out.join(u',');
    };
    const QString ofA01 = QStringLiteral("K0_1,K0_2,K0_3,K1_8101,K1_8102");
    ASSERT_EQ(limitKeys(), ofA01);
    const struct {
        int row;
        const char* code;
        QString limits;
    } clicks[] = {{2, "A03", QStringLiteral("K1_8101")}, {0, "A01", ofA01}, {3, "B01", QString()},
                  {2, "A03", QStringLiteral("K1_8101")}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.code);
        const QModelIndex item = w->lvwItem()->model()->index(c.row, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        EXPECT_EQ(w->lvwItem()->text(w->lvwItem()->selectedIndex()), QString::fromUtf8(c.code));
        EXPECT_EQ(limitKeys(), c.limits);
    }
    // The keys show that moving the selection, not only clicking, refills the special items; Home
    // goes back to A01 and its five items.
    QTest::keyClick(view, Qt::Key_Up);  // A03 to A02, which has none
    EXPECT_EQ(w->lvwItem()->text(w->lvwItem()->selectedIndex()), QStringLiteral("A02"));
    EXPECT_EQ(limitKeys(), QString());
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(limitKeys(), ofA01);
}

// The About command shows a message, and its prompt must end with a space followed by
// ComponentVersion().
TEST_F(DiseasesTest, AboutGivesTheComponentsVersion) {
    open();
    w->action(QStringLiteral("mnuHelpAbout"))->trigger();
    ASSERT_FALSE(ui->shown().empty());
    EXPECT_TRUE(ui->shown().back().message.prompt.endsWith(QStringLiteral(" ") + ComponentVersion()))
        << ui->shown().back().message.prompt.toStdString();
}

// Class 999 has no row, and class 901 is made disabled through 是否禁止=1; both must open with nothing
// listed and every edit command off.
TEST_F(DiseasesTest, AMissingClassOpensEmptyWithTheEditCommandsDisabled) {
    db->execScript(QStringLiteral("UPDATE 保险类别 SET 是否禁止=1 WHERE 序号=901;"));
    for (int klass : {999, 901}) {
        SCOPED_TRACE(klass);
        open(klass);
        EXPECT_EQ(w->lvwKind_S()->count(), 0);
        EXPECT_EQ(w->lvwItem()->count(), 0);
        for (const char* name : {"mnuEditAdd", "mnuEditModify", "mnuEditDelete", "New", "Modify", "Delete"})
            EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
        // addDisease is called directly, past the disabled actions, and must open nothing, since
        // no editor dialog is scripted for it.
        w->addDisease();  // an unscripted editor would fail the test
        closeWindow();
    }
}

// With no disease in class 697, the count reads 0 and only the two add commands stay enabled,
// because modify and delete have no row to act on.
TEST_F(DiseasesTest, AClassWithoutDiseasesCountsNoneAndOnlyAddIsEnabled) {
    db->execScript(QStringLiteral("DELETE FROM 保险病种 WHERE 险类=697;"));
    open();
    EXPECT_EQ(w->stbText()->text(), u8("城镇职工医保共有0条病种记录"));
    EXPECT_TRUE(w->action(QStringLiteral("mnuEditAdd"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("New"))->isEnabled());
    for (const char* name : {"mnuEditModify", "mnuEditDelete", "Modify", "Delete"})
        EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
}

// The rights string holds only 查询, so every edit command, separator and shortcut entry must be
// hidden as well as disabled, and so must the whole 编辑 menu.
TEST_F(DiseasesTest, WithoutTheRightNothingCanBeAddedModifiedOrDeleted) {
    gstrPrivs = QStringLiteral("查询");
    open();
    for (const char* name : {"mnuEditAdd", "mnuEditModify", "mnuEditDelete", "New", "Modify", "Delete", "Split1",
                             "mnuShortAdd", "mnuShortModify", "mnuShortDelete"}) {
        EXPECT_FALSE(w->action(QString::fromUtf8(name))->isVisible()) << name;
        EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
    }
    EXPECT_FALSE(w->findChild<QMenu*>(QStringLiteral("mnuEdit"))->menuAction()->isVisible());
    // Every way in: the commands, the shortcut keys and the double-click.
    w->addDisease();
    w->modifyDisease();
    w->deleteDisease();
    w->action(QStringLiteral("mnuEditDelete"))->trigger();
    emit w->lvwItem()->doubleClicked();
    // Nothing was shown and all five rows are still there, so none of the five ways in above got
    // past the rights check; 查找 stays visible because it needs no edit right.
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_EQ(w->lvwItem()->count(), 5);
    EXPECT_TRUE(w->action(QStringLiteral("mnuViewFind"))->isVisible());
}

// Answering No at the question on A02 deletes nothing; the question names the code and defaults to
// its second button, which is No.
TEST_F(DiseasesTest, DeleteAsksThenSelectsTheRowAtThatPositionOrTheNewLastRow) {
    open();
    w->lvwItem()->select(1);
    ui->answer(ui::vbNo);
    w->deleteDisease();
    EXPECT_EQ(ui->prompts(), QStringList{u8("你确认要删除编码为“A02”的医保病种吗？")});
    EXPECT_EQ(ui->last()->message.style, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
    EXPECT_EQ(w->lvwItem()->count(), 5);

    struct Step {
        int select;
        const char* expectedSelected;  // code of the row selected afterwards
        int remaining;
    };
    // Trace over A01 A02 A03 B01 B02: deleting row 1 (A02) leaves 4 rows with A03 taking its
    // place; deleting row 3 (B02, the last) selects the new last row, B01; deleting row 0 (A01)
    // leaves A03 and B01 with A03 selected.
    for (const Step& s : {Step{1, "A03", 4}, Step{3, "B01", 3}, Step{0, "A03", 2}}) {
        SCOPED_TRACE(s.expectedSelected);
        w->lvwItem()->select(s.select);
        ui->answer(ui::vbYes);
        w->deleteDisease();
        EXPECT_EQ(w->lvwItem()->count(), s.remaining);
        EXPECT_EQ(w->lvwItem()->text(w->lvwItem()->selectedIndex()), u8(s.expectedSelected));
        EXPECT_EQ(w->stbText()->text(), u8("城镇职工医保共有%1条病种记录").arg(s.remaining));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 险类=697 ORDER BY 编码")),
              (QStringList{QStringLiteral("A03"), QStringLiteral("B01")}));
    // Deleting A01 also removes the special items of disease ID 11, so none are left behind for
    // it.
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM 保险特准项目 WHERE 病种ID=11")).isEmpty());
}

// Keeping only ID 13 leaves a single disease, and deleting it empties both lists and must turn
// modify and delete off, since no row is left to select.
TEST_F(DiseasesTest, DeletingTheOnlyDiseaseDisablesModifyAndDelete) {
    db->execScript(QStringLiteral("DELETE FROM 保险病种 WHERE ID<>13;"));
    open();
    ui->answer(ui::vbYes);
    w->deleteDisease();
    EXPECT_EQ(w->lvwItem()->count(), 0);
    EXPECT_EQ(w->lvwLimit()->count(), 0);
    EXPECT_FALSE(w->action(QStringLiteral("Modify"))->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("mnuEditDelete"))->isEnabled());
}

// The trigger is created after the window has opened and aborts every delete with a child-record
// error; the list must keep its five rows with the first one selected.
TEST_F(DiseasesTest, AFailingDeleteLeavesTheListAsItWas) {
    open();
    db->execScript(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON 保险病种 BEGIN "
                                  "SELECT RAISE(ABORT, 'ORA-02292: child record found'); END;"));
    ui->answer(ui::vbYes);
    w->deleteDisease();
    EXPECT_EQ(w->lvwItem()->count(), 5);
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 0);
}

// Fill病种 on an unchanged table keeps row 3 selected; after ID 14 is deleted and the view is
// refreshed, the selection falls back to row 0.
TEST_F(DiseasesTest, RefreshRereadsAndFallsBackToTheFirstRow) {
    open();
    w->lvwItem()->select(3);
    w->Fill病种();
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 3);
    db->execScript(QStringLiteral("DELETE FROM 保险病种 WHERE ID=14;"));
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_EQ(w->lvwItem()->count(), 4);
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 0);
}

// Sorting again on column 0, the current sort column, flips it to descending, so B02 comes first;
// a new column starts ascending, so B01's empty short code comes before EXZL, and A03 (K13) stays
// selected through both sorts.
TEST_F(DiseasesTest, SortingFlipsOnTheSameColumnAndKeepsTheSelection) {
    open();
    w->lvwItem()->select(2);  // A03 感冒
    w->sortDiseases(0);          // the current sort column: descending
    EXPECT_EQ(w->lvwItem()->text(0), QStringLiteral("B02"));
    w->sortDiseases(2);  // short code, ascending (the empty one first)
    EXPECT_EQ(w->lvwItem()->text(0, 2), QString());
    EXPECT_EQ(w->lvwItem()->text(1, 2), QStringLiteral("EXZL"));
    EXPECT_EQ(w->lvwItem()->selectedKey(), QStringLiteral("K13"));
}

// mnuViewIcon1 ticks only that one of the four view entries; two triggers of the View button step
// the view from 1 to 3, which shows the details tree and moves the tick.
TEST_F(DiseasesTest, ViewEntriesMoveTheTickAndTheViewButtonSteps) {
    open();
    w->action(QStringLiteral("mnuViewIcon1"))->trigger();
    EXPECT_EQ(w->lvwItem()->view(), 1);
    EXPECT_EQ(w->lvwItem()->currentView(), static_cast<QAbstractItemView*>(w->lvwItem()->icons()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->action(QStringLiteral("mnuViewIcon%1").arg(i))->isChecked(), i == 1);
    w->action(QStringLiteral("View"))->trigger();
    w->action(QStringLiteral("View"))->trigger();
    EXPECT_EQ(w->lvwItem()->view(), 3);
    EXPECT_EQ(w->lvwItem()->currentView(), static_cast<QAbstractItemView*>(w->lvwItem()->details()));
    EXPECT_TRUE(w->action(QStringLiteral("mnuViewIcon3"))->isChecked());
    // Hiding the toolbar also disables the text-label entry, since it has no toolbar to act on.
    w->action(QStringLiteral("mnuViewToolButton"))->trigger();
    EXPECT_FALSE(w->tbrThis()->isVisibleTo(w));
    EXPECT_FALSE(w->action(QStringLiteral("mnuViewToolText"))->isEnabled());
}

// The print object carries the class, operator and date as text rows and one table of five rows;
// the Excel export shows up in the output log as mode 3 with the same title and leaves a file at
// the path the fixture recorded as opened.
TEST_F(DiseasesTest, PrintObjectAndWorkbookHoldTitleClassRowsOperatorAndDate) {
    open();
    const print::PrintDocument doc = print::documentOf(w->printObject());
    EXPECT_EQ(doc.title.Text, u8("医保病种"));
    QStringList texts;
    int tableRows = 0;
    for (const print::PrintBlock& b : doc.blocks) {
        if (b.kind == print::PrintBlock::TextRow) texts << b.cells.join(u' ');
        else tableRows = int(b.table.rows.size());
    }
    EXPECT_EQ(texts, (QStringList{u8("医保类别：城镇职工医保"), u8("打印人：张三"), u8("打印时间：2026年03月10日")}));
    EXPECT_EQ(tableRows, 5);

    print::outputLog().clear();
    w->action(QStringLiteral("mnuFileExcel"))->trigger();
    ASSERT_TRUE(print::outputLog().last());
    EXPECT_EQ(print::outputLog().last()->mode, 3);
    EXPECT_EQ(print::outputLog().last()->title, u8("医保病种"));
    EXPECT_FALSE(opened.isEmpty());
    EXPECT_TRUE(QFile::exists(opened));
}

// Stored texts with an apostrophe, an ampersand or a "<" are listed, printed
// and exported as stored, with the special items of the selected disease.
TEST_F(DiseasesTest, StoredTextsAreListedPrintedAndExportedWhole) {
    // Doubled quotes in the SQL store a single apostrophe, so the stored texts are A'01, O'Brien病,
    // 胸部'摄片 and 14'*17, next to & and <.
    db->execScript(u8("UPDATE 保险病种 SET 编码='A''01', 名称='O''Brien病', 简码='O&B<' WHERE ID=11;"
                      "UPDATE 收费细目 SET 名称='胸部''摄片', 规格='14''*17' WHERE ID=8101;"));
    open();
    EXPECT_EQ(listed().value(0), u8("A'01|O'Brien病|O&B<|慢性病|有|无封顶线"));
    QStringList limits;
    for (int r = 0; r < w->lvwLimit()->count(); ++r) limits << w->lvwLimit()->text(r, 1) + u'|' + w->lvwLimit()->text(r, 2);
    EXPECT_TRUE(limits.contains(u8("胸部'摄片|14'*17"))) << limits.join(u' ').toStdString();

    const print::PrintDocument doc = print::documentOf(w->printObject());
    QStringList printed;
    for (const print::PrintBlock& b : doc.blocks)
        for (const auto& row : b.table.rows) printed << QStringList(row.begin(), row.end()).join(u'|');
    EXPECT_TRUE(printed.contains(u8("A'01|O'Brien病|O&B<|慢性病|有|无封顶线"))) << printed.join(u' ').toStdString();

    w->action(QStringLiteral("mnuFileExcel"))->trigger();
    ASSERT_FALSE(opened.isEmpty());
    QStringList cells;
    for (const XlsxCell& c : readFirstSheet(opened)) cells << c.text;
    // The exported sheet is read back cell by cell, so the check sees what was written to the
    // workbook, not what the window shows.
    for (const char* text : {"A'01", "O'Brien病", "O&B<"}) EXPECT_TRUE(cells.contains(u8(text))) << text;
}

// The scripted dialog rejects the print question, and nothing may reach the output log.
TEST_F(DiseasesTest, ThePrintQuestionCancelledPutsNothingOut) {
    open();
    print::outputLog().clear();
    ui->dialog(QString(), [](QDialog&) { return int(QDialog::Rejected); });
    w->action(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_TRUE(print::outputLog().empty());
}

// The right button pressed over the toolbar (on a button or beside them)
// opens the 工具栏(&T) submenu, and only that menu; its entries are the
// menu bar's own.
TEST_F(DiseasesTest, TheRightButtonOverTheToolbarOpensTheToolbarSubmenu) {
    open();
    w->resize(900, 560);
    w->show();
    QApplication::processEvents();
    QToolBar* bar = w->tbrThis();
    QWidget* findButton = bar->widgetForAction(w->action(QStringLiteral("Find")));
    ASSERT_TRUE(findButton);
    auto* submenu = w->findChild<QMenu*>(QStringLiteral("mnuViewTool"));
    ASSERT_TRUE(submenu);
    const struct {
        const char* label;
        QWidget* target;
        QPoint at;
        Qt::MouseButton button;
        bool opens;
    } cases[] = {{"right on a button", findButton, findButton->rect().center(), Qt::RightButton, true},
                 {"right beside the buttons", bar, QPoint(bar->width() - 4, bar->height() / 2), Qt::RightButton, true},
                 {"left on the toolbar", bar, QPoint(bar->width() - 4, bar->height() / 2), Qt::LeftButton, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The press alone opens nothing; with the right button, a context-menu event follows it,
        // just as the platform sends one.
        QTest::mousePress(c.target, c.button, {}, c.at);
        // The platform follows a right press with a context-menu event; it
        // must not open the main window's own toolbar menu as well.
        if (c.button == Qt::RightButton) {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, c.at, c.target->mapToGlobal(c.at));
            QApplication::sendEvent(c.target, &menuEvent);
        }
        QApplication::processEvents();
        // The popup must be exactly the 工具栏 submenu, so a main-window toolbar menu opened by the
        // same press would fail the check.
        EXPECT_EQ(QApplication::activePopupWidget(), c.opens ? submenu : nullptr);
        if (c.opens) {
            EXPECT_FALSE(saveScreenshot(submenu, QStringLiteral("frm保险病种_工具栏菜单")).isEmpty());
            const QList<QAction*> entries = submenu->actions();
            ASSERT_EQ(entries.size(), 3);
            EXPECT_EQ(entries[0], w->action(QStringLiteral("mnuViewToolButton")));
            EXPECT_TRUE(entries[1]->isSeparator());
            EXPECT_EQ(entries[2], w->action(QStringLiteral("mnuViewToolText")));
            EXPECT_TRUE(entries[0]->isChecked());
            EXPECT_TRUE(entries[2]->isChecked());
            submenu->close();
        }
        QTest::mouseRelease(c.target, c.button, {}, c.at);
        QApplication::processEvents();
        // Any popup still open is closed, so the next case starts with none.
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    }
    // 文本标签(&T) taken from the context menu: the captions go, the tick too.
    QTest::mousePress(findButton, Qt::RightButton, {}, findButton->rect().center());
    ASSERT_EQ(QApplication::activePopupWidget(), submenu);
    w->action(QStringLiteral("mnuViewToolText"))->trigger();
    submenu->close();
    EXPECT_FALSE(w->action(QStringLiteral("mnuViewToolText"))->isChecked());
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// Released over the disease list, the right button opens the list's menu
// with the edit commands' enabled states and the view ticks of the moment.
TEST_F(DiseasesTest, TheRightButtonOverTheListOpensItsMenuWithTheCurrentStates) {
    open();
    w->resize(900, 560);
    w->show();
    QApplication::processEvents();
    const struct {
        const char* label;
        bool emptyClass;
        int view;
    } cases[] = {{"diseases listed, report view", false, 3}, {"no disease left, list view", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The second case empties class 697 and refreshes before opening the menu, so modify and
        // delete in the menu must follow that empty state.
        if (c.emptyClass) {
            db->execScript(QStringLiteral("DELETE FROM 保险病种 WHERE 险类=697;"));
            w->action(QStringLiteral("mnuViewRefresh"))->trigger();
        }
        w->action(QStringLiteral("mnuViewIcon%1").arg(c.view))->trigger();
        QWidget* list = w->lvwItem()->currentView()->viewport();
        const QPoint at(20, 10);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
        QApplication::sendEvent(list, &menuEvent);  // the platform's event opens nothing by itself
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The menu opens on release of the right button, and it must be the window's own context
        // menu, with the shortcut entries' enabled states and the tick on the current view.
        QTest::mouseRelease(list, Qt::RightButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), w->contextMenu());
        EXPECT_TRUE(w->action(QStringLiteral("mnuShortAdd"))->isEnabled());
        for (const char* name : {"mnuShortModify", "mnuShortDelete"})
            EXPECT_EQ(w->action(QString::fromUtf8(name))->isEnabled(), !c.emptyClass) << name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w->action(QStringLiteral("mnuShortIcon%1").arg(i))->isChecked(), i == c.view) << i;
        w->contextMenu()->close();
    }
}

}  // namespace
}  // namespace kv::test
