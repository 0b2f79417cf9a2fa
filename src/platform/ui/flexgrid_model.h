#pragma once
// The cells behind a FlexGrid: every cell of the grid, the fixed ones
// included, with its text, its optional format, and the rows' and columns'
// data.  The view shows the first fixed row as its column header and the
// first fixed column as its row header; the model's own rows and columns are
// the rest (see FlexGrid for the mapping).  Internal to the grid: windows
// talk to FlexGrid only.
#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <memory>
#include <vector>

namespace kv::ui {

// Format of one cell: -1 = not set (the column's or the grid's default).
struct FlexCellFormat {
    int back = -1;   // blue-green-red colour
    int fore = -1;
    int align = -1;  // flex alignment code
    bool bold = false;
    bool isDefault() const { return back < 0 && fore < 0 && align < 0 && !bold; }
};

struct FlexRow {
    std::vector<QString> cells;
    std::unique_ptr<std::vector<FlexCellFormat>> formats;  // null until a cell is formatted
    long data = 0;
    bool merge = false;  // equal neighbouring cells show as one cell
};

struct FlexColumn {
    int align = 9;        // flexAlignGeneral
    int fixedAlign = -1;  // -1 = as align
    long data = 0;
};

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject* parent = nullptr);

    // --- whole grid, in grid coordinates ---
    int gridRows() const { return int(rows_.size()); }
    int gridCols() const { return cols_; }
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    // Rows and columns shown as the view's headers (0 or 1 each).
    int headerRows() const { return fixedRows_ > 0 ? 1 : 0; }
    int headerCols() const { return fixedCols_ > 0 ? 1 : 0; }

    void setGridRows(int n);
    void setGridCols(int n);
    void setFixedRows(int n);
    void setFixedCols(int n);

    const QString& text(int r, int c) const { return rows_[r].cells[c]; }
    void setText(int r, int c, const QString& text);
    FlexCellFormat format(int r, int c) const;
    FlexCellFormat& formatRef(int r, int c);  // call cellChanged() after a change
    void cellChanged(int r, int c);
    void rowChanged(int r);  // every cell of the row
    long rowData(int r) const { return rows_[r].data; }
    void setRowData(int r, long v) { rows_[r].data = v; }
    bool rowMerge(int r) const { return rows_[r].merge; }
    void setRowMerge(int r, bool merge) { rows_[r].merge = merge; }
    FlexColumn& column(int c) { return columns_[c]; }
    const FlexColumn& column(int c) const { return columns_[c]; }
    void columnChanged(int c);

    // Effective flex alignment of a cell (its own, else the column's).
    int alignmentCode(int r, int c) const;

    // Replaces every cell: headings (grid row 0 when there is a fixed row)
    // and data rows, starting at the first non-fixed column.
    void load(const QStringList& headings, std::vector<std::vector<QString>>&& data);
    void clearAll();                                   // texts and formats
    void clearTexts(int first, int last);              // texts of rows first..last
    void insertGridRow(int at, const QStringList& cells);  // cells from column 0
    void removeGridRow(int at);
    // Stable sort of grid rows [first, last] by the key columns with a flex
    // sort code.
    void sortRows(int first, int last, int keyFirst, int keyLast, int code);

    // While quiet, cell changes emit nothing; leaving quiet repaints all.
    void setQuiet(bool quiet);
    bool quiet() const { return quiet_; }
    // Between these, the data cells that change are gathered and announced
    // by one dataChanged over the rectangle holding them when the batch
    // ends (a loop that writes several cells of a row).  Nested batches
    // announce at the outermost end.
    void beginCellBatch() { ++batch_; }
    void endCellBatch();
    // What the open batch has written so far, announced now.
    void announceCellBatch();
    // See FlexGrid::prefetchRow.
    void prefetchRow(int r) const;

    void setBaseFont(const QFont& f) { boldFont_ = f; boldFont_.setBold(true); }

    // --- QAbstractTableModel ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant cellRole(int r, int c, int role) const;
    void resizeRow(FlexRow& row) const;

    std::vector<FlexRow> rows_;
    std::vector<FlexColumn> columns_;
    int cols_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    bool quiet_ = false;
    int batch_ = 0;
    int batchTop_ = -1, batchBottom_ = -1, batchLeft_ = -1, batchRight_ = -1;  // model rows/columns
    QFont boldFont_;
};

// Qt alignment of a flex alignment code for a cell text (9 = general:
// numbers right, other texts left); always vertically centred.
Qt::Alignment flexAlignment(int code, const QString& text);
// A blue-green-red colour value as a colour, and back.
QColor bgrColor(int bgr);
int bgrValue(const QColor& c);

}  // namespace kv::ui
