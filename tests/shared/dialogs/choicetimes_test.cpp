/*
 * Checks frmChoiceTimes::getTime, which lists the rows of a recordset as numbered stays in a combo
 * box and returns the 主页ID of the chosen one, or 0 when the operator leaves without choosing. Each
 * test builds a recordset with stays, registers a handler with ui->dialog under the dialog's class
 * name, and then calls getTime. The handler runs while getTime shows the dialog, drives it with
 * QTest, and returns its result code as exec would. Some cases also check the optional row
 * out-parameter and how Enter and Esc reach the controls.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialog_fixture.h"
#include "shared/dialogs/frmChoiceTimes.h"

using namespace kv;
using kv::dialogs::frmChoiceTimes;
using kv::test::Leave;

namespace {

// Builds an open recordset with one row per number in 主页ID and 病人ID fixed at 100, positioned on
// its first row; an empty list gives a recordset with no rows.
RecordsetPtr stays(std::initializer_list<int> numbers) {
    auto rs = Recordset::create();
    rs->appendField("主页ID", ado::adVarNumeric);
    rs->appendField("病人ID", ado::adVarNumeric);
    rs->open();
    for (int n : numbers) rs->appendRow({n, 100});
    rs->moveFirst();
    return rs;
}

class ChoiceTimesTest : public kv::test::DialogTest {};

}  // namespace

TEST_F(ChoiceTimesTest, ListsTheStaysAndReturnsTheChosenOne) {
    const struct {
        int pick;
        long want;
        int row;
    } cases[] = {{0, 3, 0}, {1, 2, 1}, {2, 1, 2}};
    // Items follow recordset order, so for stays {3, 2, 1} picking index 1 shows 第2次 and returns 2
    // with row 1.
    for (const auto& c : cases) {
        auto rs = stays({3, 2, 1});
        ui->dialog("frmChoiceTimes", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmChoiceTimes>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("住院次数选择"));
            EXPECT_EQ(dlg.lbTip()->text(), QStringLiteral("病人存在多次登记记录，请选择要撤销的记录！"));
            EXPECT_EQ(dlg.cmb()->count(), 3);
            EXPECT_EQ(dlg.cmb()->itemText(0), QStringLiteral("第3次"));
            EXPECT_EQ(dlg.cmb()->itemText(2), QStringLiteral("第1次"));
            EXPECT_EQ(dlg.cmb()->currentIndex(), 0);
            EXPECT_EQ(dlg.Command1()->text(), QStringLiteral("确定（&O)"));
            EXPECT_EQ(dlg.Command2()->text(), QStringLiteral("取消（&C）"));
            EXPECT_EQ(dlg.size(), QSize(339, 128));
            // The screenshot is taken once, on the first case only.
            if (c.pick == 0) kv::test::saveScreenshot(&dlg, "frmChoiceTimes");
            dlg.cmb()->setCurrentIndex(c.pick);
            QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
            return dlg.result();
        });
        // Starts at -9 so the later check proves that getTime wrote the row.
        int row = -9;
        EXPECT_EQ(frmChoiceTimes::getTime(rs, "病人存在多次登记记录，请选择要撤销的记录！", &row), c.want);
        EXPECT_EQ(row, c.row);
        EXPECT_TRUE(rs->eof());  // left after its last row
    }
}

// Neither button is the default: Enter presses the one that has the focus.
TEST_F(ChoiceTimesTest, EnterPressesTheFocusedButton) {
    // Tab from the list reaches 确定 first and 取消 on a second Tab; with index 1 chosen, 确定 returns 2
    // and 取消 returns 0.
    const struct {
        const char* what;
        bool onOK;
        long want;
    } cases[] = {{"确定", true, 2}, {"取消", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rs = stays({3, 2, 1});
        ui->dialog("frmChoiceTimes", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmChoiceTimes>(d);
            dlg.cmb()->setCurrentIndex(1);
            dlg.cmb()->setFocus();
            QTest::keyClick(dlg.cmb(), Qt::Key_Tab);
            if (!c.onOK) QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(dlg.focusWidget(), c.onOK ? dlg.Command1() : dlg.Command2());
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
            // Return closes the dialog whichever of the two buttons has the focus.
            EXPECT_FALSE(dlg.isVisible());
            return dlg.result();
        });
        EXPECT_EQ(frmChoiceTimes::getTime(rs, "病人存在多次登记记录，请选择要撤销的记录！"), c.want);
    }
}

// Nor is either button the cancel button: Esc acts only on the focused
// control, so it closes an open drop-down list and never the window.
TEST_F(ChoiceTimesTest, EscActsOnlyOnTheFocusedControl) {
    const struct {
        const char* what;
        int control;  // 0 the list, 1 确定, 2 取消
        bool listOpen;
    } cases[] = {{"on the list", 0, false},
                 {"on the open list", 0, true},
                 {"on 确定", 1, false},
                 {"on 取消", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rs = stays({3, 2, 1});
        ui->dialog("frmChoiceTimes", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmChoiceTimes>(d);
            dlg.cmb()->setCurrentIndex(1);
            dlg.cmb()->setFocus();
            // Each Tab moves one step along list, 确定, 取消, so control counts the presses needed to
            // reach controls[control].
            for (int i = 0; i < c.control; ++i) QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            QWidget* const controls[] = {dlg.cmb(), dlg.Command1(), dlg.Command2()};
            EXPECT_EQ(dlg.focusWidget(), controls[c.control]);
            // A click on the combo opens its drop-down, which becomes the active popup widget once
            // events are processed.
            if (c.listOpen) QTest::mouseClick(dlg.cmb(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(dlg.cmb()->view()->isVisible(), c.listOpen);
            // An open drop-down is a popup, so the Esc is sent to it rather than to the focused
            // widget.
            QWidget* const target = c.listOpen ? QApplication::activePopupWidget() : dlg.focusWidget();
            EXPECT_NE(target, nullptr);
            if (target) QTest::keyClick(target, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_FALSE(dlg.cmb()->view()->isVisible());
            EXPECT_EQ(dlg.cmb()->currentIndex(), 1);
            // Accepting afterwards proves the index stayed at 1, because getTime then returns 2.
            QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
            return dlg.result();
        });
        EXPECT_EQ(frmChoiceTimes::getTime(rs, ""), 2);
    }
}

TEST_F(ChoiceTimesTest, CancelAndCloseBoxReturnZero) {
    // Both ways of leaving give 0 and set the row to -1.
    for (Leave how : {Leave::CancelButton, Leave::CloseBox}) {
        auto rs = stays({3, 2, 1});
        ui->dialog("frmChoiceTimes", [how](QDialog& d) {
            auto& dlg = kv::test::shown<frmChoiceTimes>(d);
            dlg.cmb()->setCurrentIndex(1);
            if (how == Leave::CancelButton)
                QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
            else
                dlg.close();
            EXPECT_FALSE(dlg.isVisible());
            return dlg.result();
        });
        int row = -9;
        EXPECT_EQ(frmChoiceTimes::getTime(rs, "", &row), 0) << kv::test::leaveName(how);
        EXPECT_EQ(row, -1);
    }
}

// With no rows, getTime returns 0 even when 确定 is pressed, and an empty tip leaves the label
// empty.
TEST_F(ChoiceTimesTest, EmptyListGivesZero) {
    auto rs = stays({});
    ui->dialog("frmChoiceTimes", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmChoiceTimes>(d);
        EXPECT_TRUE(dlg.lbTip()->text().isEmpty());
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(frmChoiceTimes::getTime(rs, ""), 0);
}
