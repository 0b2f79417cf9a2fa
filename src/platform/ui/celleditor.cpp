#include "celleditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "commitbeforeclick.h"
#include "flexgrid.h"
#include "limitedtext.h"

namespace kv::ui {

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

// The editors of the thread's windows.
thread_local std::vector<CellEditor*> t_editors;

// The model index of a cell of the grid, invalid for a fixed one.
QModelIndex cellIndex(const FlexGrid* grid, int row, int col) {
    const int hr = grid->FixedRows() > 0 ? 1 : 0, hc = grid->FixedCols() > 0 ? 1 : 0;
    if (row < grid->FixedRows() || col < grid->FixedCols()) return {};
    return grid->model()->index(row - hr, col - hc);
}

}  // namespace

bool ownedBy(const QWidget* w, const QWidget* window) {
    for (; w; w = w->parentWidget())
        if (w == window) return true;
    return false;
}

bool isLeaving(const QFocusEvent* e, const QWidget* window, const QWidget* discard) {
    if (e->reason() == Qt::PopupFocusReason) return false;
    if (discard && QApplication::focusWidget() == discard) return false;
    if (e->reason() != Qt::ActiveWindowFocusReason) return true;
    if (const QWidget* now = QApplication::activeWindow()) return !ownedBy(now, window);
    // No window of ours is active: another application took the activation,
    // unless a box of the window is on its way up (it is then the top modal
    // window, above the window).
    const QWidget* modal = QApplication::activeModalWidget();
    return !(modal && modal != window && ownedBy(modal, window));
}

bool leaveOpenEditors(QWidget* window) {
    const std::vector<CellEditor*> editors = t_editors;  // a commit may open and close windows
    for (CellEditor* editor : editors) {
        if (std::find(t_editors.begin(), t_editors.end(), editor) == t_editors.end()) continue;
        // Only the window's own: a dialog it owns closes by itself.
        if (!editor->isOpen() || !editor->commitsOnClose() || editor->box()->window() != window) continue;
        if (!editor->leave()) return false;
    }
    return true;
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

// ---------------------------------------------------------------- the editor

CellEditor::CellEditor(QWidget* owner, QLineEdit* box) : QObject(owner), owner_(owner), box_(box) {
    t_editors.push_back(this);
    box_->installEventFilter(this);
}

CellEditor::~CellEditor() { std::erase(t_editors, this); }

QWidget* CellEditor::top() const { return owner_->window(); }

void CellEditor::watch(FlexGrid* grid) {
    for (QObject* o : std::initializer_list<QObject*>{grid->viewport(), grid->verticalScrollBar(),
                                                      grid->horizontalScrollBar(), grid->horizontalHeader()->viewport(),
                                                      grid->verticalHeader()->viewport()}) {
        if (watched_.contains(o)) continue;
        watched_ << o;
        o->installEventFilter(this);
        connect(o, &QObject::destroyed, this, [this, o] { watched_.removeAll(o); });
    }
    if (watched_.contains(grid)) return;
    watched_ << grid;
    connect(grid, &QObject::destroyed, this, [this, grid] { watched_.removeAll(grid); });
    // A scroll that came some other way than the wheel or the scroll bars
    // (filtered before they act): the cell left from under the editor, which
    // commits; refused, the cell comes back under it.
    connect(grid, &FlexGrid::Scroll, this, [this, grid] {
        if (grid != grid_ || !isOpen() || busy_) return;
        if (commitPending()) {
            if (isOpen()) close();
            return;
        }
        const QModelIndex at = cellIndex(grid, row_, col_);
        if (at.isValid() && isOpen()) {
            const bool was = busy_;
            busy_ = true;
            grid->scrollTo(at);
            box_->move(cellCorner() + offset_);
            busy_ = was;
        }
    });
    // The grid reshaped by code under an open editor (the window's command
    // commits it first): a cell gone or no longer editable closes it.
    auto* m = grid->model();
    const int hr = grid->FixedRows() > 0 ? 1 : 0;
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this, grid] {
        if (grid == grid_) shapeChanging(-1);
    });
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, grid, hr](const QModelIndex&, int first, int) {
        if (grid == grid_) shapeChanging(first + hr);
    });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this, grid] {
        if (grid == grid_ && isOpen() && editable && !editable(row_, col_)) shapeChanging(-1);
    });
    connect(m, &QAbstractItemModel::rowsInserted, this, [this, grid] {
        if (grid == grid_ && isOpen() && editable && !editable(row_, col_)) shapeChanging(-1);
    });
    connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, grid] {
        if (grid == grid_) shapeChanging(-1);
    });
}

void CellEditor::shapeChanging(int firstRow) {
    if (!isOpen() || busy_) return;
    if (firstRow < 0 || row_ >= firstRow) close();
}

QPoint CellEditor::cellCorner() const {
    const QModelIndex at = grid_ ? cellIndex(grid_, row_, col_) : QModelIndex();
    if (!at.isValid() || !box_->parentWidget()) return {};
    return grid_->viewport()->mapTo(box_->parentWidget(), grid_->visualRect(at).topLeft());
}

void CellEditor::open(FlexGrid* grid, int row, int col, const QString& text, bool selectAll) {
    grid_ = grid;
    row_ = row;
    col_ = col;
    watch(grid);
    offset_ = box_->pos() - cellCorner();
    if (top_ != top()) {
        if (top_) top_->removeEventFilter(this);
        top_ = top();
        top_->installEventFilter(this);
    }
    if (limit_ >= 0)
        setLimitedText(box_, text, limit_);
    else
        box_->setText(text);
    box_->raise();
    box_->show();
    box_->setFocus();
    if (selectAll)
        box_->selectAll();
    else
        box_->setCursorPosition(int(text.size()));
}

