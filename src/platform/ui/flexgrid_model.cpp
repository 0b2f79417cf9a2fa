/*
 * Holds every grid row, fixed ones included, as a row of cell texts with a per-row format vector
 * made only on the first format write, plus per-column settings, and shows it to the view as a Qt
 * table model. Model rows and columns begin after the header rows and columns, which are served
 * through headerData; data adds the header counts back to reach grid coordinates. Each change goes
 * out as dataChanged or headerDataChanged. Nothing goes out while quiet_ is set, and data-cell
 * writes made while a batch is open are gathered into one rectangle.
 */
#include "flexgrid_model.h"

#include "platform/core/vb.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QPalette>
#include <algorithm>
#include <numeric>

namespace kv::ui {

namespace {

// A cheap first look: a number starts, after blanks, with a sign, a digit or
// a point.
bool looksNumeric(const QString& text) {
    // Blanks are spaces and tabs only; the first other character decides, so " -3" passes and "a1"
    // fails, and an empty or all-blank text fails.
    for (QChar c : text) {
        if (c == u' ' || c == u'\t') continue;
        return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.';
    }
    return false;
}

}  // namespace

// Codes 0 to 8 pick the horizontal third (0-2 left, 3-5 centre, 6-8 right), and vertical is always
// centred even for the top and bottom codes. Any other code, 9 or negative, is general: the text
// goes right only when it passes the cheap test and vb::IsNumeric. The && skips IsNumeric for most
// texts.
Qt::Alignment flexAlignment(int code, const QString& text) {
    Qt::Alignment h;
    switch (code) {
    case 0: case 1: case 2: h = Qt::AlignLeft; break;
    case 3: case 4: case 5: h = Qt::AlignHCenter; break;
    case 6: case 7: case 8: h = Qt::AlignRight; break;
    default: h = looksNumeric(text) && vb::IsNumeric(text) ? Qt::AlignRight : Qt::AlignLeft; break;
    }
    return h | Qt::AlignVCenter;
}

// The low byte is red, the next green and the third blue, so 15191994 (0xE7CFBA) gives red 186,
// green 207, blue 231; higher bits are dropped. bgrValue packs the same way, without alpha.
QColor bgrColor(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int bgrValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

FlexGridModel::FlexGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A row with no format vector keeps none; one with a vector keeps it the same length as its cells.
void FlexGridModel::resizeRow(FlexRow& row) const {
    row.cells.resize(cols_);
    if (row.formats) row.formats->resize(cols_);
}

// Negative counts become 0. With one header row, going from 2 grid rows to 5 inserts model rows
// 1..3 (oldModel 1, newModel 4). Removed rows take their formats with them.
void FlexGridModel::setGridRows(int n) {
    n = std::max(n, 0);
    const int old = gridRows();
    if (n == old) return;
    const int hr = headerRows();
    // Model rows are the grid rows below the header row.
    const int oldModel = std::max(old - hr, 0), newModel = std::max(n - hr, 0);
    if (newModel > oldModel) beginInsertRows(QModelIndex(), oldModel, newModel - 1);
    else if (newModel < oldModel) beginRemoveRows(QModelIndex(), newModel, oldModel - 1);
    rows_.resize(n);
    // New rows get cols_ empty cells and no formats.
    for (int r = old; r < n; ++r) rows_[r].cells.resize(cols_);
    if (newModel > oldModel) endInsertRows();
    else if (newModel < oldModel) endRemoveRows();
    // Crossing the header-row count makes the header row appear or vanish, so every horizontal
    // section is refreshed.
    if ((old < hr) != (n < hr)) emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
}

void FlexGridModel::setGridCols(int n) {
    n = std::max(n, 0);
    const int old = cols_;
    if (n == old) return;
    const int hc = headerCols();
    const int oldModel = std::max(old - hc, 0), newModel = std::max(n - hc, 0);
    if (newModel > oldModel) beginInsertColumns(QModelIndex(), oldModel, newModel - 1);
    else if (newModel < oldModel) beginRemoveColumns(QModelIndex(), newModel, oldModel - 1);
    cols_ = n;
    columns_.resize(n);
    // Rows are resized between begin and end, so the view sees the new cells when endInsertColumns
    // runs.
    for (auto& row : rows_) resizeRow(row);
    if (newModel > oldModel) endInsertColumns();
    else if (newModel < oldModel) endRemoveColumns();
}

void FlexGridModel::setFixedRows(int n) {
    n = std::max(n, 0);
    if (n == fixedRows_) return;
    // A reset makes views reload every index and header, as the fixed counts decide each cell's
    // alignment and background.
    beginResetModel();
    fixedRows_ = n;
    endResetModel();
}

void FlexGridModel::setFixedCols(int n) {
    n = std::max(n, 0);
    if (n == fixedCols_) return;
    beginResetModel();
    fixedCols_ = n;
    endResetModel();
}

// No range check is made here; r and c are grid coordinates.
void FlexGridModel::setText(int r, int c, const QString& text) {
    rows_[r].cells[c] = text;
    cellChanged(r, c);
}

FlexCellFormat FlexGridModel::format(int r, int c) const {
    const auto& f = rows_[r].formats;
    // A row without a format vector reads as a default FlexCellFormat; fields below 0 mean unset
    // to the readers here.
    return f ? (*f)[c] : FlexCellFormat{};
}

FlexCellFormat& FlexGridModel::formatRef(int r, int c) {
    auto& f = rows_[r].formats;
    // The first write to a row allocates cols_ default formats, so unformatted rows cost one null
    // pointer.
    if (!f) f = std::make_unique<std::vector<FlexCellFormat>>(cols_);
    return (*f)[c];
}

void FlexGridModel::prefetchRow(int r) const {
    if (r < 0 || r >= gridRows()) return;
    // Each row's cells lie in storage of their own, wherever the allocator
    // put them: a loop reading the rows in order gains nothing from the
    // processor's own look-ahead.
    const std::vector<QString>& cells = rows_[std::size_t(r)].cells;
    const char* p = reinterpret_cast<const char*>(cells.data());
    const char* end = reinterpret_cast<const char*>(cells.data() + cells.size());
    // 64 bytes is taken as one cache line; each step touches the next line of the row's QString
    // handles.
    for (; p < end; p += 64) __builtin_prefetch(p);
    // A text's characters, and most often with them its count of users,
    // which lies just before them.
    for (const QString& text : cells)
        if (!text.isNull()) __builtin_prefetch(text.constData());
}

void FlexGridModel::cellChanged(int r, int c) {
    if (quiet_) return;
    const int hr = headerRows(), hc = headerCols();
    // The corner cell is in no header section and no model cell, so nothing is announced for it.
    if (r < hr && c < hc) return;
    if (r < hr) { emit headerDataChanged(Qt::Horizontal, c - hc, c - hc); return; }
    if (c < hc) { emit headerDataChanged(Qt::Vertical, r - hr, r - hr); return; }
    // Header changes are never batched. Writes at model cells (3,2) and (5,1) give top 3, bottom
    // 5, left 1, right 2: one later change over 3 rows by 2 columns, unwritten cells included.
    if (batch_ > 0) {
        if (batchTop_ < 0) {
            batchTop_ = batchBottom_ = r - hr;
            batchLeft_ = batchRight_ = c - hc;
        } else {
            batchTop_ = std::min(batchTop_, r - hr);
            batchBottom_ = std::max(batchBottom_, r - hr);
            batchLeft_ = std::min(batchLeft_, c - hc);
            batchRight_ = std::max(batchRight_, c - hc);
        }
        return;
    }
    const QModelIndex i = index(r - hr, c - hc);
    emit dataChanged(i, i);
}

void FlexGridModel::endCellBatch() {
    // Batches nest: only the end of the outermost announces, and an end with no open batch does
    // nothing.
    if (batch_ == 0 || --batch_ > 0) return;
    announceCellBatch();
}

void FlexGridModel::announceCellBatch() {
    const int top = batchTop_, bottom = batchBottom_, left = batchLeft_, right = batchRight_;
    // The rectangle is cleared before the checks, so the next batch starts empty even when quiet
    // or nothing was written.
    batchTop_ = batchBottom_ = batchLeft_ = batchRight_ = -1;
    // Rows or columns removed inside the batch leave only what still stands.
    if (top < 0 || quiet_) return;
    const int lastRow = std::min(bottom, rowCount() - 1), lastCol = std::min(right, columnCount() - 1);
    if (top > lastRow || left > lastCol) return;
    emit dataChanged(index(top, left), index(lastRow, lastCol));
}

void FlexGridModel::rowChanged(int r) {
    // A grid with no columns shows nothing to refresh.
    if (quiet_ || cols_ == 0) return;
    const int hr = headerRows(), hc = headerCols();
    // A row inside the header rows refreshes every horizontal section.
    if (r < hr) {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        return;
    }
    if (hc > 0) emit headerDataChanged(Qt::Vertical, r - hr, r - hr);
    if (columnCount() > 0) emit dataChanged(index(r - hr, 0), index(r - hr, columnCount() - 1));
}

void FlexGridModel::columnChanged(int c) {
    if (quiet_) return;
    const int hc = headerCols();
    // A column inside the header columns changes the vertical header only, over every row.
    if (c < hc) { emit headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0)); return; }
    if (rowCount() > 0) emit dataChanged(index(0, c - hc), index(rowCount() - 1, c - hc));
    // The column's horizontal section shows its cell in the header row, so it is refreshed too.
    emit headerDataChanged(Qt::Horizontal, c - hc, c - hc);
}

