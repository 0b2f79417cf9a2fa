/*
 * Drives a BillEdit grid through keys, mouse clicks, wheel, scroll bar and window activation, and
 * checks its notification signals, cell texts, rows, list, editor and cell button. Most tests
 * build a Grid, which sets up a 4-row, 5-column grid whose row 0 holds captions and rows 1 to 3
 * hold "r<row>c<col>" texts. Grid wires every notification into a string log. Each test moves to a
 * cell with go(), which clears the log, then sends keys to whichever widget target() picks. Many
 * tests are tables of cases, each run on a fresh Grid, comparing the exact log order with the
 * expected one.
 */
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/billedit/billedit.h"
#include "platform/core/error.h"
#include "platform/ui/keytable.h"
#include "support/test_support.h"

using kv::billedit::BillEdit;
using kv::test::u8;

namespace {

// Columns: 0 no input, 1 text with button, 2 list, 3 check, 4 no input.
struct Grid {
    // The grid under test; the fixture resizes and shows it before any event is sent, so visual
    // rectangles and the cell button have a real geometry.
    BillEdit be;
    // Every connected signal appends a short tag here in arrival order, such as "kdc:65" for a
    // key-down-cancel or "enter:2,2" for a cell entry; tests compare the whole list.
    QStringList log;
    // Key codes whose keyDownCancel the handler cancels; for example, inserting 13 makes Enter's
    // action be refused while its notifications still arrive.
    QSet<int> cancelKeys;
    // Copied into the cancel flag of every rowDeleteRequest, so one switch decides whether Delete
    // removes the row.
    bool cancelDelete = false;

