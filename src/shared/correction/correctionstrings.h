#pragma once
// The joined strings of the correction dialogs: items joined by "||", each
// item a fixed number of fields joined by "|" (收费结算串 and 结帐结算串:
// method, amount, number; 保险结算串: method, amount).  A host text placed
// in a field carries the separators in their full-width form (the one rule
// of FullWidthSeparators), so a string is read back item by item by its
// field count: an empty field ("现金|18.5|" + "||" + "支票|5|ZP01") never
// moves a field into the next item.
//
// A settlement method's name is a key: the host procedure finds the method
// by it.  A name is compared as stored, never through its safe form, and a
// name holding "|" is never sent (separatorRefusal): its safe form would
// store the line under a method that does not exist.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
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

// Whether item `i` of a loaded string names the method `name`: by the name
// as stored (`stored`, one per item, kept beside the string when it was
// read) when it is known, else by the item's first field.
bool itemNames(const QStringList& item, int i, const QStringList& stored, const QString& name);
// The method item `i` names, as itemNames reads it: the name as stored when
// it is known, else the item's first field.
QString itemName(const QStringList& item, int i, const QStringList& stored);
// The refusal of a write-back that would send a method whose name holds the
// strings' separator: "结算方式[<name>]的名称含有“|”，不能校正，请先修改结算方式名称。"
// for the first such name; none when no name holds it.
std::optional<QString> separatorRefusal(const QStringList& methods);

}  // namespace kv::correction
