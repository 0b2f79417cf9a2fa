// The bill-edit grid: the view, the in-cell editor, the drop-down list, the
// cell button and the notifications.
#include "billedit.h"

#include "platform/ui/celleditor.h"
#include "platform/ui/flexgrid_model.h"
#include "platform/ui/keytable.h"
#include "platform/ui/selectionkeeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace kv::billedit {

using ui::vbKeyCode;
using ui::vbShiftState;

namespace {
// Wraps a FlexGrid with a line editor and a cell button, both placed over the current cell in the
// viewport, and a drop-down list child, and keeps its own current cell. Row 0 is the header and
// data rows start at 1. Key presses on the grid, editor and list come through one event filter.
// Each raises keyDownCancel so a handler can veto the key, then acts on it, then raises keyDown.
// syncing_ stops the view's RowColChange from re-entering moveTo while BillEdit moves the view
// itself. Mouse positions are reported in twips at 15 per pixel.
constexpr int kTwipsPerPixel = 15;

}  // namespace

// ---------------------------------------------------------------------------
BillEdit::BillEdit(QWidget* parent) : QWidget(parent), view_(new ui::FlexGrid(this)) {
    setObjectName(QStringLiteral("BillEdit"));
    view_->setObjectName(QStringLiteral("MsfObj"));
    view_->setFixedCols(0);
    view_->setRows(1);
    view_->setCols(0);
    view_->setMouseTracking(true);
    // Focus given to the control goes to the grid, whose key presses the filter below turns into
    // notifications.
    setFocusProxy(view_);
    // The editor and button are children of the viewport, so visualRect gives their geometry
    // directly. The list is a child of the control, so openList maps its position out of the
    // viewport.
    editor_ = new QLineEdit(view_->viewport());
    editor_->setObjectName(QStringLiteral("txtEdit"));
    editor_->setFrame(false);
    editor_->hide();
    cellButton_ = new QToolButton(view_->viewport());
    cellButton_->setObjectName(QStringLiteral("cmdCell"));
    cellButton_->setText(QStringLiteral("…"));
    cellButton_->setFocusPolicy(Qt::NoFocus);
    cellButton_->hide();
    dropList_ = new QListWidget(this);
    dropList_->setObjectName(QStringLiteral("lstDrop"));
    dropList_->setFrameShape(QFrame::Box);
    dropList_->hide();
    ui::keepSelection(dropList_);

    // The editor belongs to the cell it was opened over; its way out is the
    // windows' one, Enter's commit here being the grid's (keyDownCancel with
    // 13, the text written, editNotify).  The grid's own key handling runs
    // first (its filter is installed after).
    cell_ = new ui::CellEditor(this, editor_);
    // A commit is takeEditor: handlers may veto it through keyDownCancel(13); otherwise the text
    // is written.
    cell_->commit = [this](bool) { return takeEditor(); };
    cell_->closed = [this] { editVisible_ = false; };
    // The look-up a commit runs may ask the operator: the editor waits while
    // another window or application is active.
    cell_->setCommitOnDeactivation(false);

    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->setMouseTracking(true);
    editor_->installEventFilter(this);
    dropList_->installEventFilter(this);

    connect(cellButton_, &QToolButton::clicked, this, [this] {
        // The button acts on the cell: an open editor's text goes in first.
        if (!commitEditor()) return;
        if (active_ && notifying()) emit cellButtonClick();
    });
    connect(view_, &ui::FlexGrid::RowColChange, this, [this] { syncFromView(); });
    connect(view_, &ui::FlexGrid::MouseUp, this, [this](int button, int shift, int x, int y) {
        mouseRow_ = view_->MouseRow();
        mouseCol_ = view_->MouseCol();
        if (notifying()) emit mouseUp(button, shift, x, y);
    });
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || !active_) return;
        // A click acts only on the already current cell. Model rows start at 0, so model row 2 is
        // BillEdit row 3.
        if (index.row() + 1 != row_ || index.column() != col_) return;
        const int mode = ColEditMode(col_);
        if (mode == ModeCheck) toggleCheck();
        else if (mode == ModeList) openList();
    });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeOverlays(); });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeOverlays(); });
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeOverlays(); });
}

BillEdit::~BillEdit() = default;