int FlexGridModel::alignmentCode(int r, int c) const {
    // The cell's own code wins; fixed rows then take the column's fixed code if set, otherwise the
    // column's code.
    const int own = format(r, c).align;
    if (own >= 0) return own;
    const FlexColumn& col = columns_[c];
    if (r < fixedRows_ && col.fixedAlign >= 0) return col.fixedAlign;
    return col.align;
}

void FlexGridModel::load(const QStringList& headings, std::vector<std::vector<QString>>&& data) {
    beginResetModel();
    const int fr = fixedRows_, fc = fixedCols_;
    // Columns become the fixed columns plus one per heading, and column settings and all formats
    // start over.
    cols_ = fc + int(headings.size());
    columns_.assign(cols_, FlexColumn{});
    rows_.clear();
    rows_.resize(fr + data.size());
    for (auto& row : rows_) row.cells.resize(cols_);
    // Headings go to grid row 0 only; other fixed rows and the fixed columns stay empty.
    if (fr > 0)
        for (int c = 0; c < headings.size(); ++c) rows_[0].cells[fc + c] = headings[c];
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto& cells = rows_[fr + i].cells;
        auto& src = data[i];
        // Source cells past the last heading are dropped, and the texts are moved out of data.
        for (std::size_t c = 0; c < src.size() && fc + int(c) < cols_; ++c) cells[fc + c] = std::move(src[c]);
    }
    endResetModel();
}