    // Builds the grid first, then processes events after show(), and connects the loggers last, so
    // none of the set-up calls reach the log.
    Grid() {
        be.resize(700, 300);
        be.setCols(5);
        be.setRows(4);
        const char* caps[] = {"编码", "代码", "大类", "标记", "说明"};
        // The edit mode per column, matching the column comment above and the behaviour the tests
        // rely on: 5 gives no input, 1 a text cell with a button, 3 the drop list, and -1 the
        // check toggle.
        const int modes[] = {5, 1, 3, -1, 5};
        for (int c = 0; c < 5; ++c) {
            be.setTextMatrix(0, c, u8(caps[c]));
            be.setColWidth(c, 1200);
            be.setColEditMode(c, modes[c]);
        }
        for (int r = 1; r < 4; ++r) {
            // Row data 101 to 103 lets the delete case check that row 3 moved up into row 2
            // (RowData(2) becomes 103).
            be.setRowData(r, 100 + r);
            for (int c = 0; c < 5; ++c) be.setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        be.setPrimaryCol(1);
        // Two list entries, each carrying item data (11 and 12); the drop list shows an empty
        // entry in front of them, so it holds 3 rows.
        be.AddItem(QStringLiteral("01.药品"));
        be.setItemData(be.NewIndex(), 11);
        be.AddItem(QStringLiteral("02.诊疗"));
        be.setItemData(be.NewIndex(), 12);
        be.show();
        QApplication::processEvents();
        // The cancel flag is an out parameter: setting it refuses the key's action, although the
        // logs show keyDown is still raised afterwards.
        QObject::connect(&be, &BillEdit::keyDownCancel, [this](int k, int, bool& cancel) {
            log << QStringLiteral("kdc:%1").arg(k);
            if (cancelKeys.contains(k)) cancel = true;
        });
        QObject::connect(&be, &BillEdit::keyDown, [this](int k, int) { log << QStringLiteral("kd:%1").arg(k); });
        QObject::connect(&be, &BillEdit::editNotify, [this](long) { log << QStringLiteral("edit"); });
        QObject::connect(&be, &BillEdit::cellChange, [this](long) { log << QStringLiteral("change"); });
        QObject::connect(&be, &BillEdit::listChosen, [this](long) { log << QStringLiteral("chosen"); });
        QObject::connect(&be, &BillEdit::listKeyDown, [this](int k, int) { log << QStringLiteral("lkd:%1").arg(k); });
        QObject::connect(&be, &BillEdit::stateNotify, [this] { log << QStringLiteral("state"); });
        QObject::connect(&be, &BillEdit::cellEntered,
                         [this](int r, int c) { log << QStringLiteral("enter:%1,%2").arg(r).arg(c); });
        QObject::connect(&be, &BillEdit::rowDeleteRequest, [this](int r, bool& cancel) {
            log << QStringLiteral("del:%1").arg(r);
            cancel = cancelDelete;
        });
    }
    // Picks where a real key would land: the open drop list first, then the open editor, else the
    // table view. This keeps list keys from reaching the grid.
    QWidget* target() {
        if (be.listVisible()) return be.dropList();
        if (be.EditVisible()) return be.editor();
        return be.MsfObj();
    }
    // Sends the press directly, bypassing focus; text carries the typed character for keys that
    // open the editor.
    void key(Qt::Key k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(target(), &press);
    }
    // Clears the log after moving, so only the keys sent next are compared.
    void go(int row, int col) {
        be.setRow(row);
        be.setCol(col);
        log.clear();
    }
};

// One key press in a case: the Qt key and the text it types, which is empty for keys that type
// nothing.
struct KeyStep {
    Qt::Key key;
    const char* text;
};

// A table row for the key test: the keys to press on row 2 of column col, which codes to cancel,
// the delete answer, and the expected cell, editor and log.
struct KeyCase {
    const char* name;
    int col;
    std::vector<KeyStep> keys;
    std::vector<int> cancel;
    bool cancelDelete;
    const char* cellAfter;  // row 2, column `col` (or the row count for deletes, as "rows=N")
    bool editorOpen;
    std::vector<const char*> log;
};

// Each case shows the same ordering: keyDownCancel comes first, then the action's own signals
// (edit, change, enter, del, state), then keyDown last. Once the list is open, its keys raise
// listKeyDown instead of keyDownCancel and keyDown.
TEST(BillEditTest, KeySequencesRaiseTheirNotificationsAndActOnTheGrid) {
    const std::vector<KeyCase> cases = {
        {"typed character opens the editor replacing the text; Enter writes, notifies, moves on",
         1, {{Qt::Key_A, "A"}, {Qt::Key_Return, ""}}, {}, false, "A", false,
         {"kdc:65", "kd:65", "kdc:13", "edit", "enter:2,2", "kd:13"}},
        {"a cancelled Enter keeps the editor and its text",
         1, {{Qt::Key_A, "A"}, {Qt::Key_Return, ""}}, {13}, false, "r2c1", true,
         {"kdc:65", "kd:65", "kdc:13", "kd:13"}},
        {"F2 opens the editor on the cell's text; Esc closes it without writing",
         1, {{Qt::Key_F2, ""}, {Qt::Key_B, "B"}, {Qt::Key_Escape, ""}}, {}, false, "r2c1", false,
         {"kdc:113", "kd:113", "kdc:66", "kd:66", "kdc:27", "kd:27"}},
        {"Enter with the editor closed just moves on", 1, {{Qt::Key_Return, ""}}, {}, false, "r2c1", false,
         {"kdc:13", "enter:2,2", "kd:13"}},
        {"Space on a check cell toggles and raises cell-change", 3, {{Qt::Key_Space, " "}}, {}, false, "√", false,
         {"kdc:32", "change", "kd:32"}},
        {"Space twice clears the tick", 3, {{Qt::Key_Space, " "}, {Qt::Key_Space, " "}}, {}, false, "", false,
         {"kdc:32", "change", "kd:32", "kdc:32", "change", "kd:32"}},
        {"a cancelled Delete keeps the row", 0, {{Qt::Key_Delete, ""}}, {}, true, "rows=4", false,
         {"kdc:46", "del:2", "kd:46"}},
        {"Delete removes the row and raises the state notification", 0, {{Qt::Key_Delete, ""}}, {}, false,
         "rows=3", false, {"kdc:46", "del:2", "state", "kd:46"}},
        {"a cancelled key does nothing", 3, {{Qt::Key_Space, " "}}, {32}, false, "r2c3", false,
         {"kdc:32", "kd:32"}},
        {"the list opens on F2; Enter on its empty entry chooses without writing", 2,
         {{Qt::Key_F2, ""}, {Qt::Key_Return, ""}}, {}, false, "r2c2", false,
         {"kdc:113", "kd:113", "chosen", "lkd:13"}},
        {"a key in the open list moves in it before the list notification", 2,
         {{Qt::Key_F2, ""}, {Qt::Key_Down, ""}, {Qt::Key_Down, ""}, {Qt::Key_Return, ""}}, {}, false, "r2c2", false,
         {"kdc:113", "kd:113", "lkd:40", "lkd:40", "chosen", "lkd:13"}},
    };
    // A fresh Grid per case keeps one case's cancels, deletes and editor state out of the next.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.cancelDelete = c.cancelDelete;
        for (int k : c.cancel) g.cancelKeys.insert(k);
        g.go(2, c.col);
        for (const KeyStep& s : c.keys) g.key(s.key, QString::fromUtf8(s.text));
        const QString after = QString::fromUtf8(c.cellAfter);
        // A cellAfter of "rows=N" switches the check from the cell text to the row count; "rows=3"
        // means row 2 was deleted.
        if (after.startsWith(QLatin1String("rows="))) {
            EXPECT_EQ(g.be.Rows(), after.mid(5).toInt());
            if (g.be.Rows() == 3) {
                EXPECT_EQ(g.be.RowData(2), 103);  // row 3 moved up
            }
        } else {
            EXPECT_EQ(g.be.TextMatrix(2, c.col), after);
        }
        EXPECT_EQ(g.be.EditVisible(), c.editorOpen);
        QStringList expected;
        for (const char* l : c.log) expected << QString::fromUtf8(l);
        EXPECT_EQ(g.log, expected);
    }
}

// After a refused Enter, hiding the editor does not move the column and does not drop its text:
// ShowEdit reopens it on cell 1,1 still holding "X".
TEST(BillEditTest, CancelledEnterKeepsEditorTextAndShowEditReopensIt) {
    Grid g;
    g.go(1, 1);
    g.cancelKeys.insert(13);
    g.key(Qt::Key_X, QStringLiteral("X"));
    g.key(Qt::Key_Return);
    EXPECT_TRUE(g.be.EditVisible());
    EXPECT_EQ(g.be.EditText(), QStringLiteral("X"));
    EXPECT_EQ(g.be.Col(), 1);
    // Hiding the editor from code neither commits nor moves; the log is printed on failure to show
    // what ran.
    g.be.setEditVisible(false);
    EXPECT_EQ(g.be.Col(), 1) << g.log.join(" ").toStdString();
    EXPECT_FALSE(g.be.EditVisible());
    g.be.ShowEdit();
    EXPECT_TRUE(g.be.EditVisible()) << g.be.Row() << "," << g.be.Col() << " " << g.be.Active();
    EXPECT_EQ(g.be.EditText(), QStringLiteral("X"));
}

// The drop list's row is ListIndex plus one, because of the leading empty entry. Two Downs from
// row 0 reach row 2, which is ListIndex 1, the second item "02.诊疗" with data 12. Home then Enter
// goes back to row 0, giving -1.
TEST(BillEditTest, TheListStartsWithAnEmptyEntryAndAChoiceSetsListIndexOnly) {
    Grid g;
    g.go(1, 2);
    g.key(Qt::Key_F2);
    ASSERT_TRUE(g.be.listVisible());
    ASSERT_EQ(g.be.dropList()->count(), 3);
    EXPECT_EQ(g.be.dropList()->item(0)->text(), QString());
    EXPECT_EQ(g.be.dropList()->currentRow(), 0);  // ListIndex -1
    g.key(Qt::Key_Down);
    g.key(Qt::Key_Down);
    g.key(Qt::Key_Return);
    EXPECT_EQ(g.be.ListIndex(), 1);
    EXPECT_EQ(g.be.ListText(), QStringLiteral("02.诊疗"));
    EXPECT_EQ(g.be.ItemData(g.be.ListIndex()), 12);
    // Choosing only sets ListIndex and ListText; the cell keeps its text because writing it is
    // left to the listChosen handler.
    EXPECT_EQ(g.be.TextMatrix(1, 2), QStringLiteral("r1c2"));  // the window writes the cell
    // Opening again starts on the current entry; the empty one gives -1.
    g.key(Qt::Key_F2);
    // Reopening starts on the current choice: ListIndex 1 shows as row 2.
    EXPECT_EQ(g.be.dropList()->currentRow(), 2);
    g.key(Qt::Key_Home);
    g.key(Qt::Key_Return);
    EXPECT_EQ(g.be.ListIndex(), -1);
    EXPECT_EQ(g.be.ListText(), QString());
}

// Model rows are grid rows minus one, since row 0 is the header: model index (2,3) is grid row 3,
// check column 3. Model index (0,2) is the first data row of the list column.
TEST(BillEditTest, ClickOnACheckCellTogglesAndAClickOnAListCellOpensTheList) {
    Grid g;
    g.go(1, 0);
    // Clicking moves the current cell and toggles in the same click, so the row changes from 1 to
    // 3 and the cell gets the tick.
    const QRect check = g.be.MsfObj()->visualRect(g.be.MsfObj()->model()->index(2, 3));
    QTest::mouseClick(g.be.MsfObj()->viewport(), Qt::LeftButton, {}, check.center());
    EXPECT_EQ(g.be.Row(), 3);
    EXPECT_EQ(g.be.TextMatrix(3, 3), QStringLiteral("√"));
    EXPECT_TRUE(g.log.contains(QStringLiteral("change")));
    const QRect list = g.be.MsfObj()->visualRect(g.be.MsfObj()->model()->index(0, 2));
    QTest::mouseClick(g.be.MsfObj()->viewport(), Qt::LeftButton, {}, list.center());
    EXPECT_TRUE(g.be.listVisible());
}

// With setActive(false), each kind of key still raises keyDownCancel and keyDown with its code,
// but nothing opens, toggles or deletes. The cell button stays hidden even on the text column.
TEST(BillEditTest, EveryInputIsRefusedWhileNotActiveButNotificationsStillCome) {
    struct Case {
        const char* name;
        int col;
        Qt::Key key;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"typed character", 1, Qt::Key_A, "A"}, {"F2 on a text cell", 1, Qt::Key_F2, ""},
        {"F2 on a list cell", 2, Qt::Key_F2, ""}, {"Space on a check cell", 3, Qt::Key_Space, " "},
        {"Delete", 0, Qt::Key_Delete, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.go(2, c.col);
        g.be.setActive(false);
        g.key(c.key, QString::fromUtf8(c.text));
        EXPECT_FALSE(g.be.EditVisible());
        EXPECT_FALSE(g.be.listVisible());
        EXPECT_EQ(g.be.Rows(), 4);
        EXPECT_EQ(g.be.TextMatrix(2, c.col), QStringLiteral("r2c%1").arg(c.col));
        // The logged codes are whatever vbKeyCode gives for the Qt key, so the expectation follows
        // that mapping instead of repeating the numbers.
        const int code = kv::ui::vbKeyCode(c.key);
        EXPECT_EQ(g.log, (QStringList{QStringLiteral("kdc:%1").arg(code), QStringLiteral("kd:%1").arg(code)}));
        EXPECT_FALSE(g.be.cellButton()->isVisible());
    }
    Grid g;
    g.go(2, 3);
    g.be.setActive(false);
    // Model index (1,3) is grid row 2 of the check column; the click must leave its text untouched
    // while inactive.
    QTest::mouseClick(g.be.MsfObj()->viewport(), Qt::LeftButton, {},
                      g.be.MsfObj()->visualRect(g.be.MsfObj()->model()->index(1, 3)).center());
    EXPECT_EQ(g.be.TextMatrix(2, 3), QStringLiteral("r2c3"));
}

// A modifier pressed alone is a key of its own: it raises its own code (or
// nothing, for one without a code) and never toggles, opens or moves.
TEST(BillEditTest, AModifierAloneChangesNothingOnAnyKindOfCell) {
    // Each modifier is tried on each cell kind with a real keyClick to the focused view, so the
    // path goes through focus instead of target().
    struct Case {
        const char* cell;
        int col;
    };
    const Case cells[] = {{"check cell", 3}, {"list cell", 2}, {"text cell", 1}};
    const struct {
        Qt::Key key;
        int code;  // 0: no notification at all
    } modifiers[] = {{Qt::Key_Shift, 16}, {Qt::Key_Control, 17}, {Qt::Key_Alt, 18}, {Qt::Key_Meta, 0}};
    for (const Case& c : cells) {
        for (const auto& m : modifiers) {
            SCOPED_TRACE(QStringLiteral("%1, key %2").arg(QString::fromUtf8(c.cell)).arg(m.key).toStdString());
            Grid g;
            g.go(2, c.col);
            g.be.MsfObj()->setFocus();
            QTest::keyClick(g.be.MsfObj(), m.key);
            // Meta has code 0 in the table, so it is expected to raise nothing at all; the others
            // expect exactly their kdc/kd pair.
            const QStringList raised =
                m.code ? QStringList{QStringLiteral("kdc:%1").arg(m.code), QStringLiteral("kd:%1").arg(m.code)}
                       : QStringList{};
            EXPECT_EQ(g.log.join(u' ').toStdString(), raised.join(u' ').toStdString());
            EXPECT_EQ(g.be.Row(), 2);
            EXPECT_EQ(g.be.Col(), c.col);
            EXPECT_EQ(g.be.TextMatrix(2, c.col), QStringLiteral("r2c%1").arg(c.col));
            EXPECT_FALSE(g.be.listVisible());
            EXPECT_FALSE(g.be.EditVisible());
        }
    }
}

// Typed punctuation goes into a text cell as typed; it is not taken for
// Insert or Delete.
TEST(BillEditTest, TypedPunctuationOpensTheEditorWithItAndDeletesNoRow) {
    // Each of these keys types a character that goes into the editor as text; the test checks the
    // editor holds exactly that character.
    const struct {
        Qt::Key key;
        const char* text;
    } keys[] = {{Qt::Key_Period, "."}, {Qt::Key_Minus, "-"}, {Qt::Key_Comma, ","}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.text);
        Grid g;
        g.go(2, 1);
        g.be.MsfObj()->setFocus();
        QTest::keyClick(g.be.MsfObj(), k.key);
        EXPECT_FALSE(g.log.contains(QStringLiteral("del:2")));
        EXPECT_EQ(g.be.Rows(), 4);
        ASSERT_TRUE(g.be.EditVisible());
        EXPECT_EQ(g.be.editor()->text(), QString::fromUtf8(k.text));
    }
}

