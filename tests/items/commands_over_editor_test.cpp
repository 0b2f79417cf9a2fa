// The window's commands run while a code is being typed: a find, a refresh
// and a change of item class commit the code into its own row first, as
// Enter does, or do not run when the commit is refused.
#include <QTest>
#include <QTableWidget>
#include <QTreeWidget>

#include "items_fixture.h"
#include "shared/dialogs/dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class CommandsOverEditorTest : public kv::test::ItemsTest {};

enum class Command { Find, Refresh, OtherClass };

}  // namespace

TEST_F(CommandsOverEditorTest, ACommandCommitsTheCodeFirstOrDoesNotRun) {
    const struct {
        const char* name;
        Command command;
        const char* typed;  // "X'Y" is refused by the commit
    } cases[] = {
        {"Ctrl+F", Command::Find, "XY0001"},          {"Ctrl+F, refused", Command::Find, "X'Y"},
        {"F5", Command::Refresh, "XY0001"},           {"F5, refused", Command::Refresh, "X'Y"},
        {"a click on another class", Command::OtherClass, "XY0001"},
        {"a click on another class, refused", Command::OtherClass, "X'Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeWindow();
        exec(u8("DELETE FROM 保险支付项目 WHERE 收费细目ID=201"));
        ui->clear();
        open();
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        click("D5");
        QTreeWidget* tree = w->tvwMain_S();
        QTreeWidgetItem* loaded = tree->currentItem();
        QTreeWidgetItem* other = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !other; ++it)
            if (*it != loaded && !tree->visualItemRect(*it).isEmpty()) other = *it;
        ASSERT_NE(other, nullptr);
        const int row = rowOf(201);
        ASSERT_GT(row, 0);
        const bool refused = QString::fromUtf8(c.typed).contains(u'\'');
        if (!refused) {
            ui->dialog("frmListSel", [](QDialog& d) {
                auto& dlg = kv::test::shown<frmListSel>(d);
                dlg.mshSelect()->setCurrentCell(0, 1);
                QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
                return dlg.result();
            });
        }
        if (!refused && c.command == Command::OtherClass)
            ui->answer(ui::vbNo, u8("保险项目已经修改，是否需要保存？"));
        typeCode(row, QString::fromUtf8(c.typed));
        if (HasFatalFailure()) return;
        switch (c.command) {
        case Command::Find: QTest::keyClick(grid().editor(), Qt::Key_F, Qt::ControlModifier); break;
        case Command::Refresh: QTest::keyClick(grid().editor(), Qt::Key_F5); break;
        case Command::OtherClass:
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
            break;
        }
        QApplication::processEvents();
        const QStringList prompts = ui->prompts();
        // (The finder never comes up: refused, the find does not run;
        // committed, the row is an edit and the find refuses itself.)
        if (refused) {
            // The commit's own message; the command did not run.
            EXPECT_EQ(prompts.size(), 1) << prompts.join(u' ').toStdString();
            EXPECT_TRUE(grid().EditVisible());
            EXPECT_EQ(grid().EditText(), QString::fromUtf8(c.typed));
            EXPECT_EQ(cell(row, col::医保项目编码), QString());
            EXPECT_EQ(tree->currentItem(), loaded);
            QTest::keyClick(grid().editor(), Qt::Key_Escape);
            continue;
        }
        EXPECT_TRUE(ui->allAnswersUsed()) << prompts.join(u' ').toStdString();
        EXPECT_FALSE(grid().EditVisible());
        switch (c.command) {
        case Command::Find:
            EXPECT_EQ(prompts, QStringList{u8("医保项目列表正处于编辑状态，不能使用查找功能。")});
            [[fallthrough]];
        case Command::Refresh:
            EXPECT_EQ(cell(row, col::医保项目编码), QStringLiteral("XY0001"));
            EXPECT_EQ(cell(row, col::是否修改), u8("新增"));
            for (int r = 1; r < grid().Rows(); ++r)
                if (r != row) {
                    EXPECT_NE(cell(r, col::医保项目编码), QStringLiteral("XY0001")) << r;
                }
            break;
        case Command::OtherClass:
            // The code went into its row first (the load asked about the
            // edit), then the other class was listed.
            EXPECT_EQ(prompts, QStringList{u8("保险项目已经修改，是否需要保存？")});
            EXPECT_EQ(tree->currentItem(), other);
            EXPECT_EQ(rowOf(201) > 0 ? cell(rowOf(201), col::医保项目编码) : QString(), QString());
            break;
        }
    }
}
