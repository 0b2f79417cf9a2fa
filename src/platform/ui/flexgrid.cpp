/*
 * Puts VB-style grid properties on top of a QTableView. Grid rows and columns count from zero. The
 * model's header rows and columns are shown by the view's horizontal and vertical headers, and
 * every other grid index becomes a view index by subtracting headerRows() or headerCols(). The
 * grid keeps its own current cell (row_, col_) and selection anchor (rowSel_, colSel_). syncView
 * and applySelection push these to the view's selection model, while currentChanged, mouse drags
 * and selectionCommand keep the view from changing them on its own. Sizes and positions go in and
 * out in twips, converted through the logical DPI. Keys and mouse actions are raised again as
 * KeyDown, KeyPress, MouseDown, Click and the like; an event filter on both header viewports
 * raises them for the fixed cells too.
 */
#include "flexgrid.h"

#include "flexgrid_model.h"
#include "keytable.h"
#include "platform/core/error.h"
#include "platform/ui/fonts.h"
#include "platform/ui/workinprogress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace kv::ui {

namespace {

constexpr long kBadIndex = 381;  // VB's "Subscript out of range"

// Maps a Qt button to the code passed in MouseDown and MouseUp: left 1, right 2, middle 4, and any
// other button (or none, on a move) 0.
int buttonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// The cells' style: the application's, with the host grid's text margin of
// one pixel a side (the style's own is three), so that a text drawn to a
// column's width on the host fits that column here.  One per thread of
// windows, owned by the application.
class CellStyle : public QProxyStyle {
public:
    // Wraps a new instance of the application's current style, created by name, and is parented to
    // the application, so the application deletes it rather than any grid.
    CellStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) { setParent(qApp); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Only the focus frame's horizontal margin changes, and only for a FlexGrid; every other
        // metric, and every other widget, gets the wrapped style's value.
        if (metric == PM_FocusFrameHMargin && qobject_cast<const FlexGrid*>(widget)) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* cellStyle() {
    // A guarded pointer: once the application has deleted the style, the next call builds a new
    // one instead of returning a dangling pointer.
    static QPointer<CellStyle> style;
    if (!style) style = new CellStyle;
    return style;
}

}  // namespace

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new FlexGridModel(this)) {
    setStyle(cellStyle());
    setFont(gridFont());
    // The model takes its base font only after setFont, so it starts from gridFont() rather than
    // the default font.
    model_->setBaseFont(font());
    setModel(model_);
    // Cells are never edited in place in the view; their texts change through the grid's own
    // setters.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QAbstractItemView::setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    // Tab does not step between cells, so Tab and Shift+Tab move the focus out of the grid.
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    auto* h = horizontalHeader();
    // Headings take no clicks, so the headers never select whole rows or columns; the event filter
    // below still reports presses on them.
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(1);
    h->setDefaultSectionSize(64);
    auto* v = verticalHeader();
    v->setSectionsClickable(false);
    v->setHighlightSections(false);
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setMinimumSectionSize(1);
    // Row height follows the font: its height plus four pixels, at least 18. A 13-pixel font gives
    // 18; a 16-pixel font gives 20.
    v->setDefaultSectionSize(std::max(fontMetrics().height() + 4, 18));
    // Filtering the header viewports lets clicks on fixed rows and columns raise MouseDown,
    // MouseUp and Click like clicks on data cells.
    h->viewport()->installEventFilter(this);
    v->viewport()->installEventFilter(this);
    // Two rows and two columns, one of each fixed: the control's initial shape.
    model_->setGridCols(2);
    model_->setGridRows(2);
    // These run after the sizes are set, so their adjustment sees a data row and a data column
    // beyond the fixed ones and moves a current cell still at the top-left to (1, 1).
    setFixedRows(1);
    setFixedCols(1);
    // The corner label covers the square where the two headers meet and shows cell (0, 0)'s text.
    // It lets mouse events pass through to what lies under it.
    corner_ = new QLabel(this);
    corner_->setObjectName(QStringLiteral("FlexGridCorner"));
    corner_->setAlignment(Qt::AlignCenter);
    corner_->setAutoFillBackground(true);
    corner_->setBackgroundRole(QPalette::Button);
    corner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A header change or a model reset can change the text at (0, 0) or which headers exist, so
    // both refresh the corner.
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { updateCorner(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateCorner(); });
    updateCorner();
}

void FlexGrid::updateGeometries() {
    // Each relayout can move or resize the headers, so the corner is fitted again after the base
    // class has placed them.
    QTableView::updateGeometries();
    updateCorner();
}

void FlexGrid::updateCorner() {
    // Relayouts can already come from setModel and the header calls in the constructor, before
    // corner_ is made, so a missing corner is skipped.
    if (!corner_) return;
    const bool show = horizontalHeader()->isVisible() && verticalHeader()->isVisible() && Rows() > 0 && Cols() > 0;
    corner_->setVisible(show);
    if (!show) return;
    const int f = frameWidth();
    // Placed just inside the frame at the top-left, sized to the vertical header's width by the
    // horizontal header's height, and raised above the viewport and the headers.
    corner_->setGeometry(f, f, verticalHeader()->width(), horizontalHeader()->height());
    corner_->setFont(font());
    corner_->setText(model_->text(0, 0));
    corner_->raise();
}

