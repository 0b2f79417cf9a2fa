#pragma once
// The order of the settlement list after a header click.  A sort text names
// fields separated by ",", the last one optionally followed by " DESC"
// ("科室,发生费用 DESC").  A field whose texts are all decimal numbers (the
// amount columns, texts such as "100.00" and "-15.00") is ordered by value,
// an empty cell as the smallest and the overflow mask ("##########") as
// larger than every amount shown; any other field by its text, empty values
// first.  Rows of equal keys keep their order.
#include <QString>

#include "platform/core/recordset.h"

namespace kv::settlements {

// A new recordset with the same fields and the rows of `rs` (as its filter
// and sort show them) in the order of `sortText`.  Raises kv::Error for an
// unknown field.
RecordsetPtr SortedRecords(const RecordsetPtr& rs, const QString& sortText);

// True when the text is a decimal number as the amount columns show them.
bool IsDecimalText(const QString& text);

}  // namespace kv::settlements
