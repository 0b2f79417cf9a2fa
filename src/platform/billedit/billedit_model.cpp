// The bill-edit grid's cells, RowData and row colours.
#include "billedit.h"

#include "platform/core/error.h"

namespace kv::billedit {

namespace {
// The caption returned for a header section at or past the last column.
const QString kEmpty;

// Maps a column's alignment code to Qt flags: 4 centres, 7 aligns right, and any other code (the
// default 1 included) aligns left; every result is also centred vertically.
Qt::Alignment qtAlignment(int code) {
    switch (code) {
    case 4: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 7: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
}  // namespace

// The model starts with RowData for a single row, so rowData_ keeps one entry per grid row, row 0
// included.
BillEditModel::BillEditModel(QObject* parent) : QAbstractTableModel(parent), rowData_(1, 0) {}

// Bounds check shared by the cell and column accessors; row 0 passes, since it holds the captions.
// Any other miss raises kv::Error numbered 9 from "BillEdit".
void BillEditModel::checkCell(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        throw Error(QStringLiteral("下标越界"), 9, QStringLiteral("BillEdit"));
}

// Fewer than one row is raised to one, so the header row always exists. Model rows are grid rows
// minus one: growing from 3 to 5 inserts model rows 2..3, and shrinking from 5 to 3 removes model
// rows 2..3. While frozen no signal goes out and the change only marks the model dirty.
void BillEditModel::setRows(int rows) {
    rows = std::max(rows, 1);
    if (rows == rows_) return;
    const int oldRows = rows_;
    const bool tell = !frozen_;
    if (tell) {
        if (rows > oldRows) beginInsertRows({}, oldRows - 1, rows - 2);
        else beginRemoveRows({}, rows - 1, oldRows - 2);
    }
    // Cells lie row after row, so resizing the vector keeps every surviving row in place and only
    // adds or drops whole rows at the end.
    cells_.resize(std::size_t(rows) * std::size_t(cols_));
    rowData_.resize(std::size_t(rows), 0);
    // Colours of rows that no longer exist are dropped, so growing the grid again does not bring
    // an old colour back.
    for (auto it = colours_.begin(); it != colours_.end();) it = it->first >= rows ? colours_.erase(it) : ++it;
    rows_ = rows;
    if (tell) {
        if (rows > oldRows) endInsertRows();
        else endRemoveRows();
    } else {
        dirty_ = true;
    }
}

// The row stride changes with the column count, so the cell vector is rebuilt. Each kept cell is
// copied to its new index, columns past the new count are lost, new columns start blank and take
// alignment code 1. Views get a full reset.
void BillEditModel::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == cols_) return;
    if (!frozen_) beginResetModel();
    std::vector<QString> cells(std::size_t(rows_) * std::size_t(cols));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c) cells[std::size_t(r) * cols + c] = cells_[at(r, c)];
    cells_ = std::move(cells);
    cols_ = cols;
    align_.resize(std::size_t(cols), 1);
    if (!frozen_) endResetModel();
    else dirty_ = true;
}

const QString& BillEditModel::text(int row, int col) const {
    checkCell(row, col);
    return cells_[at(row, col)];
}

void BillEditModel::setText(int row, int col, const QString& text) {
    checkCell(row, col);
    QString& cell = cells_[at(row, col)];
    // An unchanged text sends no change signal.
    if (cell == text) return;
    cell = text;
    cellChanged(row, col);
}

// Row 0 is shown as the horizontal header, so its change is a headerDataChanged; any other grid
// row r is model row r - 1.
void BillEditModel::cellChanged(int row, int col) {
    if (frozen_) {
        dirty_ = true;
        return;
    }
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex i = index(row - 1, col);
        emit dataChanged(i, i);
    }
}

long BillEditModel::rowData(int row) const {
    if (row < 0 || row >= rows_) throw Error(QStringLiteral("下标越界"), 9, QStringLiteral("BillEdit"));
    return rowData_[std::size_t(row)];
}

