// DATE values as Oracle has them.  A DATE is held as the text
// "yyyy-MM-dd HH:mm:ss" wherever it appears (a DATE column, SYSDATE,
// TO_DATE, the date functions), so it is recognised by its value:
// date ± n adds days (fractions included, to the second), date − date is
// the number of days with the fraction of the day, and TRUNC/ROUND,
// ADD_MONTHS, LAST_DAY and MONTHS_BETWEEN work on it.
#include "platform/hostdb/oracle_translator.h"
#include "platform/hostdb/oracle_format.h"
#include "platform/hostdb/oracle_values.h"

#include <cmath>

namespace kv::oracle {

namespace {

// The caller must ensure that bytes from through from + n - 1 exist.
bool digits(const unsigned char* s, int from, int n)
{
    for (int i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// TRUNC(date, fmt) without the time-of-day units.
QDateTime truncate(const QDateTime& dt, const QString& unit)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Each branch returns the start of the unit; day and longer units give midnight, HH and MI
    // keep the date and cut the smaller fields.
    if (unit == QLatin1String("DD") || unit == QLatin1String("DDD") || unit == QLatin1String("J"))
        return QDateTime(d, QTime(0, 0));
    if (unit == QLatin1String("MM") || unit == QLatin1String("MON") || unit == QLatin1String("MONTH")
        || unit == QLatin1String("RM"))
        return QDateTime(firstOfMonth(d), QTime(0, 0));
    if (unit == QLatin1String("YYYY") || unit == QLatin1String("YEAR") || unit == QLatin1String("SYYYY")
        || unit == QLatin1String("YYY") || unit == QLatin1String("YY") || unit == QLatin1String("Y")
        || unit == QLatin1String("SYEAR") || unit == QLatin1String("RRRR") || unit == QLatin1String("RR"))
        return QDateTime(QDate(d.year(), 1, 1), QTime(0, 0));
    // First month of the quarter: for August (8), (8 - 1) / 3 * 3 + 1 is 7, so 1 July.
    if (unit == QLatin1String("Q"))
        return QDateTime(QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0));
    if (unit == QLatin1String("HH") || unit == QLatin1String("HH12") || unit == QLatin1String("HH24"))
        return QDateTime(d, QTime(t.hour(), 0));
    if (unit == QLatin1String("MI")) return QDateTime(d, QTime(t.hour(), t.minute()));
    // dayOfWeek runs Monday 1 to Sunday 7; % 7 makes Sunday 0, so a Wednesday (3) goes back three
    // days to Sunday.
    if (unit == QLatin1String("D") || unit == QLatin1String("DY") || unit == QLatin1String("DAY"))
        return QDateTime(d.addDays(-(d.dayOfWeek() % 7)), QTime(0, 0));   // the week starts on Sunday
    // IW goes back to the Monday of the week.
    if (unit == QLatin1String("IW")) return QDateTime(d.addDays(1 - d.dayOfWeek()), QTime(0, 0));
    raise(QStringLiteral("ORA-01821: date format not recognized"));
}

void fnAddMonths(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        // A NULL in either argument gives NULL.
        if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
        const QDateTime dt = dateOf(a[0]);
        Decimal n;
        decimalOf(a[1], &n);
        const long long months = static_cast<long long>(roundDecimal(n, 0, true).mant);
        const QDate d = dt.date();
        // From the last day of a month the result is the last day of the target month (2024-02-29
        // plus 1 gives 2024-03-31); otherwise the day is clamped, so 2024-01-30 plus 1 gives
        // 2024-02-29.
        const bool lastDay = d.day() == d.daysInMonth();
        // Starting from the first of the month keeps addMonths from clamping the day itself before
        // the rule below decides it.
        QDate r = QDate(d.year(), d.month(), 1).addMonths(int(months));
        r = QDate(r.year(), r.month(), lastDay ? r.daysInMonth() : std::min(d.day(), r.daysInMonth()));
        resultDate(ctx, QDateTime(r, dt.time()));
    });
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
        const QDateTime dt = dateOf(a[0]);
        const QDate d = dt.date();
        resultDate(ctx, QDateTime(QDate(d.year(), d.month(), d.daysInMonth()), dt.time()));
    });
}