void FlexGridModel::clearAll() {
    // Row counts, column counts and column settings stay; all cells and formats go, with one
    // announcement over everything.
    for (auto& row : rows_) {
        std::fill(row.cells.begin(), row.cells.end(), QString());
        row.formats.reset();
    }
    if (!quiet_) {
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
        emit headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    }
}

void FlexGridModel::clearTexts(int first, int last) {
    // No range check is made. Only non-empty cells are changed, and each goes through cellChanged,
    // so an open batch gathers them.
    for (int r = first; r <= last; ++r) {
        std::vector<QString>& cells = rows_[r].cells;
        for (int c = 0; c < int(cells.size()); ++c) {
            if (cells[c].isEmpty()) continue;
            cells[c] = QString();
            cellChanged(r, c);
        }
    }
}

void FlexGridModel::insertGridRow(int at, const QStringList& cells) {
    const int hr = headerRows();
    // The position is clamped, so a negative one inserts at the top. A row landing inside the
    // header rows shifts what the model shows, so the model is reset instead.
    at = std::clamp(at, 0, gridRows());
    const bool shown = at >= hr;
    if (shown) beginInsertRows(QModelIndex(), at - hr, at - hr);
    else beginResetModel();
    FlexRow row;
    row.cells.resize(cols_);
    // Texts past cols_ are dropped, and the new row has no formats.
    for (int c = 0; c < cols_ && c < cells.size(); ++c) row.cells[c] = cells[c];
    rows_.insert(rows_.begin() + at, std::move(row));
    if (shown) endInsertRows();
    else endResetModel();
}

