/*
 * Thin free functions over ui::FlexGrid. Most of them check row and column bounds first:
 * out-of-range reads give an empty string, 0 or false, and out-of-range writes do nothing. The
 * colour functions work by moving the grid's current cell, reading or filling, and then putting
 * the cell back, so callers keep their place.
 */
#include "grid.h"

namespace kv::classes::grid {

Grid* create(QWidget* parent, const QString& name, int fixedRows, int fixedCols) {
    auto* g = new Grid(parent);
    g->setObjectName(name);
    g->setFixedRows(fixedRows);
    g->setFixedCols(fixedCols);
    return g;
}

int rows(const Grid* g) {
    return g->Rows();
}

void setRows(Grid* g, int n) {
    // A negative count is clamped to 0. setCols passes its count through unchanged.
    g->setRows(n < 0 ? 0 : n);
}

int cols(const Grid* g) {
    return g->Cols();
}

void setCols(Grid* g, int n) {
    g->setCols(n);
}

QString text(const Grid* g, int row, int col) {
    if (row < 0 || row >= g->Rows() || col < 0 || col >= g->Cols()) return QString();
    return g->TextMatrix(row, col);
}

void setText(Grid* g, int row, int col, const QString& text) {
    if (row < 0 || row >= g->Rows() || col < 0 || col >= g->Cols()) return;
    g->setTextMatrix(row, col, text);
}

long rowData(const Grid* g, int row) {
    return row >= 0 && row < g->Rows() ? g->RowData(row) : 0;
}

void setRowData(Grid* g, int row, long data) {
    if (row >= 0 && row < g->Rows()) g->setRowData(row, data);
}

void setMergeRow(Grid* g, int row, bool merge) {
    if (row >= 0 && row < g->Rows()) g->setMergeRow(row, merge);
}

bool mergeRow(const Grid* g, int row) {
    // An out-of-range row gives false, and the && stops before MergeRow is called.
    return row >= 0 && row < g->Rows() && g->MergeRow(row);
}

void setRowColours(Grid* g, int row, int backBgr, int foreBgr) {
    if (row < 0 || row >= g->Rows() || g->Cols() == 0) return;
    // The current cell and selection are saved here, because the fill below has to move them to
    // the target row; they are restored afterwards.
    const int r = g->Row(), c = g->Col(), rs = g->RowSel(), cs = g->ColSel();
    const bool redraw = g->Redraw();
    // Redraw is off while the cell moves and colours change. It is then set back to its earlier
    // value rather than forced on.
    g->setRedraw(false);
    g->setRow(row);
    g->setCol(0);
    g->setRowSel(row);
    g->setColSel(g->Cols() - 1);
    // With the selection spanning columns 0 to Cols()-1 of the row, repeat fill applies the
    // alignment and both colours to every cell of it. Single fill is set back afterwards.
    g->setFillStyle(ui::flexFillRepeat);
    g->setCellAlignment(ui::flexAlignCenterCenter);
    g->setCellBackColor(backBgr);
    g->setCellForeColor(foreBgr);
    g->setFillStyle(ui::flexFillSingle);
    g->setRow(r);
    g->setCol(c);
    g->setRowSel(rs);
    g->setColSel(cs);
    g->setRedraw(redraw);
}

int cellBackColour(Grid* g, int row, int col) {
    // There is no bounds check here: row and col go straight to setRow/setCol. Only the current
    // row and column are restored, not the selection.
    const int r = g->Row(), c = g->Col();
    g->setRow(row);
    g->setCol(col);
    const int v = g->CellBackColor();
    g->setRow(r);
    g->setCol(c);
    return v;
}

int cellForeColour(Grid* g, int row, int col) {
    const int r = g->Row(), c = g->Col();
    g->setRow(row);
    g->setCol(col);
    const int v = g->CellForeColor();
    g->setRow(r);
    g->setCol(c);
    return v;
}

void setColAlignment(Grid* g, int col, int code) {
    if (col >= 0 && col < g->Cols()) g->setColAlignment(col, code);
}

int row(const Grid* g) {
    return g->Row();
}

int col(const Grid* g) {
    return g->Col();
}

void setCell(Grid* g, int row, int col) {
    // Both indices are checked before either is set, so an invalid pair leaves the current cell as
    // it was.
    if (row < 0 || row >= g->Rows() || col < 0 || col >= g->Cols()) return;
    g->setRow(row);
    g->setCol(col);
}

void setTopRow(Grid* g, int row) {
    if (row >= 0 && row < g->Rows()) g->setTopRow(row);
}

QRect cellRect(const Grid* g) {
    // Cell positions are in twips. Dividing by twips per pixel and adding the grid's own position
    // gives pixels in the parent. Example: CellLeft 1500 at 15 twips per pixel lies 100 pixels
    // right of the grid's x.
    const double tx = g->twipsPerPixelX(), ty = g->twipsPerPixelY();
    return QRect(g->x() + qRound(g->CellLeft() / tx), g->y() + qRound(g->CellTop() / ty),
                 qRound(g->CellWidth() / tx), qRound(g->CellHeight() / ty));
}

}  // namespace kv::classes::grid
