#pragma once
// The grid operations the class window and the band editors use, in one
// place: row 0 is the fixed header row (and column 0 the fixed column where
// a grid has one), cells hold text, each row carries a row datum, and a row
// can be merged into one cell when all its cells hold the same text.
#include <QColor>
#include <QString>
#include <QTableWidget>

namespace kv::classes {

using Grid = QTableWidget;

namespace grid {

// A grid with `fixedCols` fixed columns (0 or 1) and the fixed row 0.
Grid* create(QWidget* parent, const QString& name, int fixedCols);
int rows(const Grid* g);
void setRows(Grid* g, int n);
int cols(const Grid* g);
void setCols(Grid* g, int n);
QString text(const Grid* g, int row, int col);
void setText(Grid* g, int row, int col, const QString& text);
long rowData(const Grid* g, int row);
void setRowData(Grid* g, int row, long data);
// Merging of the row's equal cells (a title across the row).
void setMergeRow(Grid* g, int row, bool merge);
bool mergeRow(const Grid* g, int row);
void setRowColours(Grid* g, int row, const QColor& back, const QColor& fore, Qt::Alignment align);
QColor cellBackColour(const Grid* g, int row, int col);
QColor cellForeColour(const Grid* g, int row, int col);
void setColWidth(Grid* g, int col, int twips);
int colWidth(const Grid* g, int col);  // twips
void setColAlignment(Grid* g, int col, Qt::Alignment align);
Qt::Alignment colAlignment(const Grid* g, int col);
int row(const Grid* g);
int col(const Grid* g);
void setRow(Grid* g, int row);
void setCol(Grid* g, int col);
void setTopRow(Grid* g, int row);
// Empties every cell (keeps rows, widths and alignments).
void clear(Grid* g);
// The cell's rectangle in the grid's parent, in pixels.
QRect cellRect(const Grid* g, int row, int col);
// An OLE colour (0x00BBGGRR) as a colour.
QColor ole(unsigned long bgr);

}  // namespace grid
}  // namespace kv::classes