FlexGrid::~FlexGrid() = default;

// ---------------------------------------------------------------------------
// shape

int FlexGrid::Rows() const { return model_->gridRows(); }
int FlexGrid::Cols() const { return model_->gridCols(); }
int FlexGrid::FixedRows() const { return model_->fixedRows(); }
int FlexGrid::FixedCols() const { return model_->fixedCols(); }

// After the resize, the current row and the anchor are clamped to the last row (0 when there are
// none). A current row left among the fixed rows moves to the first data row when one exists. With
// one fixed row, shrinking to 1 row leaves row_ at 0; growing back to 5 moves it to 1.
void FlexGrid::setRows(int n) {
    model_->setGridRows(n);
    // Spans belong to view positions, so a change of size rebuilds all of them once any row has
    // ever been merged.
    if (anyMerged_) applyMerges();
    const int last = std::max(Rows() - 1, 0);
    row_ = std::min(row_, last);
    rowSel_ = std::min(rowSel_, last);
    if (row_ < FixedRows() && Rows() > FixedRows()) row_ = rowSel_ = FixedRows();
    syncView();
}

// Works like setRows, on columns: clamp to the last column, then leave the fixed columns when a
// data column exists.
void FlexGrid::setCols(int n) {
    model_->setGridCols(n);
    if (anyMerged_) applyMerges();
    const int last = std::max(Cols() - 1, 0);
    col_ = std::min(col_, last);
    colSel_ = std::min(colSel_, last);
    if (col_ < FixedCols() && Cols() > FixedCols()) col_ = colSel_ = FixedCols();
    syncView();
}

void FlexGrid::setFixedRows(int n) {
    model_->setFixedRows(n);
    // The horizontal header shows only while the model has header rows.
    horizontalHeader()->setVisible(model_->headerRows() > 0);
    if (row_ < n && Rows() > n) row_ = rowSel_ = n;
    syncView();
}

void FlexGrid::setFixedCols(int n) {
    model_->setFixedCols(n);
    applyFixedColWidth();
    if (col_ < n && Cols() > n) col_ = colSel_ = n;
    syncView();
}

void FlexGrid::applyFixedColWidth() {
    // The vertical header shows only while the model has header columns, a zero ColWidth has not
    // hidden them, and a width has been set. Every fixed column reports this one width,
    // fixedColPixels_.
    const bool show = model_->headerCols() > 0 && !fixedColHidden_ && fixedColPixels_ > 0;
    verticalHeader()->setVisible(show);
    if (show) verticalHeader()->setFixedWidth(fixedColPixels_);
}

// ---------------------------------------------------------------------------
// cells

void FlexGrid::checkRow(int row) const {
    // Both checks throw kv::Error carrying kBadIndex and the bad index; nothing is clamped.
    if (row < 0 || row >= Rows()) throw kv::Error(QStringLiteral("Subscript out of range (row %1)").arg(row), kBadIndex);
}
void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= Cols()) throw kv::Error(QStringLiteral("Subscript out of range (column %1)").arg(col), kBadIndex);
}
void FlexGrid::checkCell(int row, int col) const {
    // Cells are read and written for every row of the long loops: a cell in
    // range is told by the model's sizes alone.
    if (unsigned(row) < unsigned(model_->gridRows()) && unsigned(col) < unsigned(model_->gridCols())) return;
    // Only an out-of-range cell gets here, because the unsigned casts above make a negative index
    // compare as huge. checkRow then throws for a bad row before the column is looked at.
    checkRow(row);
    checkCol(col);
}

const QString& FlexGrid::TextMatrix(int row, int col) const {
    checkCell(row, col);
    return model_->text(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    checkCell(row, col);
    model_->setText(row, col, text);
    // A merged row's spans depend on its texts, so only that row is merged again. Writing (0, 0)
    // changes the corner's text.
    if (model_->rowMerge(row)) applyMerge(row);
    if (row == 0 && col == 0) updateCorner();
}

// The batch begins when the object is made and ends when it is destroyed, so a scope of many
// writes is closed off even when one of them throws.
FlexGrid::CellBatch::CellBatch(FlexGrid& grid) : model_(grid.model_) {
    model_->beginCellBatch();
}

FlexGrid::CellBatch::~CellBatch() {
    model_->endCellBatch();
}

void FlexGrid::announceCells() { model_->announceCellBatch(); }

void FlexGrid::prefetchRow(int row) const { model_->prefetchRow(row); }

QString FlexGrid::Text() const {
    // Empty when the grid has no rows or no columns, because row_ or col_ then lies past its end.
    if (row_ >= Rows() || col_ >= Cols()) return QString();
    return model_->text(row_, col_);
}

// Under flexFillRepeat, f covers the whole rectangle between the current cell and the anchor,
// taken in either order; otherwise it covers only the current cell. Each cell is reported to the
// model right after f changes it. row_ 5, rowSel_ 2, col_ 1, colSel_ 3 visits rows 2 to 5 and
// columns 1 to 3, which is twelve cells.
template <typename F> void FlexGrid::forTargetCells(F&& f) {
    if (Rows() == 0 || Cols() == 0) return;
    int r1 = row_, r2 = row_, c1 = col_, c2 = col_;
    if (fillStyle_ == flexFillRepeat) {
        r1 = std::min(row_, rowSel_); r2 = std::max(row_, rowSel_);
        c1 = std::min(col_, colSel_); c2 = std::max(col_, colSel_);
    }
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            f(r, c);
            model_->cellChanged(r, c);
        }
}