// Whole months when both days are the same day of the month or both the
// last day of their months; else the rest counts in 31-day months, the
// time of day included.
void fnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
        const QDateTime x = dateOf(a[0]), y = dateOf(a[1]);
        const QDate dx = x.date(), dy = y.date();
        // Calendar months between the two dates, ignoring the days; positive when the first
        // argument is later.
        const long long months = (dx.year() - dy.year()) * 12LL + (dx.month() - dy.month());
        const bool whole = dx.day() == dy.day()
            || (dx.day() == dx.daysInMonth() && dy.day() == dy.daysInMonth());
        if (whole) { resultDecimal(ctx, Decimal{months, 0}); return; }
        // Example: x 2024-03-15 12:00, y 2024-01-10 00:00 gives months 2, secs 5 * 86400 + 43200 =
        // 475200, and 475200 / 2678400 adds about 0.1774, so about 2.1774.
        const long long secs = (dx.day() - dy.day()) * 86400LL + y.time().secsTo(x.time());
        const Decimal frac = divideDecimal(Decimal{secs, 0}, Decimal{31LL * 86400, 0});
        resultDecimal(ctx, addDecimal(Decimal{months, 0}, frac));
    });
}

}  // namespace

bool isDateValue(sqlite3_value* v)
{
    // Only the shapes "yyyy-MM-dd" (10 bytes) and "yyyy-MM-dd HH:mm:ss" (19 bytes) count; this
    // checks the shape alone, not whether the month or day is in range.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    const int n = sqlite3_value_bytes(v);
    if (n != 19 && n != 10) return false;
    const auto* s = sqlite3_value_text(v);
    if (!digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) return false;
    return n == 10
        || (s[10] == ' ' && digits(s, 11, 2) && s[13] == ':' && digits(s, 14, 2) && s[16] == ':' && digits(s, 17, 2));
}

QDateTime dateOf(sqlite3_value* v)
{
    QString s;
    valueText(v, &s);
    const auto dt = parseDateText(s);
    // A text that does not parse as a date raises ORA-01861 naming the text.
    if (!dt) raise(QStringLiteral("ORA-01861: literal does not match format string (%1)").arg(s));
    return *dt;
}

void resultDate(sqlite3_context* ctx, const QDateTime& dt)
{
    // Results outside years 1 to 9999, or invalid, raise instead of being stored as text.
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
        raise(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    resultText(ctx, canonicalDate(dt));
}

QDateTime addDays(const QDateTime& dt, const Decimal& days)
{
    // Days become whole seconds: 1.5 days gives 129600 s, one third of a day 28800 s.
    const Decimal secs = roundDecimal(multiplyDecimal(days, Decimal{86400, 0}), 0, false);
    return dt.addSecs(static_cast<qint64>(secs.mant));
}

Decimal daysBetween(const QDateTime& from, const QDateTime& to)
{
    // Exact seconds over 86400, so 36 hours gives 1.5.
    return divideDecimal(Decimal{from.secsTo(to), 0}, Decimal{86400, 0});
}

QDateTime roundDate(const QDateTime& dt, const QString& fmt, bool trunc)
{
    const QString unit = fmt.trimmed().toUpper();
    if (trunc) return truncate(dt, unit);
    const QDate d = dt.date();
    if (unit == QLatin1String("MM") || unit == QLatin1String("MON") || unit == QLatin1String("MONTH")
        || unit == QLatin1String("RM"))
        return QDateTime(firstOfMonth(d).addMonths(d.day() >= 16 ? 1 : 0), QTime(0, 0));
    if (unit == QLatin1String("Q")) {
        const QDateTime q = truncate(dt, unit);
        // The quarter rounds up from the 16th of its second month: 2024-02-16 gives 2024-04-01,
        // 2024-02-15 gives 2024-01-01.
        const QDate half = q.date().addMonths(1).addDays(15);
        return d >= half ? QDateTime(q.date().addMonths(3), QTime(0, 0)) : q;
    }
    const QDateTime y = truncate(dt, unit);   // validates the unit
    // A year unit rounds up to the next 1 January from July onwards.
    if (y.date().month() == 1 && y.date().day() == 1 && y.time() == QTime(0, 0) && unit.contains(QLatin1Char('Y')))
        return d.month() >= 7 ? QDateTime(QDate(d.year() + 1, 1, 1), QTime(0, 0)) : y;
    // Other units round by adding half the unit and truncating: 1800 s for hours, 30 s for
    // minutes, 302400 s (3.5 days) for weeks; 2024-05-10 12:00 rounded by DD gives 2024-05-11.
    qint64 half = 43200;   // days
    if (unit.startsWith(QLatin1String("HH"))) half = 1800;
    else if (unit == QLatin1String("MI")) half = 30;
    else if (unit == QLatin1String("D") || unit == QLatin1String("DY") || unit == QLatin1String("DAY")
             || unit == QLatin1String("IW"))
        half = 302400;
    return truncate(dt.addSecs(half), unit);
}

void registerDateFunctions(sqlite3* db, FunctionHost* host)
{
    // The SQL names and fixed argument counts that statements use; host is passed on to each
    // function.
    addFunction(db, "add_months", 2, fnAddMonths, host);
    addFunction(db, "last_day", 1, fnLastDay, host);
    addFunction(db, "months_between", 2, fnMonthsBetween, host);
}

}  // namespace kv::oracle
