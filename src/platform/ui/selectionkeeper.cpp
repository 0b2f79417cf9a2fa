/*
 * Keeps an item view's highlight through the operator's input. A helper object filters the view's
 * key presses and its viewport's clicks, and it is parented to the view, so it lives as long as
 * the view does. highlightedIndex reads the highlighted item back.
 */
#include "selectionkeeper.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kv::ui {

namespace {

class SelectionKeeper : public QObject {
public:
    explicit SelectionKeeper(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == view_ && e->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<QKeyEvent*>(e);
            // Ctrl+Space is swallowed only while the current item is selected, so it cannot
            // unselect it.
            return ke->key() == Qt::Key_Space && (ke->modifiers() & Qt::ControlModifier) && highlighted();
        }
        if (watched != view_->viewport()) return false;
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        const auto* me = static_cast<QMouseEvent*>(e);
        const QModelIndex at = view_->indexAt(me->position().toPoint());
        const bool toggle = (me->modifiers() & Qt::ControlModifier) && at.isValid() &&
                            view_->selectionModel() && view_->selectionModel()->isSelected(at);
        // A plain click on an item, or a Ctrl+click on an unselected one, reaches the view as
        // usual. Empty space and Ctrl+click on a selected item only take the focus.
        if (at.isValid() && !toggle) return false;
        view_->setFocus(Qt::MouseFocusReason);
        return true;
    }

private:
    bool highlighted() const {
        const QItemSelectionModel* s = view_->selectionModel();
        return s && s->isSelected(s->currentIndex());
    }

    QAbstractItemView* view_;
};

}  // namespace

void keepSelection(QAbstractItemView* view) {
    // The view owns the keeper as its QObject parent, so nothing else deletes it.
    if (view) new SelectionKeeper(view);
}

QModelIndex highlightedIndex(const QAbstractItemView* view) {
    const QItemSelectionModel* s = view ? view->selectionModel() : nullptr;
    if (!s) return {};
    const QModelIndex current = s->currentIndex();
    // The current index alone is not enough, because Ctrl+arrow can leave it unselected; the first
    // selected index is used instead.
    if (current.isValid() && s->isSelected(current)) return current;
    const QModelIndexList rows = s->selectedIndexes();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

}  // namespace kv::ui