void FlexGrid::setText(const QString& text) {
    forTargetCells([&](int r, int c) { model_->setText(r, c, text); });
    // A new text can join or split equal neighbours, so every merged row is done again.
    if (anyMerged_) applyMerges();
}

bool FlexGrid::MergeRow(int row) const {
    checkRow(row);
    return model_->rowMerge(row);
}

void FlexGrid::setMergeRow(int row, bool merge) {
    checkRow(row);
    model_->setRowMerge(row, merge);
    anyMerged_ = anyMerged_ || merge;
    applyMerge(row);
}

// Converts the grid row to a view row and first resets every span in that row to one cell. Then,
// if the row merges, it walks the columns after the header columns and spans each run of equal
// adjacent texts. Header rows and rows outside the view return early.
void FlexGrid::applyMerge(int row) {
    const int mr = row - model_->headerRows();
    const int hc = model_->headerCols();
    if (mr < 0 || mr >= model_->rowCount()) return;
    for (int mc = 0; mc < model_->columnCount(); ++mc)
        if (columnSpan(mr, mc) > 1) setSpan(mr, mc, 1, 1);
    if (!model_->rowMerge(row)) return;
    int start = hc;
    // c runs one past the last column so the final run is closed. Texts A A B B B with no header
    // columns give a span of 2 at view column 0 and a span of 3 at view column 2.
    for (int c = hc + 1; c <= Cols(); ++c) {
        if (c < Cols() && model_->text(row, c) == model_->text(row, start)) continue;
        if (c - start > 1) setSpan(mr, start - hc, 1, c - start);
        start = c;
    }
}

void FlexGrid::applyMerges() {
    // Clears every span at once, then merges again each data row that is flagged; header rows are
    // never spanned.
    clearSpans();
    for (int r = model_->headerRows(); r < Rows(); ++r)
        if (model_->rowMerge(r)) applyMerge(r);
}

// Row data lives in the model per row, and column data in the model's column record; both check
// the index first.
long FlexGrid::RowData(int row) const { checkRow(row); return model_->rowData(row); }
void FlexGrid::setRowData(int row, long value) { checkRow(row); model_->setRowData(row, value); }
long FlexGrid::ColData(int col) const { checkCol(col); return model_->column(col).data; }
void FlexGrid::setColData(int col, long value) { checkCol(col); model_->column(col).data = value; }

// ---------------------------------------------------------------------------
// sizes

double FlexGrid::twipsPerPixelX() const { return 1440.0 / std::max(logicalDpiX(), 1); }
double FlexGrid::twipsPerPixelY() const { return 1440.0 / std::max(logicalDpiY(), 1); }
int FlexGrid::toTwipsX(int px) const { return qRound(px * twipsPerPixelX()); }
int FlexGrid::toTwipsY(int px) const { return qRound(px * twipsPerPixelY()); }
int FlexGrid::fromTwipsX(int tw) const { return qRound(tw / twipsPerPixelX()); }
int FlexGrid::fromTwipsY(int tw) const { return qRound(tw / twipsPerPixelY()); }

// A fixed column reports the vertical header's width, or 0 when that header is hidden. A data
// column reports 0 when it is hidden, else the view's width for it.
int FlexGrid::colPixelWidth(int col) const {
    if (col < model_->headerCols()) return (fixedColHidden_ || verticalHeader()->isHidden()) ? 0 : fixedColPixels_;
    const int mc = col - model_->headerCols();
    return isColumnHidden(mc) ? 0 : columnWidth(mc);
}

int FlexGrid::rowPixelHeight(int row) const {
    // A header row reports the whole horizontal header's height, however many header rows there
    // are.
    if (row < model_->headerRows()) return horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    const int mr = row - model_->headerRows();
    return isRowHidden(mr) ? 0 : rowHeight(mr);
}

int FlexGrid::colPixelLeft(int col) const {
    // Positions are in the grid's own coordinates. A fixed column starts where the vertical header
    // sits. A data column starts at the viewport's offset plus its scrolled position, so a column
    // scrolled out to the left gives a value left of the viewport.
    if (col < model_->headerCols()) return verticalHeader()->mapTo(this, QPoint()).x();
    return viewport()->mapTo(this, QPoint()).x() + columnViewportPosition(col - model_->headerCols());
}

int FlexGrid::rowPixelTop(int row) const {
    if (row < model_->headerRows()) return horizontalHeader()->mapTo(this, QPoint()).y();
    return viewport()->mapTo(this, QPoint()).y() + rowViewportPosition(row - model_->headerRows());
}

