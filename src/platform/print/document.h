#pragma once
// What one output holds, taken from a print object or a report: a title and
// blocks in order (rows of texts side by side, and tables).  The page layout
// (print, preview, page images) and the workbook writer read this one shape.
#include <QString>
#include <QStringList>
#include <vector>

#include "print_objects.h"

namespace kv::print {

struct PrintColumn {
    QString heading;
    int widthTwips = 0;
    int align = 9;         // flex code of the data cells (9 general: numbers right)
    int headingAlign = 4;  // flex code of the heading
};

struct PrintTable {
    std::vector<PrintColumn> columns;           // the visible columns only
    std::vector<std::vector<QString>> rows;     // one text per column
    // Rows whose equal neighbouring cells stand as one (a title across the
    // row): per cell the columns it covers, 0 for a cell covered from its
    // left.  Indexed like rows; a missing or empty entry: no merged cells.
    std::vector<std::vector<int>> spans;
    int totalRows = 0;                          // the last rows are total lines (bold)
    bool showHeading = true;
};

struct PrintBlock {
    enum Kind { TextRow, Table };
    Kind kind = TextRow;
    QStringList cells;  // TextRow: texts side by side
    PrintTable table;   // Table
};

struct PrintDocument {
    kvPrintTitle title;
    std::vector<PrintBlock> blocks;

    void addTextRow(const QStringList& cells);
    void addTable(PrintTable table);
    int tableCount() const;
};

// The grid as shown: visible columns at their widths with their headings
// (the first fixed row) and alignments, rows in the grid's current order
// (hidden rows left out).
PrintTable tableOf(const ui::FlexGrid& grid);
// The list view as shown: its visible columns in display order, its rows.
PrintTable tableOf(const QTreeView& list);

PrintDocument documentOf(const kvPrint1Grd& obj);
PrintDocument documentOf(const kvPrintGrds& obj);
PrintDocument documentOf(const kvPrintLvw& obj);

// True for a text that is a plain decimal number: an optional "-", digits
// without a leading zero (a lone 0 allowed), and optionally "." and digits:
// "12.50", "-3.00", "0.5", "7"; not "0001234", "1e5", "+3", "12.".
// `decimals` receives the number of digits after the point, `value` the
// number (correctly rounded: at most 15 digits are taken as a number).
bool isPlainDecimal(const QString& text, int* decimals = nullptr, double* value = nullptr);

}  // namespace kv::print
