/*
 * Implements the VB-style conversions of Variant and the wall-clock date helpers. Each conversion
 * switches on type(), reads the stored alternative through the as* accessors, and throws kv::Error
 * through invalidNull for Null or through mismatch for an impossible conversion. Numbers print
 * through doubleText and dates through dateText. Text reaches numbers through the local
 * parseNumber and reaches dates through parseDateText, which tries vb::parseDate first. Stored
 * dates are Qt::UTC date-times whose fields are the wall-clock reading, the form that makeDate,
 * makeDateTime and asWallClock produce.
 */
#include "variant.h"

#include "error.h"
#include "vb.h"

#include <QList>
#include <cmath>

namespace kv {

QDateTime makeDateTime(int y, int m, int d, int hh, int mi, int ss) {
    return QDateTime(QDate(y, m, d), QTime(hh, mi, ss), Qt::UTC);
}

QDateTime makeDate(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

QDateTime asWallClock(const QDateTime& dt) {
    // The date and time fields are kept and only relabelled as UTC, not converted, so a local
    // reading of 08:00 stays 08:00; invalid or already-UTC values come back unchanged.
    if (!dt.isValid() || dt.timeSpec() == Qt::UTC) return dt;
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

namespace {

[[noreturn]] void mismatch() { throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch); }
[[noreturn]] void invalidNull() { throw Error(QStringLiteral("无效使用 Null"), 94); }

// VB prints doubles with up to 15 significant digits, no trailing zeros.
QString doubleText(double d) {
    // Zero and negative zero both compare equal to 0 here and print as "0".
    if (d == 0) return QStringLiteral("0");
    QString s = QString::number(d, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        // 1e+20 -> 1E+20, 1e-07 -> 1E-07 as VB writes them.
        QString mant = s.left(e), exp = s.mid(e + 1);
        QChar sign = exp[0];
        exp = exp.mid(1);
        while (exp.size() > 2 && exp.startsWith(u'0')) exp.remove(0, 1);
        if (exp.size() < 2) exp.prepend(u'0');
        s = mant + u'E' + sign + exp;
    }
    return s;
}

std::optional<double> parseNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.remove(u',');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// A date as text: "yyyy-MM-dd", "HH:mm:ss" for a time of day alone (the
// zero date), else "yyyy-MM-dd HH:mm:ss".  Written digit by digit for the
// years 1 to 9999 (what QDateTime::toString writes for them); other dates
// go through toString.
QString dateText(const QDateTime& d) {
    const QDate date = d.date();
    const QTime time = d.time();
    const bool midnight = time == QTime(0, 0);
    // Only a time other than midnight on the zero date prints as a bare time; midnight on that
    // date prints as the date.
    const bool timeOnly = !midnight && date == QDate(1899, 12, 30);
    const int year = date.year();
    if (!d.isValid() || year < 1 || year > 9999) {
        if (midnight) return d.toString(QStringLiteral("yyyy-MM-dd"));
        if (timeOnly) return d.toString(QStringLiteral("HH:mm:ss"));
        return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Nineteen units hold exactly "yyyy-MM-dd HH:mm:ss".
    char16_t buf[19];
    char16_t* p = buf;
    auto two = [&p](int v) {
        *p++ = char16_t(u'0' + v / 10);
        *p++ = char16_t(u'0' + v % 10);
    };
    if (!timeOnly) {
        // The year is written as two pairs, so year 987 becomes "0987".
        two(year / 100);
        two(year % 100);
        *p++ = u'-';
        two(date.month());
        *p++ = u'-';
        two(date.day());
        if (midnight) return QString(reinterpret_cast<const QChar*>(buf), p - buf);
        *p++ = u' ';
    }
    two(time.hour());
    *p++ = u':';
    two(time.minute());
    *p++ = u':';
    two(time.second());
    return QString(reinterpret_cast<const QChar*>(buf), p - buf);
}

// One rule for date texts across the system (vb::parseDate), plus the
// ISO form with a "T" that XML replies carry.
std::optional<QDateTime> parseDateText(const QString& text) {
    if (auto d = vb::parseDate(text)) return d;
    const QDateTime iso = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (iso.isValid()) return asWallClock(iso);
    return std::nullopt;
}

}  // namespace

Variant Variant::wallClockMSecs(std::int64_t msecs) {
    // A copy of a Qt::UTC date-time given its time: no time-zone setting
    // and no temporary to move and drop.
    static const QDateTime utc = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    Variant v;
    // emplace returns the new QDateTime, whose instant is then set in place; because it is UTC,
    // its fields read as the wall clock at msecs after the epoch.
    v.v_.emplace<QDateTime>(utc).setMSecsSinceEpoch(msecs);
    return v;
}

bool Variant::isNumeric() const {
    switch (type()) {
    case VarType::Bool: case VarType::Int: case VarType::Double: case VarType::Currency: return true;
    default: return false;
    }
}

QString Variant::toText() const {
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: invalidNull();
    case VarType::Bool: return asBool() ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Int: return QString::number(asInt());
    case VarType::Double: return doubleText(asDouble());
    case VarType::Currency: return asCurrency().toShortString();
    case VarType::Text: return asText();
    case VarType::Date: return dateText(asDate());
    case VarType::Array: mismatch();
    }
    // Reached only if type() lies outside the enumerators.
    mismatch();
}

double Variant::toDouble() const {
    switch (type()) {
    case VarType::Empty: return 0;
    case VarType::Null: invalidNull();
    // True converts to -1 and False to 0.
    case VarType::Bool: return asBool() ? -1 : 0;
    case VarType::Int: return double(asInt());
    case VarType::Double: return asDouble();
    case VarType::Currency: return asCurrency().toDouble();
    case VarType::Text: {
        const auto d = parseNumber(asText());
        if (!d) mismatch();
        return *d;
    }
    case VarType::Date: {
        // OLE automation date: days since 1899-12-30, time as the fraction.
        const QDateTime& dt = asDate();
        // Whole days from the base date plus the time of day as a fraction of a day: one day after
        // the base at 06:00 gives 1.25, and earlier dates give negative days.
        const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
        return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    case VarType::Array: mismatch();
    }
    mismatch();
}

std::int64_t Variant::toLong() const {
    switch (type()) {
    case VarType::Int: return asInt();
    // Currency is rounded to a whole number with roundedBankers, and its raw value is then divided
    // by Currency::Scale.
    case VarType::Currency: return asCurrency().roundedBankers(0).raw() / Currency::Scale;
    default: {
        const double d = toDouble();
        // Magnitudes above 9.2e18 are refused before the cast, which keeps the rounded value
        // inside the int64 range.
        if (std::fabs(d) > 9.2e18) throw Error(QStringLiteral("溢出"), err::Overflow);
        return std::int64_t(std::nearbyint(d));  // default rounding mode: halves to even
    }
    }
}

Currency Variant::toCurrency() const {
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: invalidNull();
    case VarType::Bool: return Currency::fromInt(asBool() ? -1 : 0);
    case VarType::Int: return Currency::fromInt(asInt());
    case VarType::Double: return Currency::fromDouble(asDouble());
    case VarType::Currency: return asCurrency();
    case VarType::Text: {
        // Commas are dropped before Currency::parse, so grouped text such as "1,234.56" converts;
        // a text that parse refuses is a type mismatch.
        QString t = asText();
        t.remove(u',');
        const auto c = Currency::parse(t);
        if (!c) mismatch();
        return *c;
    }
    default: return Currency::fromDouble(toDouble());
    }
}

bool Variant::toBool() const {
    switch (type()) {
    case VarType::Empty: return false;
    case VarType::Null: invalidNull();
    case VarType::Bool: return asBool();
    case VarType::Text: {
        const QString t = asText().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        return toDouble() != 0;
    }
    default: return toDouble() != 0;
    }
}

QDateTime Variant::toDate() const {
    switch (type()) {
    case VarType::Null: invalidNull();
    case VarType::Date: return asDate();
    case VarType::Text: {
        const auto d = parseDateText(asText());
        if (!d) mismatch();
        return *d;
    }
    // Empty becomes the zero date at midnight.
    case VarType::Empty: return makeDateTime(1899, 12, 30);
    default: {
        const double d = toDouble();
        // Days are floored and the remainder becomes milliseconds after midnight: 1.75 gives one
        // day after the base at 18:00, and -0.5 gives the day before the base at 12:00.
        const double days = std::floor(d);
        const qint64 ms = qint64(std::llround((d - days) * 86400000.0));
        return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    }
    }
}

const Variant::Array& Variant::toArray() const {
    if (!isArray()) mismatch();
    return *std::get<std::shared_ptr<Array>>(v_);
}

bool Variant::operator==(const Variant& o) const {
    if (type() != o.type()) return false;
    // Arrays compare element by element, not by the shared pointer; all other types use
    // std::variant equality, which also requires the same alternative.
    if (isArray()) return toArray() == o.toArray();
    return v_ == o.v_;
}

QString Variant::debugText() const {
    switch (type()) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Text: return u'\'' + asText() + u'\'';
    case VarType::Date: return u'#' + asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'#';
    case VarType::Array: {
        QStringList parts;
        // Elements print recursively, so nested arrays show as nested parentheses.
        for (const auto& v : toArray()) parts << v.debugText();
        return u'(' + parts.join(QStringLiteral(", ")) + u')';
    }
    default: return toText();
    }
}

}  // namespace kv
