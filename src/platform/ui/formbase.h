#pragma once
// The one close path and the form keys of every window of the component.
//
// A window derives from FormDialog or FormMainWindow instead of QDialog or
// QMainWindow.  Every way of closing it reaches its one guard, canClose():
// Esc, the close box, Alt+F4, close(), accept(), reject(), done(), the
// window's own exit button and Forms::unloadAll.  A window that must not
// close now (a loop running, a dialog left only through its buttons) says so
// there, once; a question about unsaved edits is asked there too.  Before
// the guard is asked, an in-cell editor left open is committed as Enter
// commits it (a refused commit keeps the window open with the editor), so
// that the guard judges the window with it.  A close that goes through runs
// closing() once, where the window saves its state.
//
// Keys:
//   Enter on a focused push or tool button of a form presses that button,
//          before the window's own key handling sees the key (a window that
//          moves the focus on Enter still has its buttons pressed by Enter).
//   Esc    (seen by the form after its controls have passed it on) presses
//          the window's escape button when it has one (nothing while that
//          button is hidden or disabled); without one a dialog cancels
//          (reject, through the guard), unless it leaves Esc to its controls
//          (a dialog without a cancel button), and a main window does
//          nothing.  A control that handles Esc itself (an in-cell editor
//          abandoning its text, an open drop-down list) keeps it.
#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

class QKeyEvent;

namespace kv::ui {

// Esc in a form (above); true when the key was used.
bool handleEscape(QKeyEvent* e, QAbstractButton* escapeButton);

class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // The button Esc presses (the window's cancel or exit button).
    void setEscapeButton(QAbstractButton* button) { escape_ = button; }
    QAbstractButton* escapeButton() const { return escape_; }
    // Esc acts only on the focused control; the dialog itself ignores it.
    void leaveEscapeToControls() { escapeToControls_ = true; }

    // Every close of a shown dialog comes here (accept, reject, Esc, the
    // close box): its open in-cell editors are committed, the guard
    // decides, then closing() runs and it closes.
    void done(int r) override;

protected:
    // The close box, Alt+F4 and close(): a shown dialog is rejected (done
    // above); a hidden one only asks the guard.
    void closeEvent(QCloseEvent* e) override;
    // The window's one rule for closing; false keeps it open.  `result` is
    // the dialog's result of the close asked for: Accepted through its
    // confirming path, Rejected on every other (cancel, Esc, the close box).
    virtual bool canClose(int result) {
        Q_UNUSED(result);
        return true;
    }
    // Runs on every close that goes through, with the same result.
    virtual void closing(int result) { Q_UNUSED(result); }

    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<QAbstractButton> escape_;
    bool escapeToControls_ = false;
};

class FormMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FormMainWindow(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    void setEscapeButton(QAbstractButton* button) { escape_ = button; }
    QAbstractButton* escapeButton() const { return escape_; }

protected:
    virtual bool canClose() { return true; }
    virtual void closing() {}

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<QAbstractButton> escape_;
};

}  // namespace kv::ui
