#pragma once
// What the two correction dialogs (outpatient charge, inpatient checkout)
// share as windows: the key code of a key press, the amount boxes, the
// opening's host amount settings, the focus rule on activation, leaving a
// box or the in-cell editor (committed as Enter commits it) and a refused
// value keeping the focus.
//
// The rule both dialogs follow: what is on screen is what is saved.  A box
// or the in-cell editor left by any means (a click on a button or a grid,
// Tab, an access key, the window losing the activation to another window)
// is committed or refused exactly as Enter would, before anything else
// acts; a refused value keeps the focus, selected, and the last accepted
// value stays in force.  The dialog's own message box taking and giving back
// the activation is no leaving and no return.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "correctionmoney.h"

class QFocusEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace kv::ui {
class FlexGrid;
}

namespace kv::correction {

// An amount box: right-aligned, large bold Arial; a locked one is read-only,
// shaded and no tab stop.
QLineEdit* amountBox(QWidget* parent, const char* name, bool locked);

// The opening's amount settings from host parameters 9 and 14, read through
// the twin's readers under the error centre.  A negative parameter 9 fails
// there like any other failing step; an unusable cent mode is refused with
// its message.  nullopt: the opening fails.
struct HostAmounts {
    QString pattern;   // mstr缺省金额位数
    int centMode = 0;  // mbyt缺省分币方式
};
std::optional<HostAmounts> readHostAmounts(const std::function<QString()>& parameter9,
                                           const std::function<QString()>& parameter14, CentReading how);
// A host system parameter as a twin reads it: a version-10 host through the
// database component's GetPara, a version-9 host through GetSysPara, with
// `fallback` for a parameter the host does not have.
QString hostParameter(int number, bool version10, const QString& fallback);

// Whether `w` is `dialog` itself or a window it owns (its message boxes).
bool ownedBy(const QWidget* w, const QWidget* dialog);

// Whether a control of `dialog` losing the focus is the operator leaving it:
// not a popup, not the dialog's own window (a message box) taking the
// activation, and not the focus going to `discard` (the button that throws
// the work away: nothing needs committing on the way to it).  The
// activation going to any other window is a leaving, and so is the
// activation going to another application (no window of ours is active).
bool isLeaving(const QFocusEvent* e, const QWidget* dialog, const QWidget* discard = nullptr);

// A refused value: `box` gets the focus back with its whole text selected;
// when a mouse press took the focus away, the rest of that click does
// nothing (the button does not act, the grid does not move).
void keepRefused(QLineEdit* box, bool leftByMouse);

class CellEditor;

// The focus rule of a dialog's activation, run when the dialog is shown and
// whenever it becomes active again after another window, never when its own
// message box closes (a refused box keeps its focus).  An in-cell editor
// still open (its text refused when the dialog was left) takes the focus
// back instead: it is never left open without it.
class ActivationFocus : public QObject {
public:
    ActivationFocus(QWidget* dialog, std::function<void()> rule, CellEditor* editor = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void apply();

    QWidget* dialog_;
    std::function<void()> rule_;
    CellEditor* editor_;
    bool ownWindowUp_ = false;
};

// The floating in-cell editor of a correction dialog's grids.  It belongs to
// the cell it was opened over (`grid()`, `row()`, `col()`): the dialog's
// `commit` writes there and nowhere else, whatever became of the grid's
// current cell meanwhile.  `commit` processes the text as Enter processes
// it, answering false when the text was refused (the editor then stays open
// with the focus); with `enter` true it also moves on as Enter does.
//
// Every other way out runs the same commit without moving on: the focus
// taken elsewhere (a click, an access key, the window losing the activation
// to another window or application), Tab and Shift+Tab (the focus then goes
// to the control after or before the editor's grid in the dialog's tab
// order), the wheel over the grid and a press on its scroll bars (the grid
// scrolls only once the editor is closed).  A click on a button whose
// commit raised a message box is acted on once the box is gone.
class CellEditor : public QObject {
public:
    CellEditor(QWidget* dialog, QLineEdit* box);

    // Shows the editor over the current cell of `grid` (scrolled into view
    // first) with `text`, given the focus; `selectAll` selects the text, else
    // the cursor goes to its end.  Over a cell narrower than `narrow` twips
    // the editor takes the cell's width (0: never).
    // The cell's text is shown whole, also when longer than may be typed
    // there (the typing limit, `setTypingLimit`); a text changed to more
    // than that is refused with the length message before the commit.
    void open(ui::FlexGrid* grid, const QString& text, bool selectAll, int narrow = 0);
    void setTypingLimit(int characters) { limit_ = characters; }
    // The cell the editor was last opened over.
    ui::FlexGrid* grid() const { return grid_; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool isOpen() const;
    // Hides the editor; its text is written nowhere.  When it had the focus,
    // its grid gets it.
    void close();
    // Commits an open editor (Enter: `enter` true); true when none is open
    // or the text was taken.
    bool commitPending(bool enter = false);
    // A refused text: focus and selection back on the editor.
    void keepRefused(bool leftByMouse = false);
    // Gives the focus back to an open editor; false when it is closed.
    bool takeFocus();
    // The focus going to `w` closes the editor without a commit.
    void setDiscarding(QWidget* w) { discard_ = w; }

    std::function<bool(bool enter)> commit;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool focusLost(const QFocusEvent* e);
    bool tabbed(bool forward);
    bool gridTouched(QEvent* e);
    void watch(ui::FlexGrid* grid);

    QWidget* dialog_;
    QLineEdit* box_;
    ui::FlexGrid* grid_ = nullptr;
    int row_ = -1;
    int col_ = -1;
    QWidget* discard_ = nullptr;
    int limit_;                 // characters the operator may type
    bool busy_ = false;         // a commit or a close moves the focus: no second commit
    bool deactivated_ = false;  // the dialog lost the activation during a commit (its box)
    QList<QObject*> watched_;   // the grids' viewports and scroll bars already watched
};

}  // namespace kv::correction