// Rows counts the header row, while the model holds only data rows: Rows 2 gives 1 model row, and
// Rows 5 gives 4. Shrinking keeps the leading rows; growing appends rows with empty text and row
// data 0. The header captions survive both.
TEST(BillEditTest, RowsCutsAndGrowsAtTheEnd) {
    Grid g;
    g.be.setRows(2);
    EXPECT_EQ(g.be.Rows(), 2);
    EXPECT_EQ(g.be.MsfObj()->model()->rowCount(), 1);
    EXPECT_EQ(g.be.TextMatrix(1, 4), QStringLiteral("r1c4"));
    EXPECT_EQ(g.be.RowData(1), 101);
    g.be.setRows(5);
    EXPECT_EQ(g.be.MsfObj()->model()->rowCount(), 4);
    for (int r = 2; r < 5; ++r) {
        EXPECT_EQ(g.be.RowData(r), 0);
        for (int c = 0; c < 5; ++c) EXPECT_EQ(g.be.TextMatrix(r, c), QString());
    }
    EXPECT_EQ(g.be.TextMatrix(0, 1), QStringLiteral("代码"));
    // With 5 rows, valid rows are 0 to 4, so row 5 throws kv::Error instead of returning an empty
    // string.
    EXPECT_THROW(g.be.TextMatrix(5, 0), kv::Error);
}