// RowData has its own row check because it has no column to test.
void BillEditModel::setRowData(int row, long value) {
    if (row < 0 || row >= rows_) throw Error(QStringLiteral("下标越界"), 9, QStringLiteral("BillEdit"));
    rowData_[std::size_t(row)] = value;
}

int BillEditModel::alignment(int col) const {
    checkCell(0, col);
    return align_[std::size_t(col)];
}

void BillEditModel::setAlignment(int col, int code) {
    checkCell(0, col);
    align_[std::size_t(col)] = code;
    // Repaints the column's data rows, model rows 0 to rows_ - 2; with only the header row there
    // is nothing to repaint.
    if (!frozen_ && rows_ > 1) emit dataChanged(index(0, col), index(rows_ - 2, col));
}

// An out-of-range row is ignored. With `only`, every other coloured row is cleared and collected
// so it is repainted too. Each touched data row is repainted across all columns; row 0 can hold a
// colour but is never repainted here, being no model row.
void BillEditModel::setRowColor(int row, const QColor& colour, bool only) {
    if (row < 0 || row >= rows_) return;
    std::vector<int> touched;
    if (only) {
        for (const auto& [r, c] : colours_)
            if (r != row) touched.push_back(r);
        colours_.clear();
    }
    colours_[row] = colour;
    touched.push_back(row);
    if (frozen_) {
        dirty_ = true;
        return;
    }
    for (int r : touched)
        if (r >= 1 && r < rows_ && cols_ > 0) emit dataChanged(index(r - 1, 0), index(r - 1, cols_ - 1));
}

// An invalid QColor means the row has no colour.
QColor BillEditModel::rowColor(int row) const {
    const auto it = colours_.find(row);
    return it == colours_.end() ? QColor() : it->second;
}

// Row 0 and out-of-range rows are ignored. The row's cells and RowData are erased, and the colours
// below it move up one row: removing row 2 drops its colour and gives row 3's colour to row 2.
void BillEditModel::removeRow(int row) {
    if (row < 1 || row >= rows_) return;
    if (!frozen_) beginRemoveRows({}, row - 1, row - 1);
    cells_.erase(cells_.begin() + std::ptrdiff_t(at(row, 0)), cells_.begin() + std::ptrdiff_t(at(row + 1, 0)));
    rowData_.erase(rowData_.begin() + row);
    std::unordered_map<int, QColor> moved;
    for (const auto& [r, c] : colours_)
        if (r != row) moved[r > row ? r - 1 : r] = c;
    colours_ = std::move(moved);
    --rows_;
    if (!frozen_) endRemoveRows();
    else dirty_ = true;
}

// freeze and thaw bracket a batch of changes. While frozen, changes set dirty_ instead of
// signalling, and thaw sends one reset only if something changed. Calls do not nest: the first
// thaw ends the freeze.
void BillEditModel::freeze() {
    if (frozen_) return;
    frozen_ = true;
    dirty_ = false;
}

void BillEditModel::thaw() {
    if (!frozen_) return;
    frozen_ = false;
    if (dirty_) {
        beginResetModel();
        endResetModel();
    }
    dirty_ = false;
}

// The header row is not counted as a model row.
int BillEditModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_ - 1; }
int BillEditModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant BillEditModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Model row i shows grid row i + 1.
    const int row = index.row() + 1;
    const int col = index.column();
    if (row >= rows_ || col >= cols_) return {};
    switch (role) {
    case Qt::DisplayRole: return cells_[at(row, col)];
    case Qt::TextAlignmentRole: return QVariant::fromValue(qtAlignment(align_[std::size_t(col)]));
    case Qt::BackgroundRole: {
        const auto it = colours_.find(row);
        return it == colours_.end() ? QVariant() : QVariant(it->second);
    }
    default: return {};
    }
}

QVariant BillEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Horizontal captions are the texts of row 0; vertical sections are numbered from 1.
    if (orientation == Qt::Horizontal) return section < cols_ ? cells_[at(0, section)] : kEmpty;
    return section + 1;
}

}  // namespace kv::billedit
