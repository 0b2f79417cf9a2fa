#pragma once
// FlexGrid: the flex grid control of the windows, a QTableView over a model
// of its cells (virtualised: a bound list of 20,000 rows stays quick).
//
// Coordinates are the grid's own: row 0 is the fixed heading row when
// FixedRows is 1, column 0 the fixed column when FixedCols is 1; data rows
// start at FixedRows and data columns at FixedCols.  The first fixed row is
// drawn as the column header (it stays put while the rows scroll), the first
// fixed column as the row header.  Every measure is in twips (15 per pixel
// at 96 dpi); colours are blue-green-red integers (15191994 = red 186,
// green 207, blue 231); alignments are the flex codes (1 left, 4 centre,
// 7 right, 9 general: numbers right, texts left; always vertically centred).
// The grid never edits a cell by itself.  A new grid has the control's
// initial shape: 2 rows and 2 columns, one of each fixed; set FixedCols to 0
// before binding when the data starts in column 0.
//
//   auto* g = new kv::ui::FlexGrid(parent);
//   g->setObjectName("msh记录_S");
//   g->setRecordset(rs);                 // headings = column names, rows in rs's order
//   g->setColWidth(0, 0);                // hides column 0
//   g->setColAlignment(2, kv::ui::flexAlignRightCenter);
//   g->setRow(3); g->setCol(0); g->setColSel(g->Cols() - 1);  // select row 3
//   g->setFillStyle(kv::ui::flexFillRepeat);
//   g->setCellBackColor(15191994);       // the whole selection
//   QString s = g->TextMatrix(3, 1);
//   connect(g, &kv::ui::FlexGrid::KeyPress, [](int& key) { if (key == 'x') key = 0; });
//
// Events (signals, connected directly; the reference arguments may be
// changed by the handler): EnterCell, LeaveCell, RowColChange, SelChange,
// Click, DblClick, KeyPress(int& keyAscii: 0 drops the key),
// KeyDown/KeyUp(int& keyCode, int shift: 0 drops the key), MouseDown/MouseUp
// (button 1 left 2 right 4 middle, shift 1 Shift 2 Ctrl 4 Alt, x and y in
// twips within the grid), Scroll.  MouseRow/MouseCol name the cell under the
// mouse at the last mouse event (row 0 on the heading).  DblClick is raised
// over a data cell only: a double-click on a heading (the fixed rows and
// columns) or on the space past the cells names no row and raises nothing.
#include <QStringList>
#include <QTableView>

class QLabel;

#include "platform/core/recordset.h"

namespace kv::ui {

class FlexGridModel;

enum FlexAlignment : int {
    flexAlignLeftTop = 0, flexAlignLeftCenter = 1, flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3, flexAlignCenterCenter = 4, flexAlignCenterBottom = 5,
    flexAlignRightTop = 6, flexAlignRightCenter = 7, flexAlignRightBottom = 8,
    flexAlignGeneral = 9,
};
enum FlexFillStyle : int { flexFillSingle = 0, flexFillRepeat = 1 };
enum FlexSelectionMode : int { flexSelectionFree = 0, flexSelectionByRow = 1, flexSelectionByColumn = 2 };
enum FlexSort : int {
    flexSortNone = 0, flexSortGenericAscending = 1, flexSortGenericDescending = 2,
    flexSortNumericAscending = 3, flexSortNumericDescending = 4,
    flexSortStringNoCaseAscending = 5, flexSortStringNoCaseDescending = 6,
    flexSortStringAscending = 7, flexSortStringDescending = 8,
};

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // --- shape ---
    int Rows() const;
    void setRows(int n);
    int Cols() const;
    void setCols(int n);
    int FixedRows() const;
    void setFixedRows(int n);
    int FixedCols() const;
    void setFixedCols(int n);

    // --- cells (row and column out of range raise kv::Error 381) ---
    const QString& TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // While one lives, the grid's cell writes are announced to the view
    // together when it ends, as one change over the cells written (a loop
    // writing several cells of each row).  A loop that lets events run
    // while one lives calls announceCells first, so that the operator sees
    // the same grid.
    class CellBatch {
    public:
        explicit CellBatch(FlexGrid& grid);
        ~CellBatch();
        CellBatch(const CellBatch&) = delete;
        CellBatch& operator=(const CellBatch&) = delete;

    private:
        FlexGridModel* model_;
    };
    // The writes of the living batch announced now; the batch goes on.
    void announceCells();
    // A hint for a loop over the rows: the row's cells and their texts are
    // brought towards the processor while the loop works on the row before.
    // Nothing changes; a row out of range is ignored.
    void prefetchRow(int row) const;
    // The current cell's text; setting it fills the selection under flexFillRepeat.
    QString Text() const;
    void setText(const QString& text);
    long RowData(int row) const;
    void setRowData(int row, long value);
    // A merged row shows each run of equal neighbouring cells as one cell
    // (a title across the row); the fixed heading row is never merged.
    bool MergeRow(int row) const;
    void setMergeRow(int row, bool merge);
    long ColData(int col) const;
    void setColData(int col, long value);

