// The one in-cell editor: every way out of an editor open with text commits
// into the cell it was opened over, or is refused with the editor still open
// and nothing else done; nothing is ever written into another cell.
#include "platform/ui/celleditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/commitbeforeclick.h"
#include "platform/ui/flexgrid.h"
#include "support/leaving.h"
#include "support/test_support.h"

using namespace kv::ui;

namespace {

// A window with a grid of 40 rows, a box before and after it, a button
// watched for the commit, and the editor; "bad" is refused.
struct Window : QWidget {
    FlexGrid* grid = new FlexGrid(this);
    QLineEdit* before = new QLineEdit(this);
    QLineEdit* after = new QLineEdit(this);
    QPushButton* button = new QPushButton(QStringLiteral("读取(&R)"), this);
    // The editor's input box, hidden until the editor opens it over a cell.
    QLineEdit* box = new QLineEdit(this);
    CellEditor* editor;
    // Records each commit as commit:row,col, with + when Enter sent it, and each button click, in
    // order.
    QStringList log;
    // The text of cell (3,1) at the moment the button ran, to prove the commit came first.
    QString cellWhenClicked;

    Window() {
        resize(520, 360);
        before->setGeometry(4, 4, 100, 22);
        grid->setGeometry(4, 30, 420, 240);
        after->setGeometry(4, 276, 100, 22);
        button->setGeometry(120, 276, 100, 28);
        grid->setCols(3);
        // Row 0 is the fixed row; rows 1 to 40 get texts such as r3c1, which the test later checks
        // are untouched.
        grid->setRows(41);
        for (int r = 1; r < 41; ++r)
            for (int c = 0; c < 3; ++c) grid->setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        box->hide();
        // Tab order runs before, grid, after; the Tab and Shift+Tab cases check focus against it.
        setTabOrder(before, grid);
        setTabOrder(grid, after);
        editor = new CellEditor(this, box);
        // Logs first, then refuses "bad" and leaves the editor open; otherwise it writes the box
        // into the editor's own row and column and closes it.
        editor->commit = [this](bool enter) {
            log << QStringLiteral("commit:%1,%2%3").arg(editor->row()).arg(editor->col()).arg(enter ? "+" : "");
            if (box->text() == QLatin1String("bad")) return false;
            grid->setTextMatrix(editor->row(), editor->col(), box->text());
            editor->close();
            return true;
        };
        box->installEventFilter(this);
        // Given whether the editor is open and how to leave it; the refused cases expect the
        // button's click handler not to run.
        new CommitBeforeClick(this, [this] { return editor->isOpen(); }, [this] { return editor->leave(); });
        connect(button, &QPushButton::clicked, this, [this] {
            log << QStringLiteral("clicked");
            cellWhenClicked = grid->TextMatrix(3, 1);
        });
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Enter in the box commits with the enter flag and is consumed, so the box never gets the
        // key.
        if (o == box && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) {
            editor->commitPending(true);
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    void openAt(int row, int col, const QString& text) {
        grid->setRow(row);
        grid->setCol(col);
        // Opens on the grid's current cell, set just above, then types the text into the box.
        editor->open(grid, QString(), false);
        QTest::keyClicks(box, text);
    }
};

enum class Way {
    // Every route out of an open editor that the test drives, from keys and clicks to code and
    // losing activation.
    Enter, Tab, ShiftTab, ClickCell, ClickButton, AccessKey, Wheel, ScrollBar, Header, Command, CodeScroll,
    OtherApplication
};

}  // namespace

TEST(CellEditorTest, EveryWayOutCommitsIntoItsOwnCellOrIsRefusedThere) {
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"Enter", Way::Enter},
        {"Tab", Way::Tab},
        {"Shift+Tab", Way::ShiftTab},
        {"a click on another cell", Way::ClickCell},
        {"a click on a button", Way::ClickButton},
        {"a button's access key", Way::AccessKey},
        {"the wheel", Way::Wheel},
        {"a press on the scroll bar", Way::ScrollBar},
        {"a press on the header", Way::Header},
        {"a command that reloads", Way::Command},
        {"a scroll by code", Way::CodeScroll},
        {"another application", Way::OtherApplication},
    };
    for (const auto& w : ways) {
        // Each way runs twice: once with text the commit accepts, once with "bad", which it
        // refuses.
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (refused ? ", refused" : ""));
            Window win;
            win.show();
            // Makes the window active so keys, focus and the deactivation case behave as they do
            // for a user.
            QApplication::setActiveWindow(&win);
            QApplication::processEvents();
            win.openAt(3, 1, refused ? QStringLiteral("bad") : QStringLiteral("typed"));
            ASSERT_TRUE(win.editor->isOpen());
            // Scroll position before leaving, to check that refused exits don't scroll and that
            // wheel or bar presses do.
            const int top = win.grid->verticalScrollBar()->value();
            bool commandRan = false;
            switch (w.way) {
            case Way::Enter: QTest::keyClick(win.box, Qt::Key_Return); break;
            case Way::Tab: QTest::keyClick(win.box, Qt::Key_Tab); break;
            case Way::ShiftTab: QTest::keyClick(win.box, Qt::Key_Backtab, Qt::ShiftModifier); break;
            case Way::ClickCell:
                // Clicks the centre of row 5, column 2, a different cell from the open one.
                QTest::mouseClick(win.grid->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(win.grid, 5, 2));
                break;
            case Way::ClickButton: QTest::mouseClick(win.button, Qt::LeftButton); break;
            case Way::AccessKey:
                QTest::keyClick(win.box, Qt::Key_R, Qt::AltModifier);
                QTest::qWait(250);  // the button acts after its press animation
                break;
            case Way::Wheel: kv::test::wheelOver(win.grid, 3, 1); break;
            case Way::ScrollBar: {
                QScrollBar* bar = win.grid->verticalScrollBar();
                // Pressed near the lower end of the bar so the view moves down.
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
                break;
            }
            case Way::Header: {
                QHeaderView* h = win.grid->horizontalHeader();
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 10, 5));
                break;
            }
            case Way::Command:
                // The command reloads only when leave() succeeds, cutting the grid to 20 data
                // rows.
                if (win.editor->leave()) {
                    commandRan = true;
                    win.grid->setRows(21);
                }
                break;
            // Scrolls by code with no commit asked for.
            case Way::CodeScroll: win.grid->setTopRow(20); break;
            case Way::OtherApplication:
                // Clearing the active window stands for switching to another application.
                QApplication::setActiveWindow(nullptr);
                QApplication::processEvents();
                break;
            }
            QApplication::processEvents();
            ASSERT_FALSE(win.log.isEmpty());
            // Whatever the way, the first entry logged is a commit of the cell that was opened.
            EXPECT_TRUE(win.log.first().startsWith(QStringLiteral("commit:3,1"))) << win.log.first().toStdString();
            // Nothing is ever written anywhere else.
            for (int r = 1; r < win.grid->Rows(); ++r)
                for (int c = 0; c < 3; ++c)
                    if (r != 3 || c != 1) {
                        EXPECT_EQ(win.grid->TextMatrix(r, c), QStringLiteral("r%1c%2").arg(r).arg(c));
                    }
            if (refused) {
                EXPECT_TRUE(win.editor->isOpen());
                EXPECT_EQ(win.box->text(), QStringLiteral("bad"));
                EXPECT_EQ(win.grid->TextMatrix(3, 1), QStringLiteral("r3c1"));
                EXPECT_EQ(win.editor->row(), 3);
                EXPECT_EQ(win.editor->col(), 1);
                EXPECT_FALSE(win.log.contains(QStringLiteral("clicked")));
                EXPECT_FALSE(commandRan);
                // Focus is only checked while the application is still active.
                if (w.way != Way::OtherApplication) {
                    EXPECT_EQ(QApplication::focusWidget(), win.box);
                }
                // The code scroll moves the view itself, so only the other ways must leave it
                // where it was.
                if (w.way != Way::CodeScroll) {
                    EXPECT_EQ(win.grid->verticalScrollBar()->value(), top);
                }
                // Still over its own cell.
                const QRect cell = win.grid->visualRect(win.grid->model()->index(3 - 1, 1 - 1));  // less the fixed row and column
                // The box's rectangle must overlap the cell's, mapped from viewport to window
                // coordinates.
                EXPECT_TRUE(win.box->geometry().intersects(QRect(win.grid->viewport()->mapTo(&win, cell.topLeft()),
                                                                 cell.size())));
                continue;
            }
            EXPECT_FALSE(win.editor->isOpen());
            EXPECT_EQ(win.grid->TextMatrix(3, 1), QStringLiteral("typed"));
            // Only Enter passes the enter flag, shown by the trailing +.
            EXPECT_EQ(win.log.first(), w.way == Way::Enter ? QStringLiteral("commit:3,1+") : QStringLiteral("commit:3,1"));
            if (w.way == Way::ClickButton || w.way == Way::AccessKey) {
                // The click runs only after the commit, as the second log entry.
                EXPECT_EQ(win.log.value(1), QStringLiteral("clicked"));
                EXPECT_EQ(win.cellWhenClicked, QStringLiteral("typed"));  // the button saw the committed cell
            }
            if (w.way == Way::Tab) {
                EXPECT_EQ(QApplication::focusWidget(), win.after);
            }
            if (w.way == Way::ShiftTab) {
                EXPECT_EQ(QApplication::focusWidget(), win.before);
            }
            if (w.way == Way::ClickCell) {
                // The click commits and then moves the current row to the clicked cell.
                EXPECT_EQ(win.grid->Row(), 5);
            }
            if (w.way == Way::Wheel || w.way == Way::ScrollBar) {
                EXPECT_GT(win.grid->verticalScrollBar()->value(), top);
            }
            if (w.way == Way::Command) {
                EXPECT_TRUE(commandRan);
            }
        }
    }
}