int FlexGrid::ColWidth(int col) const { checkCol(col); return toTwipsX(colPixelWidth(col)); }

void FlexGrid::setColWidth(int col, int twips) {
    checkCol(col);
    // Twips are converted to pixels and clamped at 0. At 96 DPI, 1000 twips gives round(66.7) = 67
    // pixels.
    const int px = std::max(fromTwipsX(twips), 0);
    if (col < model_->headerCols()) {
        // A width of 0 hides the fixed columns but keeps the last nonzero width, so a later
        // nonzero ColWidth shows them again at the new width.
        fixedColHidden_ = px == 0;
        if (px > 0) fixedColPixels_ = px;
        applyFixedColWidth();
        return;
    }
    const int mc = col - model_->headerCols();
    // A hidden data column keeps its former width; a later nonzero width shows it again with the
    // width given.
    if (px == 0) {
        setColumnHidden(mc, true);
        return;
    }
    setColumnHidden(mc, false);
    setColumnWidth(mc, px);
}

int FlexGrid::RowHeight(int row) const { checkRow(row); return toTwipsY(rowPixelHeight(row)); }

void FlexGrid::setRowHeight(int row, int twips) {
    checkRow(row);
    const int px = std::max(fromTwipsY(twips), 0);
    // All header rows share the horizontal header's height: 0 hides the header, and any other
    // value fixes its height.
    if (row < model_->headerRows()) {
        horizontalHeader()->setVisible(px > 0);
        if (px > 0) horizontalHeader()->setFixedHeight(px);
        return;
    }
    const int mr = row - model_->headerRows();
    // Hiding a data row leaves its section size untouched; a nonzero height shows the row and
    // resizes it.
    setRowHidden(mr, px == 0);
    if (px > 0) verticalHeader()->resizeSection(mr, px);
}

int FlexGrid::ColPos(int col) const { checkCol(col); return toTwipsX(colPixelLeft(col)); }
int FlexGrid::RowPos(int row) const { checkRow(row); return toTwipsY(rowPixelTop(row)); }

// ---------------------------------------------------------------------------
// alignment and format

int FlexGrid::ColAlignment(int col) const { checkCol(col); return model_->column(col).align; }
// Column alignment codes are stored as given; columnChanged tells the model so the column
// repaints.
void FlexGrid::setColAlignment(int col, int code) {
    checkCol(col);
    model_->column(col).align = code;
    model_->columnChanged(col);
}
int FlexGrid::FixedAlignment(int col) const {
    checkCol(col);
    const auto& c = model_->column(col);
    // A negative fixed alignment means none has been set, so the column's own alignment is used
    // for its fixed cells.
    return c.fixedAlign >= 0 ? c.fixedAlign : c.align;
}
void FlexGrid::setFixedAlignment(int col, int code) {
    checkCol(col);
    model_->column(col).fixedAlign = code;
    model_->columnChanged(col);
}
int FlexGrid::CellAlignment() const {
    // Outside the grid, for example on an empty grid, the answer is flexAlignGeneral.
    if (row_ >= Rows() || col_ >= Cols()) return flexAlignGeneral;
    return model_->alignmentCode(row_, col_);
}
void FlexGrid::setCellAlignment(int code) {
    forTargetCells([&](int r, int c) { model_->formatRef(r, c).align = code; });
}
int FlexGrid::CellBackColor() const {
    if (row_ >= Rows() || col_ >= Cols()) return 0;
    // A negative stored colour reads as 0, as does any cell outside the grid.
    return std::max(model_->format(row_, col_).back, 0);
}
void FlexGrid::setCellBackColor(int bgr) {
    // Only the low 24 bits are kept: 0x01FF0000 is stored as 0xFF0000.
    forTargetCells([&](int r, int c) { model_->formatRef(r, c).back = bgr & 0xFFFFFF; });
}
void FlexGrid::setRowBackColor(int row, int bgr) {
    // Covers every column of the row, fixed ones included, without regard to the selection, and
    // repaints it with a single rowChanged.
    checkRow(row);
    for (int c = 0; c < Cols(); ++c) model_->formatRef(row, c).back = bgr & 0xFFFFFF;
    model_->rowChanged(row);
}
int FlexGrid::CellForeColor() const {
    if (row_ >= Rows() || col_ >= Cols()) return 0;
    return std::max(model_->format(row_, col_).fore, 0);
}
void FlexGrid::setCellForeColor(int bgr) {
    forTargetCells([&](int r, int c) { model_->formatRef(r, c).fore = bgr & 0xFFFFFF; });
}
bool FlexGrid::CellFontBold() const {
    if (row_ >= Rows() || col_ >= Cols()) return false;
    return model_->format(row_, col_).bold;
}
void FlexGrid::setCellFontBold(bool bold) {
    forTargetCells([&](int r, int c) { model_->formatRef(r, c).bold = bold; });
}

// ---------------------------------------------------------------------------
// current cell and selection

void FlexGrid::setRow(int row) {
    // Moving by Row or Col collapses the selection onto the new cell.
    checkRow(row);
    moveCurrent(row, col_, true);
}

void FlexGrid::setCol(int col) {
    checkCol(col);
    moveCurrent(row_, col, true);
}

