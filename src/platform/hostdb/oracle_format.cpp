/*
 * Implements the Oracle-style text conversions declared in oracle_format.h: decimal text to a sign
 * and digit strings, rounding, and TO_DATE, TO_CHAR and number-format parsing. Date models are
 * first split by parseDateFormat into FmtElem tokens. toDate then reads those tokens from text,
 * and formatDate writes them from a QDateTime. Number models are checked by isNumberFormat and
 * normalised by plainNumberMask, and formatNumber lays the rounded Plain digits into the mask.
 * Every rejected input goes through fail, so a bad value surfaces as a kv::Error instead of a
 * partial result.
 */
#include "platform/hostdb/oracle_format.h"

#include "platform/core/error.h"
#include "platform/hostdb/oracle_values.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace kv::oracle {

namespace {

// Single exit for every validation failure in this file; [[noreturn]] lets callers use it in
// value-returning branches without a dummy return.
[[noreturn]] void fail(const QString& msg) { throw Error(msg, err::Database); }

// Decimal value split into sign, integer digits (no leading zeros) and
// fraction digits.
struct Plain {
    bool neg = false;
    // An empty intPart stands for a zero integer part, because toPlain strips leading zeros; frac
    // keeps its trailing zeros until roundTo fixes its length.
    QString intPart;
    QString frac;
};

// Splits the sign first, then the exponent, then shifts the decimal point by the exponent over the
// plain digit string. For "-1.5e2": neg, s "1.5", digits "15", pointPos 1+2=3, padded to "150", so
// intPart "150" and frac "". For "5e-3": pointPos 1-3=-2, digits become "005" with pointPos 0, so
// intPart "" and frac "005".
Plain toPlain(const QString& decimal)
{
    Plain p;
    QString s = decimal.trimmed();
    // The sign is removed before the exponent split, so "-1e3" and "+2E1" both reach the digit
    // checks unsigned.
    if (s.startsWith(QLatin1Char('-'))) { p.neg = true; s.remove(0, 1); }
    else if (s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    int exp = 0;
    // The exponent marker matches 'e' or 'E'; whatever follows it must convert with toInt,
    // otherwise the value is rejected as ORA-01722.
    const int e = int(s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive));
    if (e >= 0) {
        bool ok = false;
        exp = s.mid(e + 1).toInt(&ok);
        if (!ok) fail(QStringLiteral("ORA-01722: invalid number"));
        s = s.left(e);
    }
    const int dot = int(s.indexOf(QLatin1Char('.')));
    QString digits = dot < 0 ? s : s.left(dot) + s.mid(dot + 1);
    // pointPos counts the digits that stand before the point after the exponent is applied, e.g.
    // "12.5e1" gives 2+1=3.
    int pointPos = (dot < 0 ? int(s.size()) : dot) + exp;   // digits before the point
    for (QChar c : digits)
        if (!c.isDigit()) fail(QStringLiteral("ORA-01722: invalid number"));
    // Catches inputs such as ".", "-" or "e5" that leave no digit at all.
    if (digits.isEmpty()) fail(QStringLiteral("ORA-01722: invalid number"));
    // A point left of every digit: zeros are prepended so that the point sits at position 0.
    if (pointPos < 0) { digits = QString(-pointPos, QLatin1Char('0')) + digits; pointPos = 0; }
    // A point right of every digit: zeros are appended so that the whole string is integer digits.
    if (pointPos > digits.size()) digits += QString(pointPos - int(digits.size()), QLatin1Char('0'));
    p.intPart = digits.left(pointPos);
    p.frac = digits.mid(pointPos);
    while (p.intPart.startsWith(QLatin1Char('0'))) p.intPart.remove(0, 1);
    return p;
}

// Adds one unit in the last place of a digit string; returns the carry.
bool incrementDigits(QString& digits)
{
    // Walks from the last digit: each 9 becomes 0 and passes the carry left, and the first non-9
    // digit is raised by one. "199" becomes "200" with no carry, and "99" becomes "00" with a
    // carry.
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) { digits[i] = QLatin1Char('0'); continue; }
        digits[i] = QChar(digits[i].unicode() + 1);
        return false;
    }
    // Every digit was a 9, so the caller must prepend a 1.
    return true;
}