// --- shape -----------------------------------------------------------------
void BillEdit::setCols(int cols) {
    closeEditor();
    view_->setCols(cols);
    // New columns start as show-only with width -1, which means unset; a negative count gives
    // none.
    modes_.resize(std::size_t(std::max(cols, 0)), ModeShowOnly);
    widths_.resize(std::size_t(std::max(cols, 0)), -1);
    // The current column is kept in range, and falls to 0 when no columns remain.
    if (col_ >= cols) col_ = std::max(cols - 1, 0);
}

void BillEdit::setRows(int rows) {
    // The editor is committed into its cell first; one the new shape takes
    // away (or a refused one there) closes with the rows.
    commitEditor();
    // The editor closes only when its row is gone, and at least one row (the header) always
    // remains.
    if (editVisible_ && cell_->row() >= std::max(rows, 1)) closeEditor();
    closeList();
    // syncing_ keeps the view's own RowColChange from re-entering moveTo during the resize.
    syncing_ = true;
    view_->setRows(std::max(rows, 1));
    syncing_ = false;
    // Coloured rows past the new end are forgotten; setting 5 rows drops rows 5 and up.
    for (auto it = coloured_.begin(); it != coloured_.end();) it = *it >= Rows() ? coloured_.erase(it) : ++it;
    // Rows()-1 is the last data row; the current row never goes below 1.
    if (row_ >= Rows()) row_ = std::max(Rows() - 1, 1);
    moveTo(row_, col_);
}

void BillEdit::setRow(int row) { moveTo(row, col_); }
void BillEdit::setCol(int col) { moveTo(row_, col); }

void BillEdit::moveTo(int row, int col) {
    // With 10 rows, a request for row 15 becomes 9. With only the header row, the row is still 1.
    row = std::clamp(row, 1, std::max(Rows() - 1, 1));
    col = std::clamp(col, 0, std::max(Cols() - 1, 0));
    const bool moved = row != row_ || col != col_;
    if (moved) {
        closeEditor();
        closeList();
    }
    row_ = row;
    col_ = col;
    // The view is moved only when a data row and a column exist and it is not already there.
    if (Rows() > 1 && Cols() > 0 && (view_->Row() != row || view_->Col() != col)) {
        syncing_ = true;
        view_->setRow(row);
        view_->setCol(col);
        syncing_ = false;
    }
    placeOverlays();
    // cellEntered is raised only when the cell really changed.
    if (moved && notifying()) emit cellEntered(row_, col_);
}

void BillEdit::syncFromView() {
    if (syncing_) return;
    // A view on the header row is ignored.
    if (view_->Row() < 1) return;
    moveTo(view_->Row(), view_->Col());
}

// --- columns ---------------------------------------------------------------
int BillEdit::ColWidth(int col) const {
    if (col < 0 || col >= Cols()) return 0;
    // The width as set, in twips (the grid draws it in whole pixels).
    const int set = widths_[std::size_t(col)];
    // A width never set (-1) is read back from the view.
    return set >= 0 ? set : view_->ColWidth(col);
}

void BillEdit::setColWidth(int col, int twips) {
    if (col < 0 || col >= Cols()) return;
    widths_[std::size_t(col)] = twips;
    // A negative width is stored but the view gets 0, so ColWidth then reports 0 and tab moves and
    // moveNext skip the column.
    view_->setColWidth(col, std::max(twips, 0));
}

int BillEdit::ColEditMode(int col) const {
    if (col < 0 || col >= int(modes_.size())) return ModeShowOnly;
    return modes_[std::size_t(col)];
}

void BillEdit::setColEditMode(int col, int mode) {
    if (col < 0 || col >= int(modes_.size())) return;
    modes_[std::size_t(col)] = mode;
    placeOverlays();
}

bool BillEdit::inputCol(int col) const {
    const int mode = ColEditMode(col);
    // Only text, list and check columns take input; moveNext steps over the rest.
    return mode == ModeText || mode == ModeList || mode == ModeCheck;
}

// --- switches --------------------------------------------------------------
void BillEdit::setActive(bool active) {
    active_ = active;
    if (!active) {
        closeEditor();
        closeList();
    }
    placeOverlays();
}

