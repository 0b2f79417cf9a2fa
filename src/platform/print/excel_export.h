#pragma once
// The workbook of an output: one worksheet holding the title row, the text
// rows, each table's heading row and data, in the document's order; hidden
// columns are already left out of the document, widths follow the shown
// ones.  A cell whose text is a plain decimal number (isPlainDecimal) is
// written as a number shown with its decimals ("12.50" as 12.5 shown
// "0.00"); every other cell as text.
#include <QString>

#include "document.h"

namespace kv::print {

// Writes the workbook, under `path` only once it is whole (see
// writeWholeFile); false with the reason in `error` when it fails, nothing
// left behind.
bool writeWorkbook(const PrintDocument& doc, const QString& path, QString* error = nullptr);

}  // namespace kv::print
