#pragma once
// Next numbers of the host's numbering items: patient IDs (item 1) and the
// eight-character document numbers of the other items.
#include <QDateTime>
#include <QString>

#include "platform/core/variant.h"

namespace kv {

// On a host of version 10 the host maker's database object numbers; on older
// hosts GetNewNoLocal does.
Variant GetNewNo(int item, long number = 0);
// Numbers over 号码控制表: item 1 a whole number, other items an
// eight-character text; Null when the item has no row, when the error centre
// gives up, or when the number would leave the allowed range.
Variant GetNewNoLocal(int item);

// The year character of a server date: the digit y for y = year − 1990 < 10,
// "A"–"Z" for 2000–2025, then "a"–"z" for 2026–2051 (so numbers keep their
// order).  An empty text when the year lies outside 2000–2051.
QString YearChar(const QDateTime& serverDate);

}  // namespace kv