void FlexGrid::setRowSel(int row) {
    checkRow(row);
    // Only the anchor moves, and the current cell stays; SelChange is raised only when the value
    // actually changes.
    if (row == rowSel_) return;
    rowSel_ = row;
    applySelection();
    emit SelChange();
}

void FlexGrid::setColSel(int col) {
    checkCol(col);
    if (col == colSel_) return;
    colSel_ = col;
    applySelection();
    emit SelChange();
}

void FlexGrid::setSelectionMode(int mode) {
    selectionMode_ = mode;
    // Maps the grid's mode to the view's behaviour; applySelection widens the rectangle to match.
    setSelectionBehavior(mode == flexSelectionByRow      ? QAbstractItemView::SelectRows
                         : mode == flexSelectionByColumn ? QAbstractItemView::SelectColumns
                                                         : QAbstractItemView::SelectItems);
    applySelection();
}

// Raises LeaveCell before the move, then EnterCell and RowColChange after the view is synced, then
// SelChange if the cell moved or, when collapsing, the anchor moved. A call that names the current
// cell while the anchor is already on it raises nothing.
void FlexGrid::moveCurrent(int row, int col, bool collapse) {
    const bool moved = row != row_ || col != col_;
    const bool selMoved = collapse && (rowSel_ != row || colSel_ != col);
    if (moved) emit LeaveCell();
    row_ = row;
    col_ = col;
    if (collapse) {
        rowSel_ = row;
        colSel_ = col;
    }
    syncView();
    if (moved) {
        emit EnterCell();
        emit RowColChange();
    }
    if (moved || selMoved) emit SelChange();
}

// syncing_ stays set throughout, so the currentChanged calls that setCurrentIndex makes do not
// feed back into moveCurrent.
void FlexGrid::syncView() {
    if (!selectionModel()) return;
    syncing_ = true;
    const int hr = model_->headerRows(), hc = model_->headerCols();
    const QModelIndex before = currentIndex();
    if (row_ >= hr && col_ >= hc && row_ < Rows() && col_ < Cols()) {
        selectionModel()->setCurrentIndex(model_->index(row_ - hr, col_ - hc), QItemSelectionModel::NoUpdate);
        // A current cell in a hidden column (a key column of width 0) is
        // never scrolled to by the view: its row is brought into sight as
        // in the nearest shown column.
        if (isColumnHidden(col_ - hc) && currentIndex() != before) scrollToRow(row_ - hr);
    } else if (row_ >= hr && row_ < Rows() && model_->columnCount() > 0) {
        // The current cell is a fixed one of a data row: the view's cursor
        // stands on that row, so that taking the focus moves nothing (the
        // view would make its first cell current and drop the selection)
        // and the arrow keys go on from the row.
        int c = 0;
        while (c + 1 < model_->columnCount() && isColumnHidden(c)) ++c;
        // c is the first shown column, or the last column when every column is hidden.
        selectionModel()->setCurrentIndex(model_->index(row_ - hr, c), QItemSelectionModel::NoUpdate);
        if (isColumnHidden(c) && currentIndex() != before) scrollToRow(row_ - hr);
    } else {
        // A current cell in a fixed row, or past the grid's end, leaves the view with no current
        // index.
        selectionModel()->clearCurrentIndex();
    }
    applySelection();
    syncing_ = false;
}

// Finds the shown column nearest the current one, searching rightward from it first and then
// leftward from just before it. If no column is shown, or the grid or row is not visible, nothing
// scrolls.
void FlexGrid::scrollToRow(int modelRow) {
    if (!isVisible() || isRowHidden(modelRow)) return;
    const int columns = model_->columnCount();
    int shown = -1;
    for (int c = std::max(0, col_ - model_->headerCols()); c < columns && shown < 0; ++c)
        if (!isColumnHidden(c)) shown = c;
    for (int c = std::min(columns, col_ - model_->headerCols()) - 1; c >= 0 && shown < 0; --c)
        if (!isColumnHidden(c)) shown = c;
    if (shown >= 0) scrollTo(model_->index(modelRow, shown));
}

// Turns the current cell and the anchor into a view rectangle: grid coordinates less the header
// counts, widened to whole rows or columns by the selection mode, then clamped to the model.
void FlexGrid::applySelection() {
    auto* sm = selectionModel();
    if (!sm) return;
    const int hr = model_->headerRows(), hc = model_->headerCols();
    const int mrows = model_->rowCount(), mcols = model_->columnCount();
    int r1 = std::min(row_, rowSel_) - hr, r2 = std::max(row_, rowSel_) - hr;
    int c1 = std::min(col_, colSel_) - hc, c2 = std::max(col_, colSel_) - hc;
    if (selectionMode_ == flexSelectionByRow) { c1 = 0; c2 = mcols - 1; }
    if (selectionMode_ == flexSelectionByColumn) { r1 = 0; r2 = mrows - 1; }
    r1 = std::max(r1, 0); c1 = std::max(c1, 0);
    r2 = std::min(r2, mrows - 1); c2 = std::min(c2, mcols - 1);
    const bool single = selectionMode_ == flexSelectionFree && r1 == r2 && c1 == c2;
    // A rectangle lying wholly in fixed cells comes out empty, and in free mode a single cell is
    // not shown as selected, so both clear the selection. row_ = rowSel_ = 0 with one header row
    // gives r1 = r2 = -1, clamped to r1 0 and r2 -1, so r1 > r2.
    if (r1 > r2 || c1 > c2 || single) {
        sm->clearSelection();
        return;
    }
    sm->select(QItemSelection(model_->index(r1, c1), model_->index(r2, c2)), QItemSelectionModel::ClearAndSelect);
}

void FlexGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Changes made while syncing_ is set come from the grid itself and are ignored.
    if (syncing_ || !current.isValid()) return;
    const int r = current.row() + model_->headerRows(), c = current.column() + model_->headerCols();
    // The signal carries no modifiers, so Shift is read from the global keyboard state. With Shift
    // only the anchor follows the view, which extends the selection; without it the current cell
    // moves and the selection collapses.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        if (r == rowSel_ && c == colSel_) return;
        rowSel_ = r;
        colSel_ = c;
        syncing_ = true;
        applySelection();
        syncing_ = false;
        emit SelChange();
        return;
    }
    if (r == row_ && c == col_) return;
    moveCurrent(r, c, true);
}

QItemSelectionModel::SelectionFlags FlexGrid::selectionCommand(const QModelIndex&, const QEvent*) const {
    // NoUpdate for every click and key keeps the view from selecting; applySelection sets the
    // selection from row_, col_, rowSel_ and colSel_.
    return QItemSelectionModel::NoUpdate;  // the grid keeps its own selection
}

// ---------------------------------------------------------------------------
// scrolling and geometry

int FlexGrid::TopRow() const {
    const int hr = model_->headerRows();
    // rowAt(0) is the data row at the viewport's top. With none, the answer is the first row after
    // the fixed ones, capped at the last row.
    const int r = rowAt(0);
    return r < 0 ? std::min(FixedRows(), std::max(Rows() - 1, 0)) : r + hr;
}

void FlexGrid::setTopRow(int row) {
    checkRow(row);
    const int hr = model_->headerRows();
    // Fixed rows never scroll, so naming one does nothing.
    if (row < hr) return;
    // Brings the scroll bar's range up to date before its value is set.
    updateGeometries();
    const int mr = row - hr;
    int hiddenBefore = 0;
    if (verticalHeader()->hiddenSectionCount() > 0)
        for (int i = 0; i < mr; ++i) hiddenBefore += isRowHidden(i) ? 1 : 0;
    // The scroll value is the row's visual index less the hidden rows before it. View row 10, with
    // rows 3 and 4 hidden, scrolls to 8. The count is skipped when no row is hidden.
    verticalScrollBar()->setValue(verticalHeader()->visualIndex(mr) - hiddenBefore);
}

int FlexGrid::LeftCol() const {
    const int c = columnAt(0);
    return c < 0 ? std::min(FixedCols(), std::max(Cols() - 1, 0)) : c + model_->headerCols();
}

void FlexGrid::setLeftCol(int col) {
    checkCol(col);
    const int hc = model_->headerCols();
    if (col < hc) return;
    updateGeometries();
    const int mc = col - hc;
    int hiddenBefore = 0;
    for (int i = 0; i < mc; ++i) hiddenBefore += isColumnHidden(i) ? 1 : 0;
    // Same as setTopRow, on columns; hidden columns are always counted.
    horizontalScrollBar()->setValue(horizontalHeader()->visualIndex(mc) - hiddenBefore);
}

bool FlexGrid::RowIsVisible(int row) const {
    checkRow(row);
    if (row < model_->headerRows()) return !horizontalHeader()->isHidden();
    const int top = rowPixelTop(row) - viewport()->mapTo(this, QPoint()).y();
    // A data row counts as visible when it is not hidden and its top lies within the viewport. A
    // row partly cut off at the bottom still counts; one whose top is scrolled above does not.
    return !isRowHidden(row - model_->headerRows()) && top >= 0 && top < viewport()->height();
}

bool FlexGrid::ColIsVisible(int col) const {
    checkCol(col);
    if (col < model_->headerCols()) return colPixelWidth(col) > 0;
    const int left = colPixelLeft(col) - viewport()->mapTo(this, QPoint()).x();
    return colPixelWidth(col) > 0 && left >= 0 && left < viewport()->width();
}

// All four are zero on a grid with no columns or no rows.
int FlexGrid::CellLeft() const { return Cols() ? toTwipsX(colPixelLeft(col_)) : 0; }
int FlexGrid::CellTop() const { return Rows() ? toTwipsY(rowPixelTop(row_)) : 0; }
int FlexGrid::CellWidth() const { return Cols() ? toTwipsX(colPixelWidth(col_)) : 0; }
int FlexGrid::CellHeight() const { return Rows() ? toTwipsY(rowPixelHeight(row_)) : 0; }

void FlexGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Raised after every scroll of the contents, in either direction and by any means.
    emit Scroll();
}

// ---------------------------------------------------------------------------
// drawing and content