// Half away from zero on the decimal digits.
void roundTo(Plain& p, int decimals)
{
    // A fraction that is not longer than requested is padded with zeros to exactly `decimals`
    // digits and is never rounded.
    if (p.frac.size() <= decimals) {
        p.frac += QString(decimals - int(p.frac.size()), QLatin1Char('0'));
        return;
    }
    // Only the first dropped digit decides the rounding. The sign is kept apart in Plain, so
    // rounding the magnitude up means away from zero for negatives too.
    const bool up = p.frac[decimals].unicode() >= '5';
    p.frac = p.frac.left(decimals);
    if (!up) return;
    // The carry may run into the integer part. For intPart "9", frac "96" and decimals 1, "99"
    // rounds to "100", which gives intPart "10" and frac "0".
    QString all = p.intPart + p.frac;
    if (incrementDigits(all)) all.prepend(QLatin1Char('1'));
    p.intPart = all.left(all.size() - decimals);
    p.frac = all.right(decimals);
    while (p.intPart.startsWith(QLatin1Char('0'))) p.intPart.remove(0, 1);
}

// One token of a date model: a fixed literal (text in lit), or a field that toDate reads and
// formatDate writes.
struct FmtElem {
    enum Kind { Lit, Year, Month, Day, Hour24, Hour12, Minute, Second, WeekDay, DayName, Meridian } kind;
    QString lit;
};

