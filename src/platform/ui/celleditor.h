#pragma once
// The in-cell editor of every grid of the windows: a line edit floating over
// one cell of a flex grid, bound to that cell.  It remembers the cell it was
// opened over (`grid()`, `row()`, `col()`); the window's `commit` writes
// there and nowhere else, whatever became of the grid's current cell
// meanwhile.  `commit` processes the text as Enter processes it in that
// window (its look-up, its list, its message), answering false when the text
// was refused: the editor then stays open with the focus and its text
// selected.  With `enter` true it also moves on as Enter does.
//
// The one leaving rule: every way out runs that commit first, without
// moving on, and acts only when it was taken —
//  - the focus taken elsewhere: a click on another cell or control, an
//    access key, the window losing the activation to another window or
//    application;
//  - Tab and Shift+Tab (then `tabbed`, by default the control after or
//    before the grid in the window's tab order);
//  - the wheel over the editor or its grid, a press on the grid's scroll
//    bars or headers (the grid scrolls, sorts or moves only once the editor
//    is closed);
//  - a button of the window: with the window's `CommitBeforeClick` the
//    button acts after the commit; without one, a button whose commit raised
//    a message box is acted on once the box is gone;
//  - a command of the window that reloads or reshapes the grid: it calls
//    `leave()` first and does not run when that answers false;
//  - the window closing (the close box, Alt+F4, Esc, close(), the host
//    unloading every window): the form base leaves its open editors first
//    (`leaveOpenEditors`), and the window's own rule for closing is asked
//    only once they are committed; a refused commit keeps the window open
//    with the editor and its text.  A window that refuses every close but
//    its buttons leaves its editor untouched (`setCommitOnClose(false)`).
// A window whose commit asks the operator (a selector over the look-up)
// can keep the editor open while another window or application is active
// (`setCommitOnDeactivation(false)`): the editor then waits over its own
// cell, with its text and the focus when the window comes back.
//
// A commit never writes into a cell that `editable` no longer allows (the
// editor just closes), and a change of the grid's shape that takes the
// editor's cell away closes it: it is never left over another cell.
//
//   auto* editor = new kv::ui::CellEditor(window, box);
//   editor->commit = [this](bool enter) { return takeCell(enter); };
//   box->setGeometry(...);                            // over the cell
//   editor->open(grid, row, col, text, true);
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

#include "flexgrid.h"

class QFocusEvent;
class QLineEdit;
class QWidget;

namespace kv::ui {

// Whether `w` is `window` itself or a window it owns (its message boxes).
bool ownedBy(const QWidget* w, const QWidget* window);

// Whether a control of `window` losing the focus is the operator leaving it:
// not a popup, not the window's own box taking the activation, and not the
// focus going to `discard` (the button that throws the work away).  The
// activation going to any other window is a leaving, and so is the
// activation going to another application (no window of ours is active).
bool isLeaving(const QFocusEvent* e, const QWidget* window, const QWidget* discard = nullptr);

// Closing `window`: each of its open editors that commits on a close is
// committed as Enter commits it and closed; false when one refused (it
// stays open with its text and the focus, and the window does not close).
bool leaveOpenEditors(QWidget* window);

// A refused value: `box` gets the focus back with its whole text selected;
// when a mouse press took the focus away, the rest of that click does
// nothing (the button does not act, the grid does not move).
void keepRefused(QLineEdit* box, bool leftByMouse);

class CellEditor : public QObject {
public:
    // `owner`: the window, or the control, the editor belongs to.
    CellEditor(QWidget* owner, QLineEdit* box);
    ~CellEditor() override;

    // Shows the editor, already placed by the window, over cell (row, col)
    // of `grid` with `text`, given the focus; `selectAll` selects the text,
    // else the cursor goes to its end.
    void open(FlexGrid* grid, int row, int col, const QString& text, bool selectAll);
    // Places the editor over the current cell of `grid` (the box a sibling
    // of the grid; the cell scrolled into view first) and opens it there.
    // Over a cell narrower than `narrow` twips the editor takes the cell's
    // width (0: never).
    void open(FlexGrid* grid, const QString& text, bool selectAll, int narrow = 0);
    FlexGrid* grid() const { return grid_; }
    int row() const { return row_; }
    int col() const { return col_; }
    QLineEdit* box() const { return box_; }
    bool isOpen() const;
    // Hides the editor; its text is written nowhere.  When it had the focus,
    // its grid gets it.
    void close();
    // Commits an open editor (Enter: `enter` true); true when none is open
    // or the text was taken.
    bool commitPending(bool enter = false);
    // A command of the window leaving the editor (a reload, a find, a
    // change of the grid's shape): committed and closed, true; refused, the
    // editor stays open with the focus and false (the command does not run).
    bool leave();
    // A refused text: focus and selection back on the editor.
    void keepRefused(bool leftByMouse = false);
    // Gives the focus back to an open editor; false when it is closed.
    bool takeFocus();
    // The focus going to `w` closes the editor without a commit.
    void setDiscarding(QWidget* w) { discard_ = w; }
    // A typing limit for the editor's text (characters, limitedtext.h): a
    // cell's text is shown whole however long it is, a pasted text is taken
    // whole, and a text changed to more than the limit is refused with the
    // length message (under `title`) before the window's commit.
    void setTypingLimit(int characters, const QString& title) {
        limit_ = characters;
        lengthTitle_ = title;
    }
    // Whether the activation going to another window or application
    // commits (the default) or leaves the editor open as it is.
    void setCommitOnDeactivation(bool on) { commitOnDeactivation_ = on; }
    // Whether the window closing commits the editor (the default), or the
    // window refuses every close but its buttons and leaves it as it is.
    void setCommitOnClose(bool on) { commitOnClose_ = on; }
    bool commitsOnClose() const { return commitOnClose_; }

    // The window's Enter: processes the text into (row(), col()); false
    // when refused.
    std::function<bool(bool enter)> commit;
    // Whether the cell may still be edited; a commit into one that may not
    // closes the editor without writing.  Unset: always.
    std::function<bool(int row, int col)> editable;
    // After Tab (forward) or Shift+Tab was committed: where the focus goes.
    // Unset: the control after (before) the grid in the tab order.
    std::function<void(bool forward)> tabbed;
    // Whenever the editor closes (the window hides what goes with it).
    std::function<void()> closed;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool focusLost(const QFocusEvent* e);
    bool tabbed_(bool forward);
    bool gridTouched(QEvent* e);
    void watch(FlexGrid* grid);
    void shapeChanging(int firstRow);
    // The top left corner of the editor's cell in the editor's parent.
    QPoint cellCorner() const;

    // The top-level window of the editor's owner.
    QWidget* top() const;

    QWidget* owner_;
    QPointer<QWidget> top_;  // watched for its deactivation
    QLineEdit* box_;
    QPointer<FlexGrid> grid_;
    int row_ = -1;
    int col_ = -1;
    QPoint offset_;  // the editor's place from its cell's corner
    QWidget* discard_ = nullptr;
    bool commitOnDeactivation_ = true;
    bool commitOnClose_ = true;
    int limit_ = -1;  // characters the operator may type (-1: the box's own limit)
    QString lengthTitle_;
    bool busy_ = false;         // a commit or a close moves the focus: no second commit
    bool deactivated_ = false;  // the window lost the activation during a commit (its box)
    QList<QObject*> watched_;   // the grids' viewports, headers and scroll bars already watched
};

}  // namespace kv::ui
