/*
 * Converts procedure arguments and host values into the forms the columns store, and reports every
 * rejected value by throwing an ORA-style Error through raiseOra. convert picks toNumber,
 * toDateText or toText according to the column Kind. toNumber reduces integral values to integers
 * and keeps fractional ones exact where it can. toText and toDateText turn empty or blank text
 * into NULL. shown renders a value for messages.
 */
#include "value_conv.h"

#include <cmath>

namespace kv::hostschema {

// This always throws, which is why the switch cases that call it need no break or return after the
// call.
void raiseOra(const QString& text) { throw Error(text, err::Database, QStringLiteral("kv_hostschema")); }

namespace {

// A currency with no fractional part becomes a plain integer, and any other currency stays an
// exact Currency, so an integral amount compares and stores like an integer.
Variant normalisedCurrency(Currency c) {
    if (c.raw() % Currency::Scale == 0) return Variant(static_cast<long long>(c.raw() / Currency::Scale));
    return Variant(c);
}

}  // namespace

Variant toNumber(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return Variant::null();
    case VarType::Bool:
        return Variant(v.asBool() ? 1 : 0);
    case VarType::Int:
        return v;
    case VarType::Double: {
        const double d = v.asDouble();
        if (!std::isfinite(d)) raiseOra(QStringLiteral("ORA-01426: 数字溢出"));
        // Integral doubles below 9e15 in magnitude are within a double's exact-integer range, so
        // the cast loses nothing. For example, 3.0 becomes 3, while 3.5 and 1e16 stay doubles.
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return Variant(static_cast<long long>(d));
        return v;
    }
    case VarType::Currency:
        return normalisedCurrency(v.asCurrency());
    case VarType::Text: {
        const QString t = v.asText().trimmed();
        if (t.isEmpty()) return Variant::null();
        if (auto c = Currency::parse(t)) return normalisedCurrency(*c);
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok && std::isfinite(d)) return toNumber(Variant(d));
        raiseOra(QStringLiteral("ORA-01722: 无效数字 (%1)").arg(v.asText()));
    }
    case VarType::Date:
        raiseOra(QStringLiteral("ORA-00932: 数据类型不一致: 应为 NUMBER, 但却获得 DATE"));
    case VarType::Array:
        break;
    }
    raiseOra(QStringLiteral("ORA-00932: 数据类型不一致"));
}

Variant toText(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return Variant::null();
    case VarType::Text:
        // An empty string counts as NULL, the same as a missing value.
        return v.asText().isEmpty() ? Variant::null() : v;
    case VarType::Date:
        return Variant(dateText(v.asDate()));
    case VarType::Currency:
        return Variant(v.asCurrency().toShortString());
    case VarType::Array:
        raiseOra(QStringLiteral("ORA-00932: 数据类型不一致"));
    default:
        // Bool, Int and Double fall here and take Variant's own text form.
        return Variant(v.toText());
    }
}

QString dateText(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

Variant toDateText(const Variant& v, const QDateTime& now) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return Variant::null();
    case VarType::Date:
        return Variant(dateText(v.asDate()));
    case VarType::Text: {
        const QString t = v.asText().trimmed();
        if (t.isEmpty()) return Variant::null();
        // The keyword is matched without regard to case and answers with the caller's clock rather
        // than a parsed date.
        if (t.compare(QLatin1String("sysdate"), Qt::CaseInsensitive) == 0) return Variant(dateText(now));
        // Formats are tried in order and the first valid parse wins. An eight-digit text with no
        // separators can match only the last format. A date-only text comes out with a midnight
        // time, because the output always uses the full format.
        for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:m:s", "yyyy-M-d H:m:s", "yyyy-MM-dd",
                              "yyyy-M-d", "yyyyMMdd"}) {
            const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
            if (d.isValid()) return Variant(dateText(d));
        }
        raiseOra(QStringLiteral("ORA-01861: 文字与格式字符串不匹配 (%1)").arg(t));
    }
    default:
        // This branch covers every non-text, non-date type, including Bool, Currency and Array,
        // although the message names NUMBER.
        raiseOra(QStringLiteral("ORA-00932: 数据类型不一致: 应为 DATE, 但却获得 NUMBER"));
    }
}

// Kind::Text leaves the switch and falls through to toText below.
Variant convert(Kind kind, const Variant& v, const QDateTime& now) {
    switch (kind) {
    case Kind::Number: return toNumber(v);
    case Kind::Date: return toDateText(v, now);
    case Kind::Text: break;
    }
    return toText(v);
}

QString shown(const Variant& v) {
    if (v.isNothing()) return QStringLiteral("NULL");
    if (v.isDate()) return dateText(v.asDate());
    if (v.type() == VarType::Currency) return v.asCurrency().toShortString();
    return v.toText();
}

}  // namespace kv::hostschema
