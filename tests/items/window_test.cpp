/*
 * Drives the main item window through the ItemsTest fixture, which opens it as `w`, reaches its
 * grid through `grid()` and `cell()`, answers dialogs through `ui` and records statements in
 * `traced()`. The tests cover how the window opens and how a second ShowForm reuses it. They also
 * cover the order in which choosing the class loads things, the view ticks kept in the registry,
 * refusing to close while editing, menus that depend on user and rights, splitter limits, and the
 * print, Excel and preview outputs. The last tests cover upload counting, a barred class, and
 * errors raised inside handlers.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "interface/clsI_TAVRYB.h"
#include "items_fixture.h"
#include "platform/settings/registry.h"
#include "platform/print/document.h"
#include "platform/print/page_layout.h"

using namespace kv;
using kv::test::u8;

namespace {

class WindowTest : public kv::test::ItemsTest {};

// Opening picks the only allowed class and selects the tree's first node, whose key is G4. It
// fills the grid for that node, so status panel 2 counts one item and row 1 is that item.
TEST_F(WindowTest, OpensOnTheFirstNodeWithTreeAndGridLoaded) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(w->windowTitle(), u8("医保项目管理"));
    EXPECT_EQ(w->cmb险类()->count(), 1);
    EXPECT_EQ(w->cmb险类()->currentText(), u8("城镇职工医保"));
    ASSERT_NE(w->tvwMain_S()->currentItem(), nullptr);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("G4"));
    EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目1条"));
    EXPECT_EQ(cell(1, items::col::收费细目), u8("一次性输液器"));
    kv::test::saveScreenshot(w, QStringLiteral("items_window_v10"));
}

}  // namespace

namespace {

class ShellTest : public kv::test::ItemsTest {
protected:
    QString section() const { return u8("私有模块\\demo\\kavlor\\frm保险项目\\Menu"); }
};

// A second ShowForm returns the same instance and runs no traced statement. The node stays D5 and
// the combo keeps one entry, yet the class and rights passed in are stored.
TEST_F(ShellTest, ASecondShowFormBringsTheWindowForwardAndReloadsNothing) {
    open();
    click("D5");
    comlib::traceSink().clear();
    gstrPrivs = u8("诊疗项目;药品项目");
    items::frm保险项目::ShowForm(nullptr, 901);
    EXPECT_EQ(items::frm保险项目::instance(), w);
    EXPECT_TRUE(traced().isEmpty());
    EXPECT_EQ(w->mstrKey(), QStringLiteral("D5"));
    EXPECT_EQ(w->cmb险类()->count(), 1);
    EXPECT_EQ(w->mint险类(), 901);
    EXPECT_EQ(w->mstrPrivs(), u8("诊疗项目;药品项目"));
}

// ShowForm(901) changes the stored class without reloading. Picking the combo entry with Return
// then sets the class back to 697 and reloads the big classes, the grid and the edit menu.
TEST_F(ShellTest, ChoosingTheClassFillsTheBigClassesThenTheGridThenOffersTheEditMenu) {
    open();
    w->show();
    items::frm保险项目::ShowForm(nullptr, 901);  // the grid still lists class 697
    comlib::traceSink().clear();
    QTest::mouseClick(w->cmb险类(), Qt::LeftButton);
    QTRY_VERIFY(w->cmb险类()->view()->isVisible());
    QTest::keyClick(w->cmb险类()->view(), Qt::Key_Return);
    const QStringList done = traced();
    // Gives the index of the first traced statement that mentions the table, or -1 if none does,
    // so the order of loading can be compared.
    const auto first = [&](const char* part) {
        for (int i = 0; i < done.size(); ++i)
            if (done[i].contains(u8(part))) return i;
        return -1;
    };
    const int bigClasses = first("保险支付大类"), grid = first("保险支付项目"), edit = first("医保对照类别");
    ASSERT_GE(bigClasses, 0) << done.join(u'\n').toStdString();
    ASSERT_GE(grid, 0) << done.join(u'\n').toStdString();
    ASSERT_GE(edit, 0) << done.join(u'\n').toStdString();
    EXPECT_LT(bigClasses, grid);
    EXPECT_LT(grid, edit);
    EXPECT_EQ(w->mint险类(), 697);
}

// The registry values "True" and "1" tick a view, while "False" or an absent value leaves it
// unticked. When both values are set, only the item view is ticked, so the two ticks exclude each
// other.
TEST_F(ShellTest, TheViewTicksComeFromTheRegistry) {
    const struct {
        const char* item;  // nullptr = absent
        const char* klass;
        bool itemTicked, classTicked;
    } cases[] = {
        {"True", "True", true, false}, {"1", nullptr, true, false}, {"False", "1", false, true},
        {nullptr, nullptr, false, false}, {"False", "False", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item ? c.item : "-") + "/" + (c.klass ? c.klass : "-"));
        // Each case starts from an emptied section, so a nullptr value is really absent and is not
        // left over from the case before.
        registry::DeleteSetting(QStringLiteral("KAVLOR"), section());
        if (c.item) registry::SaveSetting(QStringLiteral("KAVLOR"), section(), QStringLiteral("mnuViewItem"), QString::fromUtf8(c.item));
        if (c.klass) registry::SaveSetting(QStringLiteral("KAVLOR"), section(), QStringLiteral("mnuViewClass"), QString::fromUtf8(c.klass));
        open();
        EXPECT_EQ(w->action("mnuViewItem")->isChecked(), c.itemTicked);
        EXPECT_EQ(w->action("mnuViewClass")->isChecked(), c.classTicked);
        // Closing makes the next open read the registry again.
        closeWindow();
    }
}

// While a row is marked edited, closing is refused and the find action is refused, each with its
// own prompt. Both the refusals and the later close are checked.
TEST_F(ShellTest, UnloadIsRefusedWhileEditingAndOtherwiseStoresTheTicks) {
    open();
    click("D5");
    w->action("mnuViewClass")->trigger();
    grid().setRow(1);
    grid().setTextMatrix(1, items::col::医保项目编码, QStringLiteral("XY0001"));
    w->MarkRowEdit();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(ui->prompts().last(), u8("医保项目列表正处于编辑状态，不能退出程序。"));
    EXPECT_EQ(items::frm保险项目::instance(), w);
    w->action("mnuViewFind")->trigger();
    EXPECT_EQ(ui->prompts().last(), u8("医保项目列表正处于编辑状态，不能使用查找功能。"));
    // With the save button disabled the window no longer counts as editing, so close succeeds. On
    // unload it writes the ticks as "True"/"False" strings.
    w->cmdSave()->setEnabled(false);
    EXPECT_TRUE(w->close());
    // Lets the close finish before the stored ticks are read back.
    QApplication::processEvents();
    EXPECT_EQ(registry::GetSetting(QStringLiteral("KAVLOR"), section(), QStringLiteral("mnuViewItem")), QStringLiteral("False"));
    EXPECT_EQ(registry::GetSetting(QStringLiteral("KAVLOR"), section(), QStringLiteral("mnuViewClass")), QStringLiteral("True"));
}

// The tools menu shows only for the exact user name "KVHIS", so "kvhis" fails. The reports menu
// shows when the rights hold the report's name as a substring.
TEST_F(ShellTest, ToolsOnlyForKVHISAndReportsByTheirNameInTheRights) {
    struct Case {
        const char* user;
        const char* rights;
        bool tools;
        bool reports;
    };
    const Case cases[] = {
        {"KVHIS", "诊疗项目;药品项目;增删改;医保项目对照表", true, true},
        {"kvhis", "诊疗项目;药品项目;增删改;医保项目对照表汇总", false, true},  // a longer right holds the name
        {"DEMO", "诊疗项目;药品项目;增删改", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        gUserInfo.用户名 = QString::fromUtf8(c.user);
        gstrPrivs = u8(c.rights);
        open();
        EXPECT_EQ(w->menu(u8("工具"))->menuAction()->isVisible(), c.tools);
        EXPECT_EQ(w->menu("menRp")->menuAction()->isVisible(), c.reports);
        if (c.reports) {
            // Triggering the first report entry goes through the preview dialog. Even when that
            // dialog is rejected, the log still gets a Report entry with the report code and style
            // 0.
            QAction* item = w->action("menRsub(1)");
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(), u8("医保项目对照表"));
            print::outputLog().clear();
            ui->dialog(QStringLiteral("kvPrintPreview"), [](QDialog&) { return int(QDialog::Rejected); });
            item->trigger();
            ASSERT_NE(print::outputLog().last(), nullptr);
            EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Report);
            EXPECT_EQ(print::outputLog().last()->reportCode, QStringLiteral("KV1_REPORT_1603_1"));
            EXPECT_EQ(print::outputLog().last()->style, 0);
        }
        closeWindow();
    }
    // With no kvrptputs rows for program 1603, the reports menu stays hidden even under all
    // rights.
    exec(u8("Delete From kvtools.kvrptputs Where 程序id=1603"));
    gstrPrivs = kv::test::kAllRights;
    open();
    EXPECT_FALSE(w->menu("menRp")->menuAction()->isVisible());
}

// Positions are in twips, 15 per pixel. A left edge of 1500 is refused and 1515 (101 px) is taken.
// On the right, the bar must stay more than 1600 twips from the client's right edge.
TEST_F(ShellTest, TheSplitterKeepsItsLimits) {
    open();
    w->resize(800, 500);
    QApplication::processEvents();
    const int clientTwips = w->centralWidget()->width() * 15;
    const int barTwips = w->picV()->width() * 15;
    const struct {
        int left;  // twips
        bool taken;
    } cases[] = {{1500, false}, {1515, true}, {3000, true},
                 {clientTwips - barTwips - 1600, false}, {clientTwips - barTwips - 1615, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const int before = w->picV()->x();
        // splitterDrag takes a twip delta from the bar's current place, so the target minus the
        // current x times 15 lands exactly on the case's left edge.
        w->splitterDrag(0, c.left - before * 15);
        if (c.taken) {
            // After an accepted move the tree ends at the bar and the grid starts right after it.
            EXPECT_EQ(w->picV()->x(), c.left / 15);
            EXPECT_EQ(w->tvwMain_S()->width(), w->picV()->x());
            EXPECT_EQ(grid().x(), w->picV()->x() + w->picV()->width());
        } else {
            EXPECT_EQ(w->picV()->x(), before);
        }
    }
}

// With D510 selected, the printed title names the top node's class, 【5】, and the footer shows the
// user name set here.
TEST_F(ShellTest, ThePrintedListIsTitledByTheTopNodeAndAsksInPrintMode) {
    gstrUserName = u8("张三");
    open();
    click("D510");
    // The page as the print service lays it out.
    const print::PrintDocument doc = print::documentOf(w->printObject());
    // The layout of the first page is measured on an 800×1100 image. Its texts come in placement
    // order, so the title comes first.
    QImage page(800, 1100, QImage::Format_RGB32);
    const print::PageLayout layout(doc, page, QSizeF(page.size()));
    QStringList texts;
    for (const print::PlacedText& t : layout.texts(0)) texts << t.text;
    EXPECT_EQ(texts.value(0), u8("【5】西成药类收费细目医保项目对应表"));
    EXPECT_TRUE(texts.contains(u8("打印人：张三")));
    EXPECT_TRUE(texts.contains(u8("打印时间：2026-03-10")));
    EXPECT_TRUE(texts.contains(u8("医保项目编码")));

    // 打印: the question decides; cancelled, nothing is put out.
    ui->dialog(QStringLiteral("frmPrintAsk"), [](QDialog&) { return int(QDialog::Rejected); });
    // Mode 1 asks through frmPrintAsk, and rejecting that question puts nothing out.
    w->PrintList(1);
    EXPECT_TRUE(print::outputLog().empty());
    // 输出到Excel: a workbook, handed to the opener.
    w->PrintList(3);
    ASSERT_NE(print::outputLog().last(), nullptr);
    EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Excel);
    EXPECT_EQ(print::outputLog().last()->title, u8("【5】西成药类收费细目医保项目对应表"));
    EXPECT_EQ(opened.size(), 1);
    // 打印预览
    ui->dialog(QStringLiteral("kvPrintPreview"), [](QDialog& d) {
        d.show();
        QApplication::processEvents();
        kv::test::saveScreenshot(&d, QStringLiteral("items_print_preview"));
        return int(QDialog::Rejected);
    });
    // The preview action goes through kvPrintPreview and logs a Preview entry.
    w->action("mnuFilePreview")->trigger();
    EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Preview);
}

TEST_F(ShellTest, AboutNamesTheComponentsProductAndVersion) {
    open();
    w->action("mnuHelpAbout")->trigger();
    ASSERT_FALSE(ui->shown().empty());
    // The about prompt ends with a new line, then "kavlor " and ComponentVersion().
    EXPECT_TRUE(ui->shown().back().message.prompt.endsWith(QStringLiteral("\nkavlor ") + ComponentVersion()))
        << ui->shown().back().message.prompt.toStdString();
}

// With no rows to upload, upPp only shows "没有记录!" under "提示".
TEST_F(ShellTest, UploadOfNewMatchesCountsTheWindowsClass) {
    open();
    w->upPp();
    EXPECT_EQ(ui->shown().back().message.prompt, u8("没有记录!"));
    EXPECT_EQ(ui->shown().back().message.title, u8("提示"));
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 是否医保, 要求审批) Values "
            "(201, 697, 1, 'XY0001', 'a', 1, NULL), (202, 697, 1, 'XY0002', 'b', 1, NULL), (203, 697, 2, 'ZCY001', 'c', 1, 0)"));
    // The count stays 2 after gintInsure is set to 901, so upPp counts rows of the window's own
    // class, 697.
    gintInsure = 901;  // a host call changed the component's class meanwhile
    // Answering No stops the upload after the question.
    ui->answer(ui::vbNo);
    w->upPp();
    EXPECT_EQ(ui->shown().back().message.prompt, u8("即将上传2条记录，是否确定?"));
    EXPECT_EQ(ui->shown().back().message.buttons(), ui::vbYesNo);
}

}  // namespace

namespace {

class BarredClassTest : public kv::test::ItemsTest {};

// A barred class leaves the combo empty. The tree still has a current node, but the grid holds one
// empty row with RowData 0 and stays inactive, even after clicking D5.
TEST_F(BarredClassTest, ABarredClassLeavesTheClassListAndTheGridEmpty) {
    exec(u8("Update 保险类别 Set 是否禁止=1 Where 序号=697"));
    open();
    EXPECT_EQ(w->cmb险类()->count(), 0);
    EXPECT_NE(w->tvwMain_S()->currentItem(), nullptr);
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(grid().RowData(1), 0);
    EXPECT_FALSE(grid().Active());
    click("D5");
    EXPECT_EQ(grid().RowData(1), 0);
}

}  // namespace

namespace {

class HandlerErrorTest : public kv::test::ItemsTest {};

// An error raised in a handler of the item window (a table the list's
// statement reads is missing when the operator moves to another node) is
// shown through the error centre, and the window stays, takes the next input
// and lists again once the table is back.
TEST_F(HandlerErrorTest, IsShownAndTheWindowStays) {
    // Each case hides a different table the list reads, so both reading paths are checked.
    const struct {
        const char* name;
        const char* table;
    } cases[] = {
        {"the items", "收费细目"},
        {"the matches", "保险支付项目"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs SetUp and TearDown itself, so it starts from a fresh database and a fresh
        // window.
        SetUp();
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTreeWidget* tree = w->tvwMain_S();
        QTreeWidgetItem* first = tree->currentItem();
        ASSERT_NE(first, nullptr);
        exec(u8("ALTER TABLE %1 RENAME TO 缺表").arg(u8(c.table)));
        QStringList centred;
        // The policy collects each error's description and returns 0, so the handler goes on.
        comlib::setErrPolicy([&centred](const kv::Error& e) {
            centred << e.description();
            return 0;
        });
        ui->clear();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        // The error may come through the error centre or as a prompt, so both are searched for the
        // table name.
        const QStringList shown = centred + ui->prompts();
        EXPECT_FALSE(shown.filter(u8(c.table)).isEmpty()) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(items::frm保险项目::instance(), w);
        // No transaction is left open after the failed handler.
        EXPECT_EQ(db->transactionLevel(), 0);
        exec(u8("ALTER TABLE 缺表 RENAME TO %1").arg(u8(c.table)));
        centred.clear();
        ui->clear();
        // With the table back, Home returns to the first node and lists it again without any error
        // or prompt.
        QTest::keyClick(tree, Qt::Key_Home);
        EXPECT_EQ(tree->currentItem(), first);
        EXPECT_TRUE(centred.isEmpty()) << centred.join(u'\n').toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目1条"));
        EXPECT_EQ(cell(1, items::col::收费细目), u8("一次性输液器"));
        EXPECT_TRUE(w->isVisible());
        TearDown();
    }
}

}  // namespace
