#pragma once
// The joined strings of the correction dialogs: items joined by "||", each
// item a fixed number of fields joined by "|" (收费结算串 and 结帐结算串:
// method, amount, number; 保险结算串: method, amount).  A host text placed
// in a field carries the separators in their full-width form (the one rule
// of FullWidthSeparators), so a string is read back item by item by its
// field count: an empty field ("现金|18.5|" + "||" + "支票|5|ZP01") never
// moves a field into the next item.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace kv::correction {

// A host text made safe for a field: "|" (and any other separator listed,
// such as the "," of 保险信息串) in its full-width form.
QString fieldText(const QString& value, QStringView separators = u"|");
// One item: the fields, each made safe, joined by "|".
QString joinItem(const QStringList& fields);
// Items joined by "||".
QString joinItems(const QStringList& items);
// The items of a joined string whose items have `fields` fields each (a
// shorter last item is padded with empty fields); none for an empty text.
std::vector<QStringList> splitItems(const QString& text, int fields);

}  // namespace kv::correction