void FlexGrid::setRedraw(bool on) {
    // Calls that repeat the current state do nothing. Turning redraw off quiets the model and
    // stops painting; turning it on repaints the viewport once.
    if (on == redraw_) return;
    redraw_ = on;
    model_->setQuiet(!on);
    setUpdatesEnabled(on);
    if (on) viewport()->update();
}

void FlexGrid::setMousePointer(int pointer) {
    mousePointer_ = pointer;
    // Pointer 11 shows the wait cursor over the cells; any other value gives back the viewport's
    // default cursor.
    if (pointer == 11) viewport()->setCursor(Qt::WaitCursor);
    else viewport()->unsetCursor();
}

// Reads every record into strings first, then loads the model in one go; Null values stay as empty
// strings. A missing or closed recordset loads an empty grid.
void FlexGrid::setRecordset(const RecordsetPtr& rs) {
    QStringList headings;
    std::vector<std::vector<QString>> data;
    if (rs && rs->isOpen()) {
        const int n = rs->fieldCount();
        for (int i = 0; i < n; ++i) headings << rs->field(i).name;
        const long pos = rs->absolutePosition();
        const bool atEof = rs->eof() && !rs->bof();
        // A negative record count reserves nothing.
        data.reserve(std::max(rs->recordCount(), 0L));
        if (rs->recordCount() > 0) {
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                std::vector<QString> row(n);
                for (int i = 0; i < n; ++i) {
                    const Variant& v = rs->value(i);
                    if (!v.isNothing()) row[i] = v.toText();
                }
                data.push_back(std::move(row));
            }
            // Puts the recordset back: at its absolute position if that was above 0, else on the
            // first record, unless it stood at EOF after its records.
            if (pos > 0) rs->setAbsolutePosition(pos);
            else if (!atEof) rs->moveFirst();
        }
    }
    model_->load(headings, std::move(data));
    horizontalHeader()->setVisible(model_->headerRows() > 0);
    applyFixedColWidth();
    // The current cell and the anchor go to the first cell after the fixed rows and columns, or to
    // the last cell when there is none beyond them. One fixed row with one row in all gives row 0.
    row_ = rowSel_ = std::min(FixedRows(), std::max(Rows() - 1, 0));
    col_ = colSel_ = std::min(FixedCols(), std::max(Cols() - 1, 0));
    syncView();
}

void FlexGrid::Clear() {
    model_->clearAll();
    if (anyMerged_) applyMerges();
}

void FlexGrid::clearRowTexts(int first, int last) {
    // An empty range does nothing; otherwise both ends must be rows of the grid.
    if (first > last) return;
    checkRow(first);
    checkRow(last);
    model_->clearTexts(first, last);
    if (anyMerged_) applyMerges();
    // Clearing row 0 clears the corner's text too.
    if (first == 0) updateCorner();
}

void FlexGrid::AddItem(const QString& tabbedText, int index) {
    // index -1 and index Rows() both append; any other index outside 0 to Rows() throws. The text
    // is split at each tab into the row's cell texts.
    if (index > Rows() || index < -1) throw kv::Error(QStringLiteral("Subscript out of range (row %1)").arg(index), kBadIndex);
    model_->insertGridRow(index < 0 ? Rows() : index, tabbedText.split(u'\t'));
    if (anyMerged_) applyMerges();
    syncView();
}

void FlexGrid::RemoveItem(int index) {
    checkRow(index);
    model_->removeGridRow(index);
    if (anyMerged_) applyMerges();
    // The current row and the anchor are clamped to the rows that remain.
    const int last = std::max(Rows() - 1, 0);
    row_ = std::min(row_, last);
    rowSel_ = std::min(rowSel_, last);
    syncView();
}

void FlexGrid::setSort(int code) {
    // A sort of many rows blocks the thread: what the operator gives
    // meanwhile would act on rows the sort has moved.
    const WorkInProgress work(this);
    // Sorts over the rectangle between the current cell and the anchor, by the sort code given.
    model_->sortRows(row_, rowSel_, col_, colSel_, code);
}

// ---------------------------------------------------------------------------
// keyboard and mouse

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    // KeyDown gets the VB key code and shift state; the check after it lets a handler that sets
    // the code to 0 swallow the key.
    const int shift = vbShiftState(e->modifiers());
    int code = vbKeyCode(e->key());
    if (code != 0) {
        emit KeyDown(code, shift);
        if (code == 0) { e->accept(); return; }
    }
    const QString t = e->text();
    // Only a character typed without Ctrl or Alt, and other than DEL, raises KeyPress, which a
    // handler can swallow by setting it to 0.
    if (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && t[0].unicode() != 127) {
        int ascii = t[0].unicode();
        emit KeyPress(ascii);
        if (ascii == 0) { e->accept(); return; }
    }
    // Only navigation keys reach the view, which moves the current cell; every other key is
    // ignored so the window sees it.
    switch (e->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        QTableView::keyPressEvent(e);
        return;
    default:
        e->ignore();  // Enter, Esc and the rest go on to the window
    }
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const bool vertical = action == MoveUp || action == MoveDown || action == MovePageUp || action == MovePageDown;
    if (!vertical || !current.isValid() || !isColumnHidden(current.column()))
        return QTableView::moveCursor(action, modifiers);
    // The current cell is in a hidden column (a key column of width 0): the
    // row moves as it would in the nearest shown column, the column stays.
    int shown = -1;
    for (int c = 0; c < model_->columnCount() && shown < 0; ++c)
        if (!isColumnHidden(c)) shown = c;
    if (shown < 0) return QModelIndex();
    // syncing_ is held while the view's current index moves briefly to the first shown column and
    // back, so neither step moves the grid's cell. The earlier value is put back afterwards
    // because the caller may already have it set.
    const bool was = syncing_;
    syncing_ = true;
    selectionModel()->setCurrentIndex(model_->index(current.row(), shown), QItemSelectionModel::NoUpdate);
    const QModelIndex moved = QTableView::moveCursor(action, modifiers);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    syncing_ = was;
    // The row found in the shown column is returned in the original hidden column.
    return moved.isValid() ? model_->index(moved.row(), current.column()) : QModelIndex();
}

