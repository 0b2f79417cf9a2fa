/*
 * Builds the window pieces both correction dialogs share: amount boxes, the in-cell editor's
 * character rule, the opening's host amount settings, a host parameter reader and ActivationFocus.
 * ActivationFocus is an event filter on the dialog that reruns the focus rule when the dialog is
 * shown or reactivated from another window. readHostAmounts reads parameter 9 and then 14 inside
 * withErrCenter, and only afterwards checks the cent mode, so a failing reader ends the opening
 * before any message box appears.
 */
#include "correctiondialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::correction {

QLineEdit* amountBox(QWidget* parent, const char* name, bool locked) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    f.setBold(true);
    box->setFont(f);
    if (locked) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);  // no tab stop
        QPalette p = box->palette();
        p.setColor(QPalette::Base, QColor(212, 208, 200));  // the system's inactive caption text colour
        box->setPalette(p);
    } else {
        // Only editable boxes get the amount rule with its ten-character limit; locked ones are
        // read-only and get no rule.
        ui::setTextRule(box, ui::amountRule(10));
    }
    return box;
}

ui::TextRule cellRule(bool amount) {
    ui::TextRule rule;
    if (amount) {
        // The character test alone lets several minus signs through; fits only limits the decimal
        // point to one, so "1.2.3" is refused.
        rule.takes = [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; };
        rule.fits = [](const QString& text) { return text.count(u'.') <= 1; };
    } else {
        // Keeps out the apostrophe and the "|" and "," separators.
        rule.takes = [](QChar c) { return c != u'\'' && c != u'|' && c != u','; };
    }
    return rule;
}

std::optional<HostAmounts> readHostAmounts(const std::function<QString()>& parameter9,
                                           const std::function<QString()>& parameter14, CentReading how) {
    HostAmounts out;
    QString cent;
    if (!withErrCenter([&] {
            const QString digits = parameter9();
            // "0." and as many zeros as the parameter says: a negative count
            // is an invalid procedure call.
            if (vb::Val(digits) <= -0.5)
                throw kv::Error(QStringLiteral("无效的过程调用或参数"), 5, QStringLiteral("String"));
            out.pattern = amountPattern(digits);
            cent = parameter14();
        }))
        return std::nullopt;
    QString shown;
    // shown receives the cent text as `how` read it, so the message names the character actually
    // tested, not the whole parameter.
    const auto mode = centMode(cent, how, &shown);
    if (!mode) {
        ui::MsgBox(invalidCentModeMessage(shown), ui::vbExclamation, gstrSysName);
        return std::nullopt;
    }
    out.centMode = *mode;
    return out;
}

QString hostParameter(int number, bool version10, const QString& fallback) {
    if (version10) {
        CreateServiceComponents();
        return gobjDatabase->GetPara(Variant(number), glngSys, 0, false, fallback);
    }
    return GetSysPara(Variant(number), glngSys, 0, false, fallback, false);
}

// ---------------------------------------------------------------- activation

ActivationFocus::ActivationFocus(QWidget* dialog, std::function<void()> rule, CellEditor* editor)
    : QObject(dialog), dialog_(dialog), rule_(std::move(rule)), editor_(editor) {
    dialog->installEventFilter(this);
}

void ActivationFocus::apply() {
    // An in-cell editor that takes the focus wins over the dialog's own rule.
    if (editor_ && editor_->takeFocus()) return;
    rule_();
}

bool ActivationFocus::eventFilter(QObject* watched, QEvent* e) {
    if (watched != dialog_) return false;
    switch (e->type()) {
    case QEvent::Show:
        // Show clears the flag, so one left over from an earlier deactivation cannot swallow the
        // first activation.
        ownWindowUp_ = false;
        apply();
        break;
    case QEvent::WindowDeactivate: {
        const QWidget* now = QApplication::activeWindow();
        if (!now) now = QApplication::activeModalWidget();
        // Notes whether the window taking the activation is owned by the dialog, such as its own
        // message box; the next WindowActivate then only clears the flag and leaves the focus
        // where it is.
        ownWindowUp_ = now && now != dialog_ && ownedBy(now, dialog_);
        break;
    }
    case QEvent::WindowActivate:
        if (ownWindowUp_)
            ownWindowUp_ = false;
        else
            apply();
        break;
    default:
        break;
    }
    // Never consumes the event, so the dialog still handles it as usual.
    return false;
}

}  // namespace kv::correction