// Tokenises on an uppercased copy, trying longer elements before their prefixes (HH24 before HH,
// DAY and DY before D). Literal text is taken from the original fmt, so quoted text keeps its
// case.
std::vector<FmtElem> parseDateFormat(const QString& fmt)
{
    std::vector<FmtElem> out;
    const QString u = fmt.toUpper();
    int i = 0;
    // The lambda reads i by reference, so each test looks at the current position.
    auto starts = [&](const char* w) { return u.mid(i).startsWith(QLatin1String(w)); };
    while (i < u.size()) {
        const QChar c = u[i];
        if (c == QLatin1Char('"')) {
            const int end = int(u.indexOf(QLatin1Char('"'), i + 1));
            // A quote with no closing quote is refused instead of being read as a literal up to
            // the end.
            if (end < 0) fail(QStringLiteral("ORA-01821: date format not recognized"));
            out.push_back({FmtElem::Lit, fmt.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (starts("YYYY") || starts("RRRR")) { out.push_back({FmtElem::Year, {}}); i += 4; }
        else if (starts("HH24")) { out.push_back({FmtElem::Hour24, {}}); i += 4; }
        else if (starts("HH12")) { out.push_back({FmtElem::Hour12, {}}); i += 4; }
        else if (starts("HH")) { out.push_back({FmtElem::Hour12, {}}); i += 2; }
        else if (starts("MM")) { out.push_back({FmtElem::Month, {}}); i += 2; }
        else if (starts("MI")) { out.push_back({FmtElem::Minute, {}}); i += 2; }
        else if (starts("DD")) { out.push_back({FmtElem::Day, {}}); i += 2; }
        else if (starts("DAY")) { out.push_back({FmtElem::DayName, {}}); i += 3; }
        else if (starts("DY")) { out.push_back({FmtElem::DayName, {}}); i += 2; }
        else if (starts("D")) { out.push_back({FmtElem::WeekDay, {}}); i += 1; }
        else if (starts("AM") || starts("PM")) { out.push_back({FmtElem::Meridian, {}}); i += 2; }
        else if (starts("A.M.") || starts("P.M.")) { out.push_back({FmtElem::Meridian, {}}); i += 4; }
        else if (starts("SS")) { out.push_back({FmtElem::Second, {}}); i += 2; }
        else if (c.isLetterOrNumber()) {
            // Any other run of letters or digits is reported whole. Two-letter "YY" fails here,
            // because only four-letter years are matched.
            int j = i;
            while (j < u.size() && u[j].isLetterOrNumber()) ++j;
            fail(QStringLiteral("ORA-01821: date format not recognized (the embedded host database does not "
                                "support the date format element %1)")
                     .arg(fmt.mid(i, j - i)));
        } else {
            // Punctuation and blanks become one-character literals.
            out.push_back({FmtElem::Lit, QString(fmt[i])});
            ++i;
        }
    }
    return out;
}

// Zero-pads to at least `width` digits; wider values are not cut.
QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

}  // namespace

// Non-finite values get fixed marks. Whole numbers below 1e15 print as integers, which doubles
// hold exactly in that range. Ordinary magnitudes go through oracleNumberText.
QString numberText(double v)
{
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-~") : QStringLiteral("~");
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<long long>(v));
    if (std::fabs(v) < 1e38 && std::fabs(v) >= 1e-30) return oracleNumberText(decimalOfDouble(v));
    char buf[64];
    // Outside 1e-30 to 1e38 the text is %.15g, uppercased so that the exponent reads "E".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return QString::fromLatin1(buf).toUpper();
}

QString canonicalDate(const QDateTime& dt)
{
    // The single date text form that every function in this layer exchanges.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Reads up to six numeric parts, and each part's following separator must suit its position.
// Hours, minutes and seconds that are not given stay 0, so a text that stops after the day means
// midnight.
std::optional<QDateTime> parseDateText(const QString& text)
{
    int parts[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    const QString s = text.trimmed();
    int i = 0;
    while (i < s.size() && n < 6) {
        if (!s[i].isDigit()) return std::nullopt;
        int v = 0, digits = 0;
        while (i < s.size() && s[i].isDigit()) { v = v * 10 + s[i].digitValue(); ++i; ++digits; }
        // The first part (year) takes up to 4 digits and every other part up to 2; a longer run
        // rejects the whole text.
        if (digits > (n == 0 ? 4 : 2)) return std::nullopt;
        parts[n++] = v;
        if (i >= s.size()) break;
        const QChar sep = s[i];
        // After year and month the separator is '-' or '/'. After the day it is a blank or 'T',
        // and further blanks are skipped. After hour and minute it is ':'.
        const bool ok = n < 3 ? (sep == QLatin1Char('-') || sep == QLatin1Char('/'))
                       : n == 3 ? (sep == QLatin1Char(' ') || sep == QLatin1Char('T'))
                                : sep == QLatin1Char(':');
        if (!ok) return std::nullopt;
        ++i;
        while (n == 3 && i < s.size() && s[i] == QLatin1Char(' ')) ++i;
    }
    // The whole trimmed text must be consumed, so a separator after the seconds, or any other
    // leftover, fails. Year, month and day are the minimum.
    if (i < s.size() || n < 3) return std::nullopt;
    const QDate d(parts[0], parts[1], parts[2]);
    const QTime t(parts[3], parts[4], parts[5]);
    // QDate and QTime do the range checks, so a month of 13 or an hour of 24 gives nullopt here
    // instead of an error.
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return QDateTime(d, t);
}

// Walks the tokens and the text together. For text "9:5 PM" with model "HH:MI AM", Hour12 reads 9
// and the ':' literal skips ':'. Minute reads 5, the blank literal skips the blank, and the
// Meridian token matches "PM", so the hour becomes 21. The date is today's year and month, day 1.
QString toDate(const QString& text, const QString& fmt, const QDate& today)
{
    const std::vector<FmtElem> elems = parseDateFormat(fmt);
    // Oracle's defaults: the current year and month, the first day, midnight.
    int year = -1, month = -1, day = 1, hour = 0, minute = 0, second = 0;
    // `meridian` records that a morning/afternoon word was read; without one, the Hour12 value
    // stays a morning hour.
    bool afternoon = false, meridian = false;
    const QString s = text;
    int i = 0;
    for (const FmtElem& e : elems) {
        // A literal checks nothing: it only skips any non-alphanumeric run, so "/" in the model
        // also accepts "-" or nothing.
        if (e.kind == FmtElem::Lit) {
            // Any punctuation or blank in the text stands for any separator.
            while (i < s.size() && !s[i].isLetterOrNumber()) ++i;
            continue;
        }
        while (i < s.size() && s[i].isSpace()) ++i;
        if (i >= s.size()) break;   // the rest of the model takes defaults
        if (e.kind == FmtElem::Meridian) {
            // The list holds pairs with the morning word at even indexes and the afternoon word at
            // odd ones, which is what w % 2 relies on.
            static const QString words[] = {QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("AM"),
                                            QStringLiteral("PM"), QStringLiteral("A.M."), QStringLiteral("P.M.")};
            bool matched = false;
            for (int w = 0; w < 6 && !matched; ++w) {
                if (s.mid(i, words[w].size()).compare(words[w], Qt::CaseInsensitive) == 0) {
                    matched = meridian = true;
                    afternoon = w % 2 == 1;
                    i += int(words[w].size());
                }
            }
            if (!matched) fail(QStringLiteral("ORA-01855: AM/A.M. or PM/P.M. required"));
            continue;
        }
        // Day names and weekday numbers are consumed up to a blank or punctuation without being
        // checked against the date.
        if (e.kind == FmtElem::DayName || e.kind == FmtElem::WeekDay) {
            while (i < s.size() && !s[i].isSpace() && !s[i].isPunct()) ++i;   // checked against nothing
            continue;
        }
        // A field stops at its width even when more digits follow, so "0930" against "HH24MI"
        // reads 09 and then 30.
        const int width = e.kind == FmtElem::Year ? 4 : 2;
        int v = 0, digits = 0;
        // Fewer digits than the width are accepted, e.g. "7" for MM.
        while (i < s.size() && digits < width && s[i].isDigit()) { v = v * 10 + s[i].digitValue(); ++i; ++digits; }
        if (digits == 0) fail(QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
        switch (e.kind) {
        case FmtElem::Year: year = v; break;
        case FmtElem::Month:
            if (v < 1 || v > 12) fail(QStringLiteral("ORA-01843: not a valid month"));
            month = v; break;
        case FmtElem::Day:
            if (v < 1 || v > 31) fail(QStringLiteral("ORA-01847: day of month must be between 1 and last day of month"));
            day = v; break;
        case FmtElem::Hour24:
            if (v > 23) fail(QStringLiteral("ORA-01850: hour must be between 0 and 23"));
            hour = v; break;
        case FmtElem::Hour12:
            if (v < 1 || v > 12) fail(QStringLiteral("ORA-01849: hour must be between 1 and 12"));
            hour = v % 12; break;   // no AM/PM element: the morning hour
        case FmtElem::Minute:
            if (v > 59) fail(QStringLiteral("ORA-01851: minutes must be between 0 and 59"));
            minute = v; break;
        case FmtElem::Second:
            if (v > 59) fail(QStringLiteral("ORA-01852: seconds must be between 0 and 59"));
            second = v; break;
        case FmtElem::Lit: case FmtElem::WeekDay: case FmtElem::DayName: case FmtElem::Meridian: break;
        }
    }
    while (i < s.size() && s[i].isSpace()) ++i;
    // Only trailing blanks may follow the last consumed element.
    if (i < s.size()) fail(QStringLiteral("ORA-01830: date format picture ends before converting entire input string"));
    // Hour12 has already mapped 12 to 0, so "12 PM" gives 12 and "12 AM" gives 0.
    if (meridian && afternoon && hour < 12) hour += 12;
    // The -1 sentinels mean the text gave no year or month; the caller's date is used when valid,
    // otherwise the local date.
    const QDate now = today.isValid() ? today : QDate::currentDate();
    if (year < 0) year = now.year();
    if (month < 0) month = now.month();
    // Only digits are read, so a negative year cannot occur; "0000" is the one way to reach year
    // 0.
    if (year == 0) fail(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    const QDate d(year, month, day);
    // The 1..31 check above is per field; this catches a day beyond the month's length, such as
    // day 31 in a 30-day month.
    if (!d.isValid()) fail(QStringLiteral("ORA-01839: date not valid for month specified"));
    return canonicalDate(QDateTime(d, QTime(hour, minute, second)));
}

// Writes each token from dt; literals come back in the case the model gave them.
QString formatDate(const QDateTime& dt, const QString& fmt)
{
    QString out;
    for (const FmtElem& e : parseDateFormat(fmt)) {
        switch (e.kind) {
        case FmtElem::Lit: out += e.lit; break;
        case FmtElem::Year: out += pad(dt.date().year(), 4); break;
        case FmtElem::Month: out += pad(dt.date().month(), 2); break;
        case FmtElem::Day: out += pad(dt.date().day(), 2); break;
        case FmtElem::Hour24: out += pad(dt.time().hour(), 2); break;
        // The 12-hour clock shows 12 where the hour modulo 12 is 0, both at midnight and at noon.
        case FmtElem::Hour12: { int h = dt.time().hour() % 12; out += pad(h == 0 ? 12 : h, 2); break; }
        case FmtElem::Minute: out += pad(dt.time().minute(), 2); break;
        case FmtElem::Second: out += pad(dt.time().second(), 2); break;
        case FmtElem::WeekDay: out += QString::number(dt.date().dayOfWeek() % 7 + 1); break;   // Sunday is 1
        case FmtElem::DayName: {
            static const char* const names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
            // Qt numbers Monday as 1, so the list starts with Monday.
            out += QString::fromUtf8(names[dt.date().dayOfWeek() - 1]);
            break;
        }
        // Writes the morning or the afternoon word from the same list that toDate accepts, split
        // at hour 12.
        case FmtElem::Meridian: out += dt.time().hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午"); break;
        }
    }
    return out;
}

namespace {

// The model without FM, with the host's group separator ',' for G and its
// decimal character '.' for D (NLS_NUMERIC_CHARACTERS '.,').  A model that
// mixes G or D with ',' or '.' is refused, as Oracle refuses it.
QString plainNumberMask(const QString& fmt, bool* fm)
{
    QString m = fmt;
    *fm = m.startsWith(QLatin1String("fm"), Qt::CaseInsensitive);
    if (*fm) m.remove(0, 2);
    bool symbolic = false, literal = false;
    for (QChar& c : m) {
        switch (c.unicode()) {
        // After this replacement formatNumber only has to handle ',' and '.', whichever notation
        // the model used.
        case u'G': case u'g': c = QLatin1Char(','); symbolic = true; break;
        case u'D': case u'd': c = QLatin1Char('.'); symbolic = true; break;
        case u',': case u'.': literal = true; break;
        default: break;
        }
    }
    // For example, "9G999.99" is refused while "9G999D99" and "9,999.99" are accepted.
    if (symbolic && literal) fail(QStringLiteral("ORA-01481: invalid number format model"));
    return m;
}

}  // namespace

// "." alone counts as a number model and the empty model does not; "D" and "DD" are turned away by
// the digit rule at the end.
bool isNumberFormat(const QString& fmt)
{
    QString m = fmt;
    if (m.startsWith(QLatin1String("fm"), Qt::CaseInsensitive)) m.remove(0, 2);
    if (m.isEmpty()) return false;
    bool digit = false, symbolic = false;
    for (QChar c : m) {
        const QChar u = c.toUpper();
        if (c == QLatin1Char('9') || c == QLatin1Char('0')) digit = true;
        else if (u == QLatin1Char('G') || u == QLatin1Char('D')) symbolic = true;
        else if (c != QLatin1Char('.') && c != QLatin1Char(','))
            return false;
    }
    // "D", "DD" and "DDD" are date elements: a number model with G or D has a digit.
    return digit || !symbolic;
}

// Splits the mask at its point, rounds to the fraction length, then fills the integer positions
// right-aligned. For "-1234.5" with "9,999.99", the digits become "1234" and "50" and the field "
// 1,234.50", and the minus goes into the leading blank: "-1,234.50".
QString formatNumber(const QString& decimal, const QString& fmt)
{
    if (!isNumberFormat(fmt))
        fail(QStringLiteral("ORA-01481: invalid number format model (the embedded host database does not "
                            "support the number format %1)").arg(fmt));
    bool fm = false;
    const QString mask = plainNumberMask(fmt, &fm);
    const int dot = int(mask.indexOf(QLatin1Char('.')));
    // A second point (also one produced from D) makes the model invalid.
    if (dot >= 0 && mask.indexOf(QLatin1Char('.'), dot + 1) >= 0)
        fail(QStringLiteral("ORA-01481: invalid number format model"));
    const QString intMask = dot < 0 ? mask : mask.left(dot);
    const QString fracMask = dot < 0 ? QString() : mask.mid(dot + 1);
    // Group separators are allowed only in the integer part of the mask.
    if (fracMask.contains(QLatin1Char(','))) fail(QStringLiteral("ORA-01481: invalid number format model"));

    Plain p = toPlain(decimal);
    // After this call frac has exactly as many digits as the mask has fraction positions.
    roundTo(p, int(fracMask.size()));
    bool zero = p.intPart.isEmpty();
    for (QChar c : p.frac)
        if (c != QLatin1Char('0')) zero = false;
    // A value that rounds to zero loses its sign, so "-0.001" with "9.99" prints as " 0.00" and
    // not "-0.00".
    if (zero) p.neg = false;

    // digitSlots counts the integer digit positions, and firstZero is the slot of the first '0',
    // from which leading zeros are printed. "0999" with 5 gives firstZero 0 and "0005".
    int digitSlots = 0, firstZero = -1;
    for (QChar c : intMask) {
        if (c == QLatin1Char(',')) continue;
        if (c == QLatin1Char('0') && firstZero < 0) firstZero = digitSlots;
        ++digitSlots;
    }
    // A zero without decimals in the model still shows one digit.
    if (p.intPart.isEmpty() && fracMask.isEmpty() && firstZero < 0 && digitSlots > 0) firstZero = digitSlots - 1;
    const int n = int(p.intPart.size());
    // More integer digits than slots fill the whole width plus the sign with '#', e.g. 1234 with
    // "999" gives "####".
    if (n > digitSlots) return QString(int(mask.size()) + 1, QLatin1Char('#'));

    QString field;
    bool started = false;
    int k = 0;
    // Digits are right-aligned: slot k holds a digit once k reaches digitSlots - n.
    for (QChar c : intMask) {
        // A group separator before the first printed digit becomes a blank, so 5 with "9,999"
        // gives "     5".
        if (c == QLatin1Char(',')) { field += started ? QLatin1Char(',') : QLatin1Char(' '); continue; }
        if (k >= digitSlots - n) { field += p.intPart[k - (digitSlots - n)]; started = true; }
        else if (firstZero >= 0 && k >= firstZero) { field += QLatin1Char('0'); started = true; }
        else field += QLatin1Char(' ');
        ++k;
    }
    if (dot >= 0) {
        QString frac = p.frac;
        // Trailing zeros stay when their mask position is '0', so "FM990.90" with 1.5 keeps
        // "1.50".
        if (fm) {
            // FM drops trailing zeros standing on 9 positions.
            int keep = int(frac.size());
            while (keep > 0 && frac[keep - 1] == QLatin1Char('0') && fracMask[keep - 1] == QLatin1Char('9')) --keep;
            frac = frac.left(keep);
        }
        // The point is kept even when FM strips every fraction digit, e.g. 2 with "FM999.99" gives
        // "2.".
        field += QLatin1Char('.') + frac;
    }
    // The leading blank guarantees that at least one blank exists before the digits, so first - 1
    // below is never negative.
    field.prepend(QLatin1Char(' '));   // the sign position
    if (p.neg) {
        int first = 0;
        while (first < field.size() && field[first] == QLatin1Char(' ')) ++first;
        // The minus sits directly before the first printed character, whether a digit or the
        // point.
        field[first - 1] = QLatin1Char('-');
    }
    if (fm) {
        int first = 0;
        while (first < field.size() && field[first] == QLatin1Char(' ')) ++first;
        // FM removes all leading blanks, including the unused sign position.
        field = field.mid(first);
    }
    return field;
}

}  // namespace kv::oracle