// With redraw off, the grid grows to 1001 rows and moves to row 500, and even a key press logs
// nothing. Turning redraw back on brings the model to 1000 rows and selects model row 499 (grid
// row 500). The view's top row can then be set directly.
TEST(BillEditTest, WhileRedrawIsOffNothingIsSignalledAndTheViewCatchesUpOnce) {
    Grid g;
    g.go(1, 0);
    g.be.setRedraw(false);
    g.be.setRows(1001);
    for (int r = 1; r < 1001; ++r) g.be.setTextMatrix(r, 0, QString::number(r));
    g.be.setRow(500);
    // Column 0 takes no input, so Space would otherwise still raise the kdc and kd pair; the empty
    // log shows notifications are held back.
    g.key(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(g.log.isEmpty());
    g.be.setRedraw(true);
    EXPECT_EQ(g.be.MsfObj()->model()->rowCount(), 1000);
    EXPECT_EQ(g.be.MsfObj()->currentIndex().row(), 499);
    g.be.MsfObj()->setTopRow(700);
    EXPECT_EQ(g.be.MsfObj()->TopRow(), 700);
}

// The last argument chooses whether the other rows are cleared to -1; with false, earlier colours
// stay (row 1 still reads 255 before the third call).
TEST(BillEditTest, SetRowColorOnlyClearsTheOtherRows) {
    Grid g;
    g.be.SetRowColor(1, 255, false);
    g.be.SetRowColor(2, 12632256, false);
    EXPECT_EQ(g.be.RowColor(1), 255);
    g.be.SetRowColor(3, 12632256, true);
    EXPECT_EQ(g.be.RowColor(1), -1);
    EXPECT_EQ(g.be.RowColor(2), -1);
    EXPECT_EQ(g.be.RowColor(3), 12632256);
    const QModelIndex i = g.be.MsfObj()->model()->index(2, 4);
    // Model index (2,4) is grid row 3; its colour 12632256 appears as the brush
    // QColor(192,192,192). Model row 0 (grid row 1) was cleared and has no background role at all.
    EXPECT_EQ(g.be.MsfObj()->model()->data(i, Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 192, 192));
    EXPECT_FALSE(g.be.MsfObj()->model()->data(g.be.MsfObj()->model()->index(0, 4), Qt::BackgroundRole).isValid());
}

// A click on header section 2 raises exactly one mouseUp, and MouseRow reports 0 for the header
// row.
TEST(BillEditTest, HeaderReleaseReportsRowZeroAndItsColumn) {
    Grid g;
    int ups = 0;
    QObject::connect(&g.be, &BillEdit::mouseUp, [&](int, int, double, double) { ++ups; });
    QHeaderView* h = g.be.MsfObj()->horizontalHeader();
    // 10 pixels inside section 2, at half the header height, so the press lands in that section.
    const QPoint p(h->sectionViewportPosition(2) + 10, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(g.be.MouseRow(), 0);
    EXPECT_EQ(g.be.MouseCol(), 2);
}

// Tab and Shift+Tab (as Qt sends them: Tab with Shift, or Backtab) walk the
// visible cells row after row and leave the grid at its ends; an open
// editor is committed into its own cell first.  Column 4 is hidden here.
TEST(BillEditTest, TabWalksTheVisibleCellsAndLeavesTheGridAtItsEnds) {
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Press tab{Qt::Key_Tab, Qt::NoModifier}, shiftTab{Qt::Key_Tab, Qt::ShiftModifier},
        backtab{Qt::Key_Backtab, Qt::ShiftModifier};
    const struct Case {
        const char* name;
        int row, col;
        bool typeFirst;  // "X" typed into the editor first
        Press press;
        int rowAfter, colAfter;
        const char* focusAfter;  // objectName of the focused widget
        std::vector<const char*> log;
    } cases[] = {
        {"Tab moves right", 2, 1, false, tab, 2, 2, "MsfObj", {"kdc:9", "enter:2,2", "kd:9"}},
        {"Tab skips the hidden column to the next row", 2, 3, false, tab, 3, 0, "MsfObj",
         {"kdc:9", "enter:3,0", "kd:9"}},
        {"Tab on the last visible cell leaves the grid", 3, 3, false, tab, 3, 3, "after", {"kdc:9", "kd:9"}},
        {"Shift+Tab moves left", 2, 2, false, shiftTab, 2, 1, "MsfObj", {"kdc:9", "enter:2,1", "kd:9"}},
        {"Backtab moves left", 2, 2, false, backtab, 2, 1, "MsfObj", {"kdc:9", "enter:2,1", "kd:9"}},
        {"Backtab skips the hidden column to the row above", 2, 0, false, backtab, 1, 3, "MsfObj",
         {"kdc:9", "enter:1,3", "kd:9"}},
        {"Backtab on the first cell leaves the grid", 1, 0, false, backtab, 1, 0, "before", {"kdc:9", "kd:9"}},
        {"Tab in the editor commits into its cell, then moves", 2, 1, true, tab, 2, 2, "MsfObj",
         {"kdc:88", "kd:88", "kdc:9", "kdc:13", "edit", "enter:2,2", "kd:9"}},
        {"Backtab in the editor commits into its cell, then moves", 2, 1, true, backtab, 2, 0, "MsfObj",
         {"kdc:88", "kd:88", "kdc:9", "kdc:13", "edit", "enter:2,0", "kd:9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window with a line edit before and after the grid gives Tab a place to go at either
        // end; focus is then checked by objectName.
        QWidget window;
        auto* before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("before"));
        auto* be = new BillEdit(&window);
        auto* after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        auto* box = new QVBoxLayout(&window);
        box->addWidget(before);
        box->addWidget(be);
        box->addWidget(after);
        be->setCols(5);
        be->setRows(4);
        for (int col = 0; col < 5; ++col) {
            // Width 0 hides column 4. Tab from column 3 of row 2 therefore goes to column 0 of row
            // 3, and Backtab from column 0 goes to column 3 of the row above.
            be->setColWidth(col, col == 4 ? 0 : 900);
            be->setColEditMode(col, col == 1 ? 1 : 5);
            for (int r = 1; r < 4; ++r) be->setTextMatrix(r, col, QStringLiteral("r%1c%2").arg(r).arg(col));
        }
        window.resize(700, 300);
        window.show();
        // The window must be active for focus changes to be reported by
        // QApplication::focusWidget().
        QApplication::setActiveWindow(&window);
        be->setRow(c.row);
        be->setCol(c.col);
        be->MsfObj()->setFocus();
        QStringList log;
        // (Shift pressed alone before Tab raises its own code, 16: not logged.)
        QObject::connect(be, &BillEdit::keyDownCancel, [&](int k, int, bool&) {
            if (k != 16) log << QStringLiteral("kdc:%1").arg(k);
        });
        QObject::connect(be, &BillEdit::keyDown, [&](int k, int) {
            if (k != 16) log << QStringLiteral("kd:%1").arg(k);
        });
        QObject::connect(be, &BillEdit::editNotify, [&](long) { log << QStringLiteral("edit"); });
        QObject::connect(be, &BillEdit::cellEntered,
                         [&](int r, int col) { log << QStringLiteral("enter:%1,%2").arg(r).arg(col); });
        // keyClick with Key_X and no modifier types lowercase "x", which is why the committed cell
        // is expected to read "x".
        if (c.typeFirst) {
            QTest::keyClick(be->MsfObj(), Qt::Key_X, Qt::NoModifier);
            ASSERT_TRUE(be->EditVisible());
        }
        // Sent to whatever has focus: the editor after typing, else the view. With the editor
        // open, Tab first raises Enter's kdc:13 and edit, then the move.
        QTest::keyClick(QApplication::focusWidget(), c.press.key, c.press.mods);
        EXPECT_EQ(be->Row(), c.rowAfter);
        EXPECT_EQ(be->Col(), c.colAfter);
        EXPECT_FALSE(be->EditVisible());
        if (c.typeFirst) {
            // The commit goes into the cell the editor was opened over (c.row, c.col), not the
            // cell Tab moves to.
            EXPECT_EQ(be->TextMatrix(c.row, c.col), QStringLiteral("x"));
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(c.focusAfter));
        QStringList expected;
        for (const char* l : c.log) expected << QString::fromUtf8(l);
        EXPECT_EQ(log.join(u' ').toStdString(), expected.join(u' ').toStdString());
    }
}

// The editor belongs to the cell it was opened over: whatever takes the
// cell away from under it commits it there first (as Enter would, so the
// window's check runs); a refused commit keeps it open over its cell and
// the other action does not happen.
TEST(BillEditTest, AnOpenEditorIsCommittedIntoItsOwnCellBeforeAnythingElse) {
    // Five ways to take the cell away from an open editor. Each must first run Enter's commit
    // (kdc:13 in the log). A refused commit leaves the editor, cell, position, scroll and button
    // click count unchanged.
    enum Way { CellButton, Wheel, ScrollBar, ClickOtherCell, ClickHeader };
    const struct Case {
        const char* name;
        Way way;
        bool refuse;     // the window cancels the commit (Enter's notification)
    } cases[] = {
        {"the cell button", CellButton, false},     {"the cell button, commit refused", CellButton, true},
        {"the wheel", Wheel, false},                {"the wheel, commit refused", Wheel, true},
        {"the scroll bar", ScrollBar, false},       {"a click on another cell", ClickOtherCell, false},
        {"a click on another cell, commit refused", ClickOtherCell, true},
        {"a click on the header", ClickHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.be.setRows(60);  // room to scroll
        QApplication::processEvents();  // the scroll bars laid out
        g.go(2, 1);
        if (c.refuse) g.cancelKeys.insert(13);
        // The button handler records the cell text at the moment it runs, proving the commit
        // happened before cellButtonClick.
        int buttonClicks = 0;
        QString cellWhenButton;
        QObject::connect(&g.be, &BillEdit::cellButtonClick, [&] {
            ++buttonClicks;
            cellWhenButton = g.be.TextMatrix(2, 1);
        });
        g.be.MsfObj()->setFocus();
        QTest::keyClick(g.be.MsfObj(), Qt::Key_Y);
        ASSERT_TRUE(g.be.EditVisible());
        QTableView* view = g.be.MsfObj();
        const int top = view->verticalScrollBar()->value();
        switch (c.way) {
        case CellButton: QTest::mouseClick(g.be.cellButton(), Qt::LeftButton); break;
        case Wheel: {
            // Over the editor: the editor leaves the wheel to the cells under it.
            const QPoint at = g.be.editor()->geometry().center();
            // A wheel step of -120 scrolls down. It is sent to the viewport at the editor's
            // centre, so the scroll check shows the wheel reached the cells.
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            break;
        }
        case ScrollBar: {
            QScrollBar* bar = view->verticalScrollBar();
            EXPECT_TRUE(bar->isVisible());
            // A click 30 pixels above the bar's bottom end lands in the trough below the handle,
            // which moves the bar value past top.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
            break;
        }
        case ClickOtherCell:
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 3)).center());
            break;
        case ClickHeader: {
            QHeaderView* h = view->horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
            break;
        }
        }
        // Every way, refused or not, must have raised Enter's keyDownCancel; the log is printed on
        // failure.
        EXPECT_TRUE(g.log.contains(QStringLiteral("kdc:13"))) << g.log.join(u' ').toStdString();
        if (c.refuse) {
            // Still open over its own cell, its text kept; nothing else happened.
            EXPECT_TRUE(g.be.EditVisible());
            EXPECT_EQ(g.be.EditText(), QStringLiteral("y"));
            EXPECT_EQ(g.be.TextMatrix(2, 1), QStringLiteral("r2c1"));
            EXPECT_EQ(g.be.Row(), 2);
            EXPECT_EQ(g.be.Col(), 1);
            EXPECT_EQ(view->verticalScrollBar()->value(), top);
            EXPECT_EQ(buttonClicks, 0);
            // Model index (1,1) is grid row 2, column 1: the refused editor still lies over its
            // own cell.
            EXPECT_TRUE(g.be.editor()->geometry().intersects(view->visualRect(view->model()->index(1, 1))));
            continue;
        }
        EXPECT_FALSE(g.be.EditVisible());
        EXPECT_EQ(g.be.TextMatrix(2, 1), QStringLiteral("y"));
        EXPECT_TRUE(g.log.contains(QStringLiteral("edit")));
        // No other row of column 1 may hold "y". After a scroll, the cell under the editor differs
        // from the cell it was opened over.
        for (int r = 1; r < g.be.Rows(); ++r)
            if (r != 2) {
                EXPECT_NE(g.be.TextMatrix(r, 1), QStringLiteral("y")) << r;
            }
        if (c.way == CellButton) {
            EXPECT_EQ(buttonClicks, 1);
            EXPECT_EQ(cellWhenButton, QStringLiteral("y"));  // the button saw the committed cell
        }
        if (c.way == Wheel || c.way == ScrollBar) {
            EXPECT_GT(view->verticalScrollBar()->value(), top);
        }
        if (c.way == ClickOtherCell) {
            EXPECT_EQ(g.be.Row(), 3);
            EXPECT_EQ(g.be.Col(), 3);
        }
    }
}

// Losing the activation to another application or window leaves the editor
// as it was: over its own cell, with its text and the focus when the window
// comes back (a commit there would run the window's look-up, and its
// selector, while the operator is elsewhere).
TEST(BillEditTest, AnOpenEditorOutlivesAnActivationElsewhereOverItsOwnCell) {
    // Runs twice: activating another shown window, and activating nothing (nullptr), as when
    // another application takes over. Each time the grid's window is activated again afterwards.
    for (const bool otherWindow : {false, true}) {
        SCOPED_TRACE(otherWindow ? "another window and back" : "another application and back");
        Grid g;
        g.go(2, 1);
        QApplication::setActiveWindow(&g.be);
        g.be.MsfObj()->setFocus();
        QTest::keyClick(g.be.MsfObj(), Qt::Key_Y);
        ASSERT_TRUE(g.be.EditVisible());
        QWidget other;
        if (otherWindow) {
            other.resize(200, 100);
            other.show();
        }
        QApplication::setActiveWindow(otherWindow ? &other : nullptr);
        QApplication::processEvents();
        QApplication::setActiveWindow(&g.be);
        QApplication::processEvents();
        EXPECT_TRUE(g.be.EditVisible());
        EXPECT_EQ(g.be.EditText(), QStringLiteral("y"));
        EXPECT_TRUE(g.be.editor()->hasFocus());
        EXPECT_EQ(g.be.TextMatrix(2, 1), QStringLiteral("r2c1"));
        EXPECT_EQ(g.be.Row(), 2);
        EXPECT_EQ(g.be.Col(), 1);
        // No commit ran while the window was inactive: Enter's kdc:13 is absent, and the cell
        // still holds its old text until the Return below.
        EXPECT_FALSE(g.log.contains(QStringLiteral("kdc:13"))) << g.log.join(u' ').toStdString();
        // Enter then commits into that cell.
        QTest::keyClick(g.be.editor(), Qt::Key_Return);
        EXPECT_EQ(g.be.TextMatrix(2, 1), QStringLiteral("y"));
    }
}

// The cell button is hidden on the no-input column 0 and shown on text column 1; a click raises
// cellButtonClick once. A screenshot of the grid is saved at the end.
TEST(BillEditTest, TheCellButtonShowsOnTextCellsAndRaisesItsNotification) {
    Grid g;
    int clicks = 0;
    QObject::connect(&g.be, &BillEdit::cellButtonClick, [&] { ++clicks; });
    g.go(1, 0);
    EXPECT_FALSE(g.be.cellButton()->isVisible());
    g.go(1, 1);
    ASSERT_TRUE(g.be.cellButton()->isVisible());
    g.be.cellButton()->click();
    EXPECT_EQ(clicks, 1);
    kv::test::saveScreenshot(&g.be, QStringLiteral("billedit_grid"));
}

}  // namespace
