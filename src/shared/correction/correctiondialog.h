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
#include "platform/ui/celleditor.h"
#include "platform/ui/limitedtext.h"

class QFocusEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace kv::correction {

// An amount box: right-aligned, large bold Arial; a locked one is read-only,
// shaded and no tab stop, the others take an amount of up to ten characters
// however it arrives (platform/ui/limitedtext.h).
QLineEdit* amountBox(QWidget* parent, const char* name, bool locked);
// What the in-cell editor takes, however it arrives, as its keys take it:
// over an amount digits, "-" and one decimal point; over a number anything
// but the apostrophe, "|" and ",".
ui::TextRule cellRule(bool amount);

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

// Leaving a box or the in-cell editor, as every window of the component
// reads it (src/platform/ui/celleditor.h).
using ui::isLeaving;
using ui::keepRefused;
using ui::ownedBy;

// The correction dialogs' floating in-cell editor is the windows' one.
using CellEditor = ui::CellEditor;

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

}  // namespace kv::correction