// A shape change made by code under an open editor (no command committed
// it) closes the editor when it takes the cell away or leaves it no longer
// editable; it is never left over another cell and writes nothing.
TEST(CellEditorTest, AShapeThatTakesTheCellAwayClosesTheEditorWithoutWriting) {
    const struct {
        const char* name;
        int rows;        // the new row count
        bool editable;   // what the window says of the cell afterwards
        bool staysOpen;
    } cases[] = {
        {"rows cut below the cell", 10, true, true},
        {"rows cut through the cell", 3, true, false},
        {"rows added, the cell no longer editable", 50, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window win;
        bool editable = true;
        // The editable callback reads a flag the test changes after the editor opens.
        win.editor->editable = [&](int, int) { return editable; };
        win.show();
        QApplication::processEvents();
        win.openAt(3, 1, QStringLiteral("typed"));
        editable = c.editable;
        // The row count is the shape change: 10 keeps row 3, and 3 leaves only rows 1 and 2 below
        // the fixed row.
        win.grid->setRows(c.rows);
        EXPECT_EQ(win.editor->isOpen(), c.staysOpen);
        // Whether the editor closes or stays open, nothing is committed.
        EXPECT_TRUE(win.log.isEmpty());
        // A commit into a cell no longer editable writes nothing.
        win.editor->commitPending(true);
        // Row 3 of column 1 may hold the typed text only when the editor stayed open over it and
        // this forced commit wrote there.
        for (int r = 1; r < win.grid->Rows(); ++r)
            if (r != 3 || !c.staysOpen) {
                EXPECT_NE(win.grid->TextMatrix(r, 1), QStringLiteral("typed")) << r;
            }
    }
}