void CellEditor::open(FlexGrid* grid, const QString& text, bool selectAll, int narrow) {
    const int row = grid->Row(), col = grid->Col();
    // The cell comes into view first: the editor never opens over the scroll
    // bars or outside the grid.
    const QModelIndex at = cellIndex(grid, row, col);
    if (at.isValid()) {
        const bool was = busy_;
        busy_ = true;  // no commit of an editor still open elsewhere: the window decides
        grid->scrollTo(at);
        busy_ = was;
    }
    const int height = box_->height();
    const QRect g = grid->geometry();
    const int cellWidth = grid->CellWidth();
    const int width = cellWidth < narrow ? px(cellWidth) : px(cellWidth - 60);
    box_->setGeometry(g.x() + px(grid->CellLeft() + 15),
                      g.y() + px(grid->CellTop()) + (px(grid->CellHeight()) - height) / 2 - 1, std::max(width, 4),
                      height);
    open(grid, row, col, text, selectAll);
}

bool CellEditor::isOpen() const {
    return !box_->isHidden();
}

void CellEditor::close() {
    if (box_->isHidden()) return;
    const bool was = busy_;
    busy_ = true;
    if (box_->hasFocus() && grid_ && grid_->isVisible()) grid_->setFocus(Qt::OtherFocusReason);
    box_->hide();
    busy_ = was;
    if (closed) closed();
}

bool CellEditor::commitPending(bool enter) {
    if (!isOpen() || busy_) return true;
    // A cell the grid no longer lets edit takes nothing.
    if (!grid_ || (editable && !editable(row_, col_))) {
        close();
        return true;
    }
    const bool was = busy_;
    busy_ = true;
    const bool taken = (limit_ < 0 || lengthIsValid(box_, grid_->TextMatrix(0, col_), lengthTitle_)) &&
                       (commit ? commit(enter) : true);
    busy_ = was;
    return taken;
}

bool CellEditor::leave() {
    if (!commitPending()) {
        if (isOpen()) keepRefused();
        return false;
    }
    if (isOpen()) close();
    return true;
}

void CellEditor::keepRefused(bool leftByMouse) {
    const bool was = busy_;
    busy_ = true;
    ui::keepRefused(box_, leftByMouse);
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
    // The focus taken by code to no widget (the window or the editor being
    // destroyed, a focus cleared) is no leaving by the operator.
    if (!QApplication::focusWidget() && f->reason() != Qt::ActiveWindowFocusReason) return false;
    if (!isLeaving(f, top(), discard_)) {
        if (discard_ && QApplication::focusWidget() == discard_) close();
        return false;
    }
    // A button of the window taking the focus: the window's guard commits
    // before the button acts.
    if (auto* guard = top()->findChild<CommitBeforeClick*>(QString(), Qt::FindDirectChildrenOnly))
        if (guard->focusLeftForButton(f->reason())) return false;
    if (f->reason() == Qt::ActiveWindowFocusReason) {
        // Committed once the activation has moved (never inside a window
        // being hidden or destroyed).
        if (commitOnDeactivation_)
            QTimer::singleShot(0, this, [this] {
                if (!isOpen() || busy_ || !top()->isVisible()) return;
                if (!commitPending()) {
                    keepRefused();
                    return;
                }
                if (isOpen()) close();
            });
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

// Tab and Shift+Tab: the commit, then the window's move, by default the
// control after (before) the editor's grid in the window's tab order.
bool CellEditor::tabbed_(bool forward) {
    if (!commitPending()) {
        keepRefused();
        return true;
    }
    if (isOpen()) close();
    if (tabbed) {
        tabbed(forward);
        return true;
    }
    QWidget* from = grid_ ? static_cast<QWidget*>(grid_) : box_;
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w == box_ || from->isAncestorOf(w) || w->window() != top()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisible() || !w->isEnabled()) continue;
        if (w->focusProxy()) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return true;
}

// The wheel over the editor or its grid, a press on the grid's scroll bars
// or headers, a press on another cell that took no focus: the editor is
// committed first; a refusal keeps it and the grid does not move.
bool CellEditor::gridTouched(QEvent* e) {
    if (!isOpen() || busy_) return false;
    if (!commitPending()) {
        keepRefused(e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick);
        return true;
    }
    if (isOpen()) close();
    return false;
}

bool CellEditor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == top_) {
        if (e->type() == QEvent::WindowDeactivate && busy_) deactivated_ = true;
        return false;
    }
    if (watched != box_) {
        if (!grid_ || !watched_.contains(watched) || !top()->isVisible()) return false;
        // Only the grid the editor stands over.
        if (watched != grid_->viewport() && watched != grid_->verticalScrollBar() &&
            watched != grid_->horizontalScrollBar() && watched != grid_->horizontalHeader()->viewport() &&
            watched != grid_->verticalHeader()->viewport())
            return false;
        if (e->type() == QEvent::Wheel) return gridTouched(e);
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            if (watched == grid_->viewport()) {
                const QModelIndex at = grid_->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
                if (at == cellIndex(grid_, row_, col_)) return false;
            }
            return gridTouched(e);
        }
        return false;
    }
    if (busy_ || !isOpen() || !top()->isVisible()) return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab))
            return tabbed_(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
        return false;
    }
    case QEvent::Wheel: return gridTouched(e);
    case QEvent::FocusOut: return focusLost(static_cast<QFocusEvent*>(e));
    default: return false;
    }
}

}  // namespace kv::ui
