#include "formbase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

#include "celleditor.h"
#include "workinprogress.h"

namespace kv::ui {
namespace {

bool plain(const QKeyEvent* e) { return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

bool usable(const QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); }

bool isForm(const QWidget* w) {
    return qobject_cast<const FormDialog*>(w) != nullptr || qobject_cast<const FormMainWindow*>(w) != nullptr;
}

// Enter on a focused button of a form: seen before the receiver's own event
// filters, which is where the windows look at every key first.
class EnterOnButton : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || !plain(k)) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Check boxes and options keep their own keys.
        if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        if (!usable(button) || !isForm(button->window())) return false;
        button->click();
        return true;
    }
};

void installEnterOnButton() {
    static QPointer<QObject> filter;  // one per application, on the GUI thread
    if (filter || !qApp) return;
    filter = new EnterOnButton(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

bool handleEscape(QKeyEvent* e, QAbstractButton* escapeButton) {
    if (e->key() != Qt::Key_Escape || !plain(e) || !escapeButton) return false;
    if (usable(escapeButton)) escapeButton->click();
    return true;
}

FormDialog::FormDialog(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, f) {
    installEnterOnButton();
    WorkInProgress::watchInput();
}

void FormDialog::done(int r) {
    // Work in this window, or in one it owns, keeps it open whatever the
    // window's own rule, which is not asked then (workinprogress.h).  An
    // open in-cell editor is committed first, as Enter commits it, and the
    // rule judges the window with it (celleditor.h).
    if (WorkInProgress::holds(this) || !leaveOpenEditors(this) || !canClose(r)) return;
    closing(r);
    QDialog::done(r);
}

void FormDialog::closeEvent(QCloseEvent* e) {
    if (isVisible()) {
        QDialog::closeEvent(e);  // rejects through done(), ignored when refused
        return;
    }
    if (!WorkInProgress::holds(this) && canClose(QDialog::Rejected))
        e->accept();
    else
        e->ignore();
}

void FormDialog::keyPressEvent(QKeyEvent* e) {
    if (handleEscape(e, escape_)) return;
    if (escapeToControls_ && e->key() == Qt::Key_Escape && plain(e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);  // Esc rejects, Enter presses the default button
}

FormMainWindow::FormMainWindow(QWidget* parent, Qt::WindowFlags f) : QMainWindow(parent, f) {
    installEnterOnButton();
    WorkInProgress::watchInput();
}

void FormMainWindow::closeEvent(QCloseEvent* e) {
    if (WorkInProgress::holds(this) || !leaveOpenEditors(this) || !canClose()) {
        e->ignore();
        return;
    }
    closing();
    QMainWindow::closeEvent(e);
}

void FormMainWindow::keyPressEvent(QKeyEvent* e) {
    if (handleEscape(e, escape_)) return;
    QMainWindow::keyPressEvent(e);
}

}  // namespace kv::ui
