#pragma once
// Reads back the cells of a workbook's first worksheet (tests only): the
// file is unzipped with zlib and its XML read with Qt.
#include <QMap>
#include <QString>

namespace kv::test {

struct XlsxCell {
    QString text;      // the value as written (a number's decimal text)
    bool number = false;
    QString format;    // the number format's code ("" = General)
};

// "A1" -> cell; empty when the file cannot be read.
QMap<QString, XlsxCell> readFirstSheet(const QString& path);
// The column widths set on the sheet, by column index (0-based).
QMap<int, double> readColumnWidths(const QString& path);

}  // namespace kv::test