void BillEdit::setRedraw(bool redraw) {
    // Setting the same value does nothing. Turning redraw back on runs moveTo to bring the view
    // and the overlays up to date.
    if (redraw == redraw_) return;
    redraw_ = redraw;
    if (!redraw) {
        view_->setRedraw(false);
        return;
    }
    view_->setRedraw(true);
    moveTo(row_, col_);
}

void BillEdit::setShowSelection(bool on) {
    showSelection_ = on;
    view_->setSelectionMode(on ? ui::flexSelectionByRow : ui::flexSelectionFree);
}

void BillEdit::setShowFocusRect(bool on) {
    showFocusRect_ = on;
    view_->setStyleSheet(on ? QString() : QStringLiteral("QTableView { outline: 0; }"));
}

void BillEdit::setBorderStyle(int style) {
    borderStyle_ = style;
    view_->setFrameShape(style == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
}

void BillEdit::setAllowUserResizing(bool on) {
    allowResizing_ = on;
    view_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// --- editor ----------------------------------------------------------------
void BillEdit::setEditVisible(bool visible) {
    // Showing reopens the editor with whatever text it already holds.
    if (visible) openEditor(editor_->text(), false);
    else closeEditor();
}

QString BillEdit::EditText() const { return editor_->text(); }
void BillEdit::setEditText(const QString& text) { editor_->setText(text); }

void BillEdit::ShowEdit() { openEditor(editor_->text(), false); }

void BillEdit::openEditor(const QString& text, bool selectAll) {
    // The editor opens only while the control is active, a data row exists and the current column
    // is a text column.
    if (!active_ || Rows() < 2 || ColEditMode(col_) != ModeText) return;
    closeList();
    editVisible_ = true;
    placeOverlays();
    cell_->open(view_, row_, col_, text, selectAll);
    cellButton_->raise();
}

bool BillEdit::commitEditor() {
    if (!editVisible_) return true;
    // With no open editor there is nothing to commit, so callers go ahead.
    return cell_->commitPending();
}

bool BillEdit::takeEditor() {
    bool cancel = false;
    if (notifying()) emit keyDownCancel(13, 0, cancel);
    // After a veto with the editor still open the result is false. If a handler closed the editor
    // itself, the result is true and nothing is written.
    if (cancel || !editVisible_) return !editVisible_;
    writeEditor();
    return true;
}

void BillEdit::writeEditor() {
    const int row = cell_->row(), col = cell_->col();
    // The text is written only if its cell still exists; editNotify follows the close.
    if (row < Rows() && col < Cols()) setTextMatrix(row, col, editor_->text());
    closeEditor();
    if (notifying()) emit editNotify(0);
}

void BillEdit::closeEditor() {
    if (!editVisible_) return;
    cell_->close();
    editVisible_ = false;
}

// --- drop-down list ----------------------------------------------------------
void BillEdit::AddItem(const QString& text) {
    list_.append(text);
    itemData_.push_back(0);
    // newIndex_ points at the item just added, whose data starts at 0.
    newIndex_ = int(list_.size()) - 1;
}

void BillEdit::ClearList() {
    list_.clear();
    itemData_.clear();
    newIndex_ = -1;
    listIndex_ = -1;
    closeList();
}

QString BillEdit::List(int i) const { return i >= 0 && i < list_.size() ? list_[i] : QString(); }
long BillEdit::ItemData(int i) const { return i >= 0 && i < int(itemData_.size()) ? itemData_[std::size_t(i)] : 0; }
void BillEdit::setItemData(int i, long value) {
    if (i >= 0 && i < int(itemData_.size())) itemData_[std::size_t(i)] = value;
}
// An index out of range clears the choice to -1.
void BillEdit::setListIndex(int i) { listIndex_ = (i >= 0 && i < list_.size()) ? i : -1; }
QString BillEdit::ListText() const { return listIndex_ >= 0 ? list_[listIndex_] : QString(); }
bool BillEdit::listVisible() const { return dropList_->isVisible(); }

void BillEdit::openList() {
    if (!active_ || Rows() < 2 || ColEditMode(col_) != ModeList) return;
    closeEditor();
    dropList_->clear();
    // A blank first row shifts the items down by one, so listIndex_ -1 selects the blank and
    // listIndex_ 2 selects list row 3.
    dropList_->addItem(QString());
    dropList_->addItems(list_);
    dropList_->setCurrentRow(listIndex_ + 1);
    const QRect cell = view_->visualRect(view_->model()->index(row_ - 1, col_));
    const QPoint below = view_->viewport()->mapTo(this, cell.bottomLeft());
    // At most 12 rows are shown; 3 items give 4 rows.
    const int rowsShown = std::min(int(list_.size()) + 1, 12);
    const int h = rowsShown * (dropList_->fontMetrics().height() + 4) + 4;
    // The width is at least 220 px, never wider than the control, and wider when the cell is.
    const int w = std::min(std::max(cell.width(), 220), width());
    // Kept inside the control: a list under a column at the right edge
    // opens to the left.
    const int x = std::clamp(below.x(), 0, std::max(width() - w, 0));
    dropList_->setGeometry(x, below.y() + 1, w, h);
    dropList_->show();
    dropList_->raise();
    dropList_->setFocus(Qt::OtherFocusReason);
}

void BillEdit::closeList() {
    if (!dropList_->isVisible()) return;
    // Focus goes back to the grid before the list hides, so it does not leave the control.
    if (dropList_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
    dropList_->hide();
}

void BillEdit::chooseListRow(int listRow) {
    // The blank row (0) or no row (-1) chooses nothing. List row 3 chooses item 2, and rows past
    // the end are clamped to the last item.
    listIndex_ = listRow <= 0 ? -1 : std::min(listRow - 1, int(list_.size()) - 1);
    closeList();
    if (notifying()) emit listChosen(0);
}

// --- cells -------------------------------------------------------------------
void BillEdit::paintRow(int row, int bgr) {
    auto* m = static_cast<ui::FlexGridModel*>(view_->model());
    for (int c = 0; c < Cols(); ++c) {
        m->formatRef(row, c).back = bgr;
        m->cellChanged(row, c);
    }
}

void BillEdit::SetRowColor(int row, long vbColour, bool only) {
    if (row < 1 || row >= Rows()) return;
    if (only) {
        for (int r : coloured_)
            if (r != row && r < Rows()) paintRow(r, -1);
        coloured_.clear();
    }
    // Only the low 24 bits are kept, so 0x12345678 paints 0x345678.
    paintRow(row, int(vbColour & 0xFFFFFF));
    coloured_.insert(row);
}

long BillEdit::RowColor(int row) const {
    if (!coloured_.count(row) || Cols() == 0) return -1;
    return static_cast<ui::FlexGridModel*>(view_->model())->format(row, 0).back;
}

void BillEdit::toggleCheck() {
    if (!active_ || Rows() < 2 || ColEditMode(col_) != ModeCheck) return;
    // The cell is ticked when its trimmed text is the check mark; the toggle writes the mark or an
    // empty string.
    const bool ticked = TextMatrix(row_, col_).trimmed() == QString::fromUtf8(kCheckMark);
    setTextMatrix(row_, col_, ticked ? QString() : QString::fromUtf8(kCheckMark));
    if (notifying()) emit cellChange(0);
}

void BillEdit::requestRowDelete() {
    if (!active_ || Rows() < 2) return;
    bool cancel = false;
    // A handler can refuse the deletion through cancel.
    if (notifying()) emit rowDeleteRequest(row_, cancel);
    if (cancel) return;
    syncing_ = true;
    view_->RemoveItem(row_);
    std::set<int> moved;
    // Colours follow their rows: deleting row 3 from {2,3,5} leaves {2,4}.
    for (int r : coloured_)
        if (r != row_) moved.insert(r > row_ ? r - 1 : r);
    coloured_ = std::move(moved);
    // At least one data row stays after a deletion.
    if (Rows() < 2) view_->setRows(2);
    syncing_ = false;
    moveTo(std::min(row_, Rows() - 1), col_);
    if (notifying()) emit stateNotify();
}

bool BillEdit::tabMove(bool back) {
    int r = row_, c = col_;
    // The walk goes across columns and wraps to the next or previous row, skipping zero-width
    // columns. From the last column of row 2, forward lands on row 3 column 0.
    do {
        c += back ? -1 : 1;
        if (c < 0) {
            --r;
            c = Cols() - 1;
        } else if (c >= Cols()) {
            ++r;
            c = 0;
        }
        // Running off the first or last data row returns false, and tabKey then moves focus out of
        // the control.
        if (r < 1 || r >= Rows() || Cols() == 0) return false;
    } while (ColWidth(c) <= 0);
    moveTo(r, c);
    return true;
}

// Tab and Shift+Tab, from the grid or from the editor (committed first).
void BillEdit::tabKey(int shift) {
    if (!commitEditor()) return;
    const bool back = shift & 1;
    // Bit 1 of the shift state is Shift, which reverses the direction.
    if (!tabMove(back)) focusNextPrevChild(!back);
}

void BillEdit::moveNext() {
    // The next visible input column on the row is taken; after the last one, the move goes to
    // primaryCol_ of the next row. On the last row it stays put.
    for (int c = col_ + 1; c < Cols(); ++c)
        if (inputCol(c) && ColWidth(c) > 0) return moveTo(row_, c);
    if (row_ + 1 < Rows()) moveTo(row_ + 1, primaryCol_);
}

// --- keys ----------------------------------------------------------------------
void BillEdit::gridKey(QKeyEvent* e) {
    const int code = vbKeyCode(e->key());
    const int shift = vbShiftState(e);
    // A key without a code raises nothing; what it types still goes to a
    // text cell.
    const bool known = code != 0 && notifying();
    bool cancel = false;
    // A handler's veto stops the grid's own action, but keyDown is still raised afterwards.
    if (known) emit keyDownCancel(code, shift, cancel);
    if (!cancel) actOnGridKey(code, shift, e->text());
    if (known) emit keyDown(code, shift);
}

void BillEdit::actOnGridKey(int code, int shift, const QString& typed) {
    const int mode = ColEditMode(col_);
    // The page size is the visible row count, for example 300 px / 20 px = 15, and never less than
    // 1.
    const int pageRows = std::max(view_->viewport()->height() / std::max(view_->rowHeight(0), 1), 1);
    switch (code) {
    case 13: moveNext(); return;
    // 37 to 40 are the arrow keys, each moving one cell with moveTo clamping at the edges.
    case 37: moveTo(row_, col_ - 1); return;
    case 39: moveTo(row_, col_ + 1); return;
    case 38: moveTo(row_ - 1, col_); return;
    case 40:
        // Down with shift state 4 (Alt) on a list column opens the list instead of moving.
        if (shift == 4 && mode == ModeList) return openList();
        moveTo(row_ + 1, col_);
        return;
    case 33: moveTo(row_ - pageRows, col_); return;
    case 34: moveTo(row_ + pageRows, col_); return;
    // Home and End go to the first or last column; with Ctrl (bit 2) they also go to the first or
    // last row.
    case 36: moveTo(shift & 2 ? 1 : row_, 0); return;
    case 35: moveTo(shift & 2 ? Rows() - 1 : row_, Cols() - 1); return;
    case 9: tabKey(shift); return;
    case 46: requestRowDelete(); return;
    // F2 opens a text cell's editor with the cell's text, or opens a list column's list.
    case 113:
        if (mode == ModeText) openEditor(TextMatrix(row_, col_), false);
        else if (mode == ModeList) openList();
        return;
    case 32:
        if (mode == ModeCheck) return toggleCheck();
        if (mode == ModeList) return openList();
        break;
    default: break;
    }
    // A printable character typed without Ctrl or Alt opens the editor seeded with it, so the
    // first key is not lost; Shift is allowed.
    if (mode == ModeText && !typed.isEmpty() && typed.at(0).isPrint() && !(shift & 6)) openEditor(typed, false);
}

void BillEdit::editorKey(QKeyEvent* e) {
    const int code = vbKeyCode(e->key());
    const int shift = vbShiftState(e);
    const bool known = code != 0 && notifying();
    bool cancel = false;
    if (known) emit keyDownCancel(code, shift, cancel);
    if (!cancel) {
        if (code == 13) {
            // Enter writes and moves on directly, because the keyDownCancel raised above already
            // gave handlers their veto.
            writeEditor();
            moveNext();
        } else if (code == 9) {
            tabKey(shift);
        } else if (code == 27) {
            closeEditor();
        } else {
            // The filter is lifted while the key is sent, so the editor's own handling runs
            // without this filter catching it again.
            editor_->removeEventFilter(this);
            QApplication::sendEvent(editor_, e);
            editor_->installEventFilter(this);
            // A key the editor leaves (Up, Down, F2, a modifier) stays with
            // the editor: passed on to the grid, it would move or reopen
            // the cell under the open editor.
            e->accept();
        }
    }
    if (known) emit keyDown(code, shift);
}

void BillEdit::listKey(QKeyEvent* e) {
    const int code = vbKeyCode(e->key());
    const int shift = vbShiftState(e);
    if (code == 13) {
        // Enter chooses the list's current row and Esc closes the list without choosing.
        chooseListRow(dropList_->currentRow());
    } else if (code == 27) {
        closeList();
    } else {
        dropList_->removeEventFilter(this);
        QApplication::sendEvent(dropList_, e);
        dropList_->installEventFilter(this);
    }
    // listKeyDown comes after the list has handled the key.
    if (code != 0 && notifying()) emit listKeyDown(code, shift);
}

// --- events ----------------------------------------------------------------------
void BillEdit::mouseOver(QObject* watched, QMouseEvent* e, bool release) {
    const QPoint p = e->position().toPoint();
    if (watched == view_->horizontalHeader()->viewport()) {
        mouseRow_ = 0;
        // Over the header the row is 0; a point past the last section gives -1, which is kept at
        // 0.
        mouseCol_ = std::max(view_->horizontalHeader()->logicalIndexAt(p.x()), 0);
    } else {
        const QModelIndex i = view_->indexAt(p);
        // A point outside any cell reports row 0 and column 0.
        mouseRow_ = i.isValid() ? i.row() + 1 : 0;
        mouseCol_ = i.isValid() ? i.column() : 0;
    }
    if (!notifying()) return;
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0;
    const int held = (e->buttons() & Qt::LeftButton ? 1 : 0) | (e->buttons() & Qt::RightButton ? 2 : 0);
    const int shift = vbShiftState(e->modifiers());
    Q_UNUSED(button);
    // Positions go out in twips: a point at x=20 px is sent as 300.
    if (!release) emit mouseMoved(held, shift, p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel);
}

bool BillEdit::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Key presses on the editor, the list and the grid are all consumed here; other widgets'
        // keys pass on.
        if (watched == editor_) return editorKey(k), true;
        if (watched == dropList_) return listKey(k), true;
        if (watched == view_) return gridKey(k), true;
    }
    if (e->type() == QEvent::FocusIn && watched == view_) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // stateNotify2 is raised only for focus the user brought in, not for focus set by code or
        // returning from a popup.
        if (reason != Qt::OtherFocusReason && reason != Qt::PopupFocusReason && notifying()) emit stateNotify2();
    }
    if (watched == view_->viewport() || watched == view_->horizontalHeader()->viewport()) {
        if (e->type() == QEvent::MouseMove) mouseOver(watched, static_cast<QMouseEvent*>(e), false);
        else if (e->type() == QEvent::MouseButtonPress && dropList_->isVisible()) closeList();
    }
    // The list closes as soon as it loses focus.
    if (watched == dropList_ && e->type() == QEvent::FocusOut) closeList();
    return QWidget::eventFilter(watched, e);
}

void BillEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    view_->setFocus(e->reason());
}

void BillEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    view_->setGeometry(rect());
    placeOverlays();
}

void BillEdit::placeOverlays() {
    // Model rows start at 0, so the current row is looked up at row_ - 1.
    const bool cellOk = Rows() > 1 && row_ < Rows() && col_ < Cols();
    const QRect cell = cellOk ? view_->visualRect(view_->model()->index(row_ - 1, col_)) : QRect();
    const bool buttonCell = cellOk && active_ && ColEditMode(col_) == ModeText && cell.isValid();
    // The button is square to the row height and at least 16 px: a 20 px row gives a 20 px button.
    const int bw = std::max(cell.height(), 16);
    if (editVisible_ && cell.isValid()) {
        // The editor leaves room for the button in text columns and keeps a 1 px margin elsewhere.
        editor_->setGeometry(cell.adjusted(1, 1, buttonCell ? -bw : -1, -1));
    }
    // The button shows over every current text cell while the control is active, whether or not
    // the editor is open.
    if (buttonCell) {
        cellButton_->setGeometry(cell.right() - bw + 1, cell.top(), bw, cell.height());
        cellButton_->show();
        cellButton_->raise();
    } else {
        cellButton_->hide();
    }
}

}  // namespace kv::billedit
