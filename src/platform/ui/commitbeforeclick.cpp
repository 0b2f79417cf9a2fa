#include "commitbeforeclick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kv::ui {

CommitBeforeClick::CommitBeforeClick(QWidget* window, std::function<bool()> isOpen, std::function<bool()> commit,
                                     QList<QWidget*> except)
    : QObject(window), window_(window), isOpen_(std::move(isOpen)), commit_(std::move(commit)) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        const bool excluded = std::any_of(except.begin(), except.end(), [b](QWidget* w) {
            return w && (w == b || w->isAncestorOf(b));
        });
        if (!excluded) watch(b);
    }
}

void CommitBeforeClick::watch(QAbstractButton* b) {
    if (buttons_.contains(b)) return;
    buttons_.append(b);
    b->installEventFilter(this);
    connect(b, &QObject::destroyed, this, [this, b] { buttons_.removeAll(b); });
    connect(b, &QAbstractButton::pressed, this, [this, b] {
        if (isOpen_()) pending_ = b;
    });
    // Released off the button (the mouse moved away while pressed): the edit
    // is committed all the same.
    connect(b, &QAbstractButton::released, this, [this, b] {
        if (pending_ != b) return;
        pending_ = nullptr;
        ++releases_;
        commit_();
    });
}

bool CommitBeforeClick::watched(QAbstractButton* b) const { return b && buttons_.contains(b); }

bool CommitBeforeClick::focusLeftForButton(int reason) {
    auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!watched(b) || (reason != Qt::MouseFocusReason && reason != Qt::OtherFocusReason &&
                        reason != Qt::ShortcutFocusReason))
        return false;
    // The focus moved there without a press: committed as by a click.
    // (A press and release delivered before the event loop turns have
    // committed at the release already: no second commit.)
    QTimer::singleShot(0, this, [this, b = QPointer<QAbstractButton>(b), releases = releases_] {
        if (!pending_ && releases == releases_ && isOpen_() && !(b && b->isDown())) commit_();
    });
    return true;
}

bool CommitBeforeClick::eventFilter(QObject* watched, QEvent* e) {
    // An access key: the edit is committed before the button is pressed; a
    // refused commit takes the key.
    if (e->type() == QEvent::Shortcut && isOpen_()) {
        auto* b = qobject_cast<QAbstractButton*>(watched);
        if (b && b->isEnabled() && !commit_()) return true;
        return false;
    }
    // The mouse released over the button pressed while the editor was open:
    // the commit runs first (a window it raises takes the focus and with it
    // the press, which is restored), then the button's click.
    if (e->type() == QEvent::MouseButtonRelease && pending_ && watched == pending_) {
        QPointer<QAbstractButton> button = pending_;
        pending_ = nullptr;
        ++releases_;
        const bool down = button->isDown();
        if (!commit_()) {
            if (button) button->setDown(false);
            return true;
        }
        if (button && down) button->setDown(true);
    }
    return false;
}

}  // namespace kv::ui
