#pragma once
// Conversions of procedure arguments and host values to what the columns
// store: numbers as integers (or exact Currency), texts with '' as NULL,
// dates as "yyyy-MM-dd HH:mm:ss" text.
#include "platform/core/error.h"
#include "platform/core/variant.h"

#include <QDateTime>
#include <QString>

namespace kv::hostschema {

// Column kinds of the host schema.
enum class Kind : char { Number = 'N', Text = 'T', Date = 'D' };

[[noreturn]] void raiseOra(const QString& text);

Variant toNumber(const Variant& v);
Variant toText(const Variant& v);
// `now` answers a "sysdate" text.
Variant toDateText(const Variant& v, const QDateTime& now);
Variant convert(Kind kind, const Variant& v, const QDateTime& now);

QString dateText(const QDateTime& d);  // "yyyy-MM-dd HH:mm:ss"

// The text of a number argument for messages.
QString shown(const Variant& v);

}  // namespace kv::hostschema
