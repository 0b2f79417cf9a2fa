#pragma once
// Variant: the VARIANT that crosses every interface of the component
// (field values, arguments of the host's members, parameter values).
//
// Dates are wall-clock date-times without a time zone: QDateTime in
// Qt::UTC, so no daylight-saving gap or shift ever changes a stored value.
// Use kv::makeDate()/kv::makeDateTime() to build them.
#include "currency.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

namespace kv {

enum class VarType { Empty, Null, Bool, Int, Double, Currency, Text, Date, Array };

QDateTime makeDateTime(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0);
QDateTime makeDate(const QDate& d);
// A QDateTime of any time zone setting as a wall-clock value in Qt::UTC.
QDateTime asWallClock(const QDateTime& dt);

class Variant {
public:
    struct NullTag { bool operator==(const NullTag&) const = default; };
    using Array = std::vector<Variant>;

    Variant() = default;  // Empty
    static Variant null() { Variant v; v.v_ = NullTag{}; return v; }
    Variant(bool b) : v_(b) {}
    Variant(int i) : v_(std::int64_t(i)) {}
    Variant(long i) : v_(std::int64_t(i)) {}
    Variant(long long i) : v_(std::int64_t(i)) {}
    Variant(double d) : v_(d) {}
    Variant(Currency c) : v_(c) {}
    Variant(const QString& s) : v_(s) {}
    Variant(QString&& s) : v_(std::move(s)) {}
    Variant(const char* s) : v_(QString::fromUtf8(s)) {}
    Variant(const QDateTime& d) : v_(asWallClock(d)) {}
    Variant(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    // A date-time already in wall-clock form (valid, Qt::UTC), taken as it is.
    static Variant wallClock(QDateTime&& d) { Variant v; v.v_ = std::move(d); return v; }
    // The wall-clock date-time `msecs` milliseconds after the epoch, made
    // where the value lives (what the packed columns of a recordset hand out).
    static Variant wallClockMSecs(std::int64_t msecs);

    // The alternatives are declared in VarType order.
    VarType type() const { return static_cast<VarType>(v_.index()); }
    bool isEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    bool isNull() const { return std::holds_alternative<NullTag>(v_); }
    // Null or Empty: "no value" as VB's IsNull(x) Or IsEmpty(x).
    bool isNothing() const { return isEmpty() || isNull(); }
    bool isNumeric() const;  // Int, Double, Currency, Bool
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isDate() const { return std::holds_alternative<QDateTime>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(v_); }

    // Conversions as VB does them.  Each throws kv::Error (type mismatch)
    // where VB raises one (Null to number or text, a non-numeric text to a
    // number).  Empty converts to 0 / "" / false.
    QString toText() const;               // CStr
    double toDouble() const;              // CDbl
    std::int64_t toLong() const;          // CLng: halves to even
    Currency toCurrency() const;          // CCur
    bool toBool() const;                  // CBool
    QDateTime toDate() const;             // CDate
    const Array& toArray() const;

    // Raw access for code that switches on type().
    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    Currency asCurrency() const { return std::get<Currency>(v_); }
    const QString& asText() const { return std::get<QString>(v_); }
    const QDateTime& asDate() const { return std::get<QDateTime>(v_); }

    // Same type and same value (Null equals Null).  Not VB's "=".
    bool operator==(const Variant& o) const;

    // Short text for test failure messages: Null, Empty, 'text', 12, #date#.
    QString debugText() const;

private:
    std::variant<std::monostate, NullTag, bool, std::int64_t, double, Currency,
                 QString, QDateTime, std::shared_ptr<Array>> v_;
};

}  // namespace kv
