#pragma once
// The flex grid operations the class window and the band editors use, in
// one place: cells by row and column (out-of-range cells are passed over),
// row data, merged title rows and row colours (blue-green-red values).
#include <QRect>
#include <QString>

#include "platform/ui/flexgrid.h"

namespace kv::classes {

using Grid = ui::FlexGrid;

namespace grid {

// A grid with `fixedRows` fixed rows and `fixedCols` fixed columns (0 or 1).
Grid* create(QWidget* parent, const QString& name, int fixedRows, int fixedCols);
int rows(const Grid* g);
void setRows(Grid* g, int n);
int cols(const Grid* g);
void setCols(Grid* g, int n);
QString text(const Grid* g, int row, int col);
void setText(Grid* g, int row, int col, const QString& text);
long rowData(const Grid* g, int row);
void setRowData(Grid* g, int row, long data);
void setMergeRow(Grid* g, int row, bool merge);
bool mergeRow(const Grid* g, int row);
// The whole row centred in the given colours; the current cell is kept.
void setRowColours(Grid* g, int row, int backBgr, int foreBgr);
int cellBackColour(Grid* g, int row, int col);
int cellForeColour(Grid* g, int row, int col);
// Flex alignment codes: 1 left, 4 centre, 7 right.
void setColAlignment(Grid* g, int col, int code);
int row(const Grid* g);
int col(const Grid* g);
void setCell(Grid* g, int row, int col);
void setTopRow(Grid* g, int row);
// The current cell's rectangle in the grid's parent, in pixels.
QRect cellRect(const Grid* g);

}  // namespace grid
}  // namespace kv::classes
