#include "correctiondialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::correction {

namespace {

constexpr int px(int twips) { return (twips + 7) / 15; }

// Eats the mouse events of the click in progress, up to the event loop's
// next turn.
class ClickSwallower : public QObject {
public:
    ClickSwallower() {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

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
    }
    return box;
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

bool ownedBy(const QWidget* w, const QWidget* dialog) {
    for (; w; w = w->parentWidget())
        if (w == dialog) return true;
    return false;
}

bool isLeaving(const QFocusEvent* e, const QWidget* dialog, const QWidget* discard) {
    if (e->reason() == Qt::PopupFocusReason) return false;
    if (discard && QApplication::focusWidget() == discard) return false;
    if (e->reason() != Qt::ActiveWindowFocusReason) return true;
    if (const QWidget* now = QApplication::activeWindow()) return !ownedBy(now, dialog);
    // No window of ours is active: another application took the activation,
    // unless a box of the dialog is on its way up (it is then the top modal
    // window, above the dialog).
    const QWidget* modal = QApplication::activeModalWidget();
    return !(modal && modal != dialog && ownedBy(modal, dialog));
}

void keepRefused(QLineEdit* box, bool leftByMouse) {
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    // The box's own handling of the focus loss under way unselects: select
    // again once it is done.
    QTimer::singleShot(0, box, [box] {
        if (box->isVisible()) box->selectAll();
    });
    if (leftByMouse) new ClickSwallower;
}

// ---------------------------------------------------------------- activation

ActivationFocus::ActivationFocus(QWidget* dialog, std::function<void()> rule, CellEditor* editor)
    : QObject(dialog), dialog_(dialog), rule_(std::move(rule)), editor_(editor) {
    dialog->installEventFilter(this);
}

void ActivationFocus::apply() {
    if (editor_ && editor_->takeFocus()) return;
    rule_();
}

bool ActivationFocus::eventFilter(QObject* watched, QEvent* e) {
    if (watched != dialog_) return false;
    switch (e->type()) {
    case QEvent::Show:
        ownWindowUp_ = false;
        apply();
        break;
    case QEvent::WindowDeactivate: {
        const QWidget* now = QApplication::activeWindow();
        if (!now) now = QApplication::activeModalWidget();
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
    return false;
}

// ---------------------------------------------------------------- in-cell editor

CellEditor::CellEditor(QWidget* dialog, QLineEdit* box)
    : QObject(dialog), dialog_(dialog), box_(box), limit_(box->maxLength()) {
    box_->installEventFilter(this);
    dialog_->installEventFilter(this);
}

void CellEditor::watch(ui::FlexGrid* grid) {
    for (QObject* o : std::initializer_list<QObject*>{grid->viewport(), grid->verticalScrollBar(),
                                                      grid->horizontalScrollBar()}) {
        if (watched_.contains(o)) continue;
        watched_ << o;
        o->installEventFilter(this);
        connect(o, &QObject::destroyed, this, [this, o] { watched_.removeAll(o); });
    }
}

void CellEditor::open(ui::FlexGrid* grid, const QString& text, bool selectAll, int narrow) {
    grid_ = grid;
    row_ = grid->Row();
    col_ = grid->Col();
    watch(grid);
    // The cell comes into view first: the editor never opens over the scroll
    // bars or outside the grid.
    if (row_ >= grid->FixedRows() && col_ >= grid->FixedCols())
        grid->scrollTo(grid->model()->index(row_ - grid->FixedRows(), col_ - grid->FixedCols()));
    const int height = box_->height();
    const QRect g = grid->geometry();
    const int cellWidth = grid->CellWidth();
    const int width = cellWidth < narrow ? px(cellWidth) : px(cellWidth - 60);
    box_->setGeometry(g.x() + px(grid->CellLeft() + 15),
                      g.y() + px(grid->CellTop()) + (px(grid->CellHeight()) - height) / 2 - 1, std::max(width, 4),
                      height);
    ui::setLimitedText(box_, text, limit_);
    box_->raise();
    box_->show();
    box_->setFocus();
    if (selectAll)
        box_->selectAll();
    else
        box_->setCursorPosition(int(text.size()));
}

bool CellEditor::isOpen() const {
    return box_->isVisible();
}

void CellEditor::close() {
    const bool was = busy_;
    busy_ = true;
    if (box_->hasFocus() && grid_ && grid_->isVisible()) grid_->setFocus(Qt::OtherFocusReason);
    box_->hide();
    busy_ = was;
}

bool CellEditor::commitPending(bool enter) {
    if (!isOpen() || busy_) return true;
    const bool was = busy_;
    busy_ = true;
    const bool taken =
        ui::lengthIsValid(box_, grid_->TextMatrix(0, col_), gstrSysName) && (commit ? commit(enter) : true);
    busy_ = was;
    return taken;
}

void CellEditor::keepRefused(bool leftByMouse) {
    const bool was = busy_;
    busy_ = true;
    correction::keepRefused(box_, leftByMouse);
    busy_ = was;
}

bool CellEditor::takeFocus() {
    if (!isOpen()) return false;
    box_->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

// The focus leaving the editor: committed as Enter commits (without moving
// on), or refused with the focus kept.
bool CellEditor::focusLost(const QFocusEvent* f) {
    if (!isLeaving(f, dialog_, discard_)) {
        if (discard_ && QApplication::focusWidget() == discard_) close();
        return false;
    }
    const bool byMouse = f->reason() == Qt::MouseFocusReason;
    QPointer<QAbstractButton> button =
        byMouse ? qobject_cast<QAbstractButton*>(QApplication::focusWidget()) : nullptr;
    deactivated_ = false;
    if (!commitPending()) {
        keepRefused(byMouse);
        return false;
    }
    if (isOpen()) close();  // taken without closing (nothing to write): the editor goes
    if (button && deactivated_) {
        // The commit's box took the activation in the middle of the click:
        // the rest of that click is dropped and the button acts now.
        new ClickSwallower;
        QTimer::singleShot(0, button, [button] {
            if (button && button->isVisible() && button->isEnabled()) button->click();
        });
    }
    return false;
}

// Tab and Shift+Tab: the commit, then the control after (before) the
// editor's grid in the dialog's tab order.
bool CellEditor::tabbed(bool forward) {
    if (!commitPending()) {
        keepRefused();
        return true;
    }
    if (isOpen()) close();
    QWidget* from = grid_ ? static_cast<QWidget*>(grid_) : box_;
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w == box_ || from->isAncestorOf(w) || w->window() != dialog_) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisible() || !w->isEnabled()) continue;
        if (w->focusProxy()) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return true;
}

// The wheel over the editor's grid or a press on its scroll bars: the
// editor is committed first; a refusal keeps it and the grid does not move.
bool CellEditor::gridTouched(QEvent* e) {
    if (!isOpen() || busy_) return false;
    if (!commitPending()) {
        keepRefused(e->type() == QEvent::MouseButtonPress);
        return true;
    }
    if (isOpen()) close();
    return false;
}

bool CellEditor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == dialog_) {
        if (e->type() == QEvent::WindowDeactivate && busy_) deactivated_ = true;
        return false;
    }
    if (watched != box_) {
        if (!watched_.contains(watched) || !dialog_->isVisible()) return false;
        if (e->type() == QEvent::Wheel) return gridTouched(e);
        if (e->type() == QEvent::MouseButtonPress && watched != grid_->viewport()) return gridTouched(e);
        return false;
    }
    if (busy_ || !box_->isVisible() || !dialog_->isVisible()) return false;
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab))
            return tabbed(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
        return false;
    }
    if (e->type() == QEvent::FocusOut) return focusLost(static_cast<QFocusEvent*>(e));
    return false;
}

}  // namespace kv::correction