    // --- sizes (twips) ---
    int ColWidth(int col) const;  // 0 when hidden
    void setColWidth(int col, int twips);  // 0 hides the column
    int RowHeight(int row) const;
    void setRowHeight(int row, int twips);  // twips, unlike QTableView's pixels
    int ColPos(int col) const;  // left edge of the column within the grid
    int RowPos(int row) const;  // top edge of the row within the grid

    // --- alignment ---
    int ColAlignment(int col) const;
    void setColAlignment(int col, int code);
    int FixedAlignment(int col) const;  // of the fixed rows of the column
    void setFixedAlignment(int col, int code);
    int CellAlignment() const;
    void setCellAlignment(int code);

    // --- format of the current cell (or the selection under flexFillRepeat) ---
    int CellBackColor() const;  // 0 when not set
    void setCellBackColor(int bgr);
    int CellForeColor() const;
    void setCellForeColor(int bgr);
    bool CellFontBold() const;
    void setCellFontBold(bool bold);
    // The background of every cell of one row, as one change: the current
    // cell and the selection stay where they are.
    void setRowBackColor(int row, int bgr);
    int FillStyle() const { return fillStyle_; }
    void setFillStyle(int style) { fillStyle_ = style; }

    // --- current cell and selection ---
    int Row() const { return row_; }
    void setRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    int RowSel() const { return rowSel_; }
    void setRowSel(int row);
    int ColSel() const { return colSel_; }
    void setColSel(int col);
    int SelectionMode() const { return selectionMode_; }
    void setSelectionMode(int mode);

    // --- scrolling and position of the current cell (twips) ---
    int TopRow() const;
    void setTopRow(int row);
    int LeftCol() const;
    void setLeftCol(int col);
    bool RowIsVisible(int row) const;
    bool ColIsVisible(int col) const;
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;
    int CellHeight() const;
    int MouseRow() const { return mouseRow_; }
    int MouseCol() const { return mouseCol_; }

    // --- drawing ---
    bool Redraw() const { return redraw_; }
    void setRedraw(bool on);
    // Mouse pointer over the cells: 0 the default, 11 the hourglass; other
    // values are kept and show the default.
    int MousePointer() const { return mousePointer_; }
    void setMousePointer(int pointer);

    // --- content ---
    // Binds a recordset: headings (row 0 when FixedRows is 1) are its column
    // names, the data rows its rows in its current filter and sort order,
    // from column FixedCols on.  The recordset's position is kept.
    void setRecordset(const RecordsetPtr& rs);
    // Clears every text and format; Rows and Cols stay.
    void Clear();
    // Empties the texts of rows first to last (formats and row data stay),
    // as setTextMatrix(r, c, "") on each cell that holds text would.
    void clearRowTexts(int first, int last);
    // A row from a tab-separated text, at `index` (-1 = at the end).
    void AddItem(const QString& tabbedText, int index = -1);
    void RemoveItem(int index);
    // Sorts the rows Row..RowSel by the columns Col..ColSel (flex sort code).
    void setSort(int code);

    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

signals:
    void EnterCell();
    void LeaveCell();
    void RowColChange();
    void SelChange();
    void Click();
    void DblClick();
    void KeyPress(int& keyAscii);
    void KeyDown(int& keyCode, int shift);
    void KeyUp(int& keyCode, int shift);
    void MouseDown(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void Scroll();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    // The cell where the fixed row meets the fixed column: the view's
    // headers leave it empty, so its text is shown by a label over it.
    void updateCorner();
    QLabel* corner_ = nullptr;

    void checkCell(int row, int col) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    void moveCurrent(int row, int col, bool collapse);
    void syncView();
    void applySelection();
    // Brings a row into sight in the shown column nearest the current one.
    void scrollToRow(int modelRow);
    void trackMouse(const QPoint& gridPos);
    int toTwipsX(int px) const;
    int toTwipsY(int px) const;
    int fromTwipsX(int tw) const;
    int fromTwipsY(int tw) const;
    int colPixelLeft(int col) const;
    int colPixelWidth(int col) const;
    int rowPixelTop(int row) const;
    int rowPixelHeight(int row) const;
    // Cells the cell setters change: the current cell, or the selection.
    template <typename F> void forTargetCells(F&& f);
    void applyFixedColWidth();
    // Spans of a merged row after its cells changed; every merged row after
    // rows were added or removed.
    void applyMerge(int row);
    void applyMerges();

    FlexGridModel* model_;
    int row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
    int mouseRow_ = 0, mouseCol_ = 0;
    int fillStyle_ = flexFillSingle;
    int selectionMode_ = flexSelectionFree;
    bool redraw_ = true;
    int mousePointer_ = 0;
    bool syncing_ = false;
    int fixedColPixels_ = 20;
    bool fixedColHidden_ = false;
    bool anyMerged_ = false;
};

}  // namespace kv::ui