void FlexGridModel::removeGridRow(int at) {
    const int hr = headerRows();
    // Out-of-range positions are ignored.
    if (at < 0 || at >= gridRows()) return;
    const bool shown = at >= hr;
    if (shown) beginRemoveRows(QModelIndex(), at - hr, at - hr);
    else beginResetModel();
    rows_.erase(rows_.begin() + at);
    if (shown) endRemoveRows();
    else endResetModel();
}

void FlexGridModel::sortRows(int first, int last, int keyFirst, int keyLast, int code) {
    if (first > last) std::swap(first, last);
    if (keyFirst > keyLast) std::swap(keyFirst, keyLast);
    first = std::max(first, 0);
    last = std::min(last, gridRows() - 1);
    keyFirst = std::max(keyFirst, 0);
    keyLast = std::min(keyLast, cols_ - 1);
    // Fewer than two rows, an empty key range, or a code outside 1..8 leaves the rows as they are.
    if (first >= last || keyFirst > keyLast || code <= 0 || code > 8) return;
    const bool descending = code % 2 == 0;
    auto compareCell = [code](const QString& a, const QString& b) -> int {
        if (code <= 4) {
            // For codes 1-2, "9" and "10" compare by Val, so 9 comes first; "10" against "abc"
            // falls back to text without case.
            const bool numeric = code >= 3 || (vb::IsNumeric(a) && vb::IsNumeric(b));
            if (numeric) {
                const double x = vb::Val(a), y = vb::Val(b);
                return x < y ? -1 : (x > y ? 1 : 0);
            }
            return QString::compare(a, b, Qt::CaseInsensitive);
        }
        return QString::compare(a, b, code <= 6 ? Qt::CaseInsensitive : Qt::CaseSensitive);
    };
    // Whole FlexRows move, so formats travel with their texts; stable sorting keeps rows with
    // equal keys in their old order.
    std::stable_sort(rows_.begin() + first, rows_.begin() + last + 1, [&](const FlexRow& a, const FlexRow& b) {
        for (int c = keyFirst; c <= keyLast; ++c) {
            const int k = compareCell(a.cells[c], b.cells[c]);
            if (k != 0) return descending ? k > 0 : k < 0;
        }
        return false;
    });
    if (!quiet_ && rowCount() > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }
}

void FlexGridModel::setQuiet(bool quiet) {
    if (quiet == quiet_) return;
    quiet_ = quiet;
    // Changes made while quiet were not tracked, so leaving quiet announces every cell and header
    // once.
    if (!quiet_) {
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }
}

int FlexGridModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : std::max(gridRows() - headerRows(), 0);
}

int FlexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(cols_ - headerCols(), 0);
}

QVariant FlexGridModel::cellRole(int r, int c, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return rows_[r].cells[c];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(flexAlignment(alignmentCode(r, c), rows_[r].cells[c]));
    case Qt::BackgroundRole: {
        const int back = format(r, c).back;
        if (back >= 0) return QBrush(bgrColor(back));
        // Fixed cells without their own colour take the palette's button brush; data cells get
        // none, so the view's default shows.
        if (r < fixedRows_ || c < fixedCols_) return QApplication::palette().brush(QPalette::Button);
        return {};
    }
    case Qt::ForegroundRole: {
        const int fore = format(r, c).fore;
        return fore >= 0 ? QVariant(QBrush(bgrColor(fore))) : QVariant();
    }
    case Qt::FontRole:
        return format(r, c).bold ? QVariant(boldFont_) : QVariant();
    default:
        return {};
    }
}

QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    return cellRole(index.row() + headerRows(), index.column() + headerCols(), role);
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        // With no header row or no rows, sections display an empty string.
        if (headerRows() == 0 || gridRows() == 0) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        const int c = section + headerCols();
        if (c >= cols_) return {};
        // A header cell without its own colour returns nothing, so the header view draws its own
        // style rather than the button brush cellRole gives.
        if (role == Qt::BackgroundRole && format(0, c).back < 0) return {};
        return cellRole(0, c, role);
    }
    if (headerCols() == 0 || cols_ == 0) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const int r = section + headerRows();
    if (r >= gridRows()) return {};
    if (role == Qt::BackgroundRole && format(r, 0).back < 0) return {};
    return cellRole(r, 0, role);
}

Qt::ItemFlags FlexGridModel::flags(const QModelIndex& index) const {
    // Cells are enabled and selectable but never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace kv::ui