void FlexGrid::keyReleaseEvent(QKeyEvent* e) {
    int code = vbKeyCode(e->key());
    if (code != 0) emit KeyUp(code, vbShiftState(e->modifiers()));
    // Ignored after KeyUp so the key release goes on to the window.
    e->ignore();
}

// Sets mouseRow_ and mouseCol_ from a point in the grid's coordinates. A point above the viewport
// when there are header rows gives row 0; a point past the last row gives the last row. Columns
// work the same way.
void FlexGrid::trackMouse(const QPoint& p) {
    const QPoint vp = viewport()->mapTo(this, QPoint());
    const int hr = model_->headerRows(), hc = model_->headerCols();
    if (hr && p.y() < vp.y()) {
        mouseRow_ = 0;
    } else {
        const int r = rowAt(p.y() - vp.y());
        mouseRow_ = r >= 0 ? r + hr : std::max(Rows() - 1, 0);
    }
    if (hc && p.x() < vp.x()) {
        mouseCol_ = 0;
    } else {
        const int c = columnAt(p.x() - vp.x());
        mouseCol_ = c >= 0 ? c + hc : std::max(Cols() - 1, 0);
    }
}

void FlexGrid::mousePressEvent(QMouseEvent* e) {
    const QPoint p = viewport()->mapTo(this, e->position().toPoint());
    trackMouse(p);
    // MouseDown is raised in twips, in the grid's coordinates, before the view moves the current
    // cell.
    emit MouseDown(buttonCode(e->button()), vbShiftState(e->modifiers()), toTwipsX(p.x()), toTwipsY(p.y()));
    // Only the left button moves the current cell; the right and middle
    // buttons leave it where it is (a pop-up menu acts on it).
    if (e->button() != Qt::LeftButton) {
        // A right or middle click still takes the focus, which the view would otherwise have
        // given.
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* e) {
    // The view sees only left releases; MouseUp is raised for every button, but Click only for the
    // left one.
    if (e->button() == Qt::LeftButton) QTableView::mouseReleaseEvent(e);
    const QPoint p = viewport()->mapTo(this, e->position().toPoint());
    trackMouse(p);
    emit MouseUp(buttonCode(e->button()), vbShiftState(e->modifiers()), toTwipsX(p.x()), toTwipsY(p.y()));
    if (e->button() == Qt::LeftButton) emit Click();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = viewport()->mapTo(this, e->position().toPoint());
    trackMouse(p);
    QTableView::mouseMoveEvent(e);
    // Dragging with the left button moves only the anchor to the cell under the pointer, because
    // selectionCommand stops the view from selecting. SelChange is raised only when the anchor
    // changes.
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid()) return;
    const int r = i.row() + model_->headerRows(), c = i.column() + model_->headerCols();
    if (r == rowSel_ && c == colSel_) return;
    rowSel_ = r;
    colSel_ = c;
    applySelection();
    emit SelChange();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    trackMouse(viewport()->mapTo(this, e->position().toPoint()));
    QTableView::mouseDoubleClickEvent(e);
    // A double-click on no cell (the space below the last row or right of
    // the last column) names no row: it takes nothing.
    if (indexAt(e->position().toPoint()).isValid()) emit DblClick();
}

// Mouse events on either header's viewport are reported in the grid's coordinates, as on the
// cells, and then passed on unchanged.
bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport() || watched == verticalHeader()->viewport()) {
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = w->mapTo(this, me->position().toPoint());
            trackMouse(p);
            const int b = buttonCode(me->button()), s = vbShiftState(me->modifiers());
            if (event->type() == QEvent::MouseButtonPress) emit MouseDown(b, s, toTwipsX(p.x()), toTwipsY(p.y()));
            if (event->type() == QEvent::MouseButtonRelease) {
                emit MouseUp(b, s, toTwipsX(p.x()), toTwipsY(p.y()));
                if (me->button() == Qt::LeftButton) emit Click();
            }
            // A double-click on a heading names no row: it raises nothing
            // (MouseRow and MouseCol still name the cell under it).
            break;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace kv::ui
