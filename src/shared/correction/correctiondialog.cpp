#include "correctiondialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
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
    const QWidget* now = QApplication::activeWindow();
    if (!now) now = QApplication::activeModalWidget();
    return now && !ownedBy(now, dialog);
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

ActivationFocus::ActivationFocus(QWidget* dialog, std::function<void()> rule)
    : QObject(dialog), dialog_(dialog), rule_(std::move(rule)) {
    dialog->installEventFilter(this);
}

bool ActivationFocus::eventFilter(QObject* watched, QEvent* e) {
    if (watched != dialog_) return false;
    switch (e->type()) {
    case QEvent::Show:
        ownWindowUp_ = false;
        rule_();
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
            rule_();
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- in-cell editor

CellEditor::CellEditor(QWidget* dialog, QLineEdit* box) : QObject(dialog), dialog_(dialog), box_(box) {
    box_->installEventFilter(this);
}

void CellEditor::open(ui::FlexGrid* grid, const QString& text, bool selectAll, int narrow) {
    grid_ = grid;
    const int height = box_->height();
    const QRect g = grid->geometry();
    const int cellWidth = grid->CellWidth();
    const int width = cellWidth < narrow ? px(cellWidth) : px(cellWidth - 60);
    box_->setGeometry(g.x() + px(grid->CellLeft() + 15),
                      g.y() + px(grid->CellTop()) + (px(grid->CellHeight()) - height) / 2 - 1, std::max(width, 4),
                      height);
    box_->setText(text);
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
    box_->hide();
    busy_ = was;
}

bool CellEditor::commitPending(bool enter) {
    if (!isOpen() || busy_) return true;
    const bool was = busy_;
    busy_ = true;
    const bool taken = commit ? commit(enter) : true;
    busy_ = was;
    return taken;
}

void CellEditor::keepRefused(bool leftByMouse) {
    const bool was = busy_;
    busy_ = true;
    correction::keepRefused(box_, leftByMouse);
    busy_ = was;
}

bool CellEditor::eventFilter(QObject* watched, QEvent* e) {
    if (watched != box_ || e->type() != QEvent::FocusOut || busy_ || !box_->isVisible() || !dialog_->isVisible())
        return false;
    const auto* f = static_cast<QFocusEvent*>(e);
    if (!isLeaving(f, dialog_, discard_)) {
        if (discard_ && QApplication::focusWidget() == discard_) close();
        return false;
    }
    if (!commitPending()) {
        keepRefused(f->reason() == Qt::MouseFocusReason);
    } else if (isOpen()) {
        close();  // taken without closing (nothing to write): the editor goes
    }
    return false;
}

}  // namespace kv::correction
