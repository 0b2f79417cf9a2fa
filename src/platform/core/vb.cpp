/*
 * Provides VB-style runtime functions: Val and strict number parsing, date parsing, Format, string
 * slicing and Like matching. Format dispatches on a Variant's type. Numbers become a Decimal of
 * exact digit strings, taken as fifteen significant digits for doubles and as scaled integers for
 * Currency and Int, which formatDecimal lays out through the pattern's sections. Plain zero
 * patterns on doubles take an integer path, formatPlain, built to give the same text. Dates are
 * split into letter runs and rendered field by field, and Like walks the pattern recursively,
 * sharing matchList with the validity check IsLikePattern.
 */
#include "vb.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "error.h"

namespace kv::vb {

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
// The blanks Val skips, both before the number and between its digits.
bool isValBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

}  // namespace

// --------------------------------------------------------------- numbers --

double Val(const QString& text) {
    // Collects the sign, digits, one point and an exponent as ASCII for strtod, stopping at the
    // first other character: " 1 2.5x" reads as 12.5 and "12abc" as 12.
    std::string s;
    s.reserve(std::size_t(text.size()));
    int i = 0;
    const int n = int(text.size());
    auto skip = [&] {
        while (i < n && isValBlank(text[i])) ++i;
    };
    skip();
    // A sign counts only before the first digit; "-" alone, or text without digits, yields 0 at
    // the digits check.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        s += char(text[i].unicode());
        ++i;
    }
    bool digits = false, point = false;
    for (;;) {
        skip();
        if (i >= n) break;
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            s += char(c.unicode());
            digits = true;
            ++i;
        } else if (c == u'.' && !point) {
            s += '.';
            point = true;
            ++i;
        } else
            break;
    }
    if (!digits) return 0;
    // Exponent: E or D, an optional sign and at least one digit.
    skip();
    // E or D marks an exponent and is written as e for strtod; blanks may follow the letter and
    // sit between the exponent's digits, and an exponent without digits is ignored, so "5E" reads
    // as 5.
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        int j = i + 1;
        std::string e = "e";
        while (j < n && isValBlank(text[j])) ++j;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            e += char(text[j].unicode());
            ++j;
        }
        bool ed = false;
        for (; j < n; ++j) {
            if (isValBlank(text[j])) continue;
            if (!isAsciiDigit(text[j])) break;
            e += char(text[j].unicode());
            ed = true;
        }
        if (ed) s += e;
    }
    const double d = std::strtod(s.c_str(), nullptr);
    // A result out of double range, such as "1e400", raises an overflow error instead of returning
    // infinity.
    if (!std::isfinite(d)) throw Error(QStringLiteral("溢出"), err::Overflow);
    return d;
}

// Unlike Val, accepts only a trimmed text that is wholly a number: an optional sign, digits, one
// point and an optional exponent with at least one digit; "12abc", "1e" and "." all fail.
std::optional<double> parseNumber(const QString& text) {
    const QString t = text.trimmed();
    std::string s;
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        s += char(t[i].unicode());
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            s += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            s += '.';
            point = true;
        } else if (c == u',' && !point && digits) { /* thousands separator */
        } else
            break;
    }
    if (!digits) return std::nullopt;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        s += 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            s += char(t[i].unicode());
            ++i;
        }
        bool ed = false;
        for (; i < n && isAsciiDigit(t[i]); ++i) {
            s += char(t[i].unicode());
            ed = true;
        }
        if (!ed) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    const double d = std::strtod(s.c_str(), nullptr);
    // Values that overflow to infinity count as no number.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool IsNumeric(const QString& text) {
    return parseNumber(text).has_value();
}

// ----------------------------------------------------------------- dates --

namespace {

// Reads 1..maxDigits ASCII digits at i; -1 when there is none.
int readNumber(const QString& t, int& i, int maxDigits) {
    int v = 0, k = 0;
    // Reads at most maxDigits digits; if another digit follows, the field is refused, so "123" in
    // a two-digit field gives -1 rather than 12.
    while (i < t.size() && k < maxDigits && isAsciiDigit(t[i])) {
        v = v * 10 + t[i].digitValue();
        ++i;
        ++k;
    }
    if (k == 0 || (i < t.size() && isAsciiDigit(t[i]))) return -1;
    return v;
}

bool readTime(const QString& t, int& i, QTime& out) {
    const int h = readNumber(t, i, 2);
    // Hours and minutes have one or two digits and are joined by a colon; seconds are optional and
    // default to 0, so "9:5" is 09:05:00.
    if (h < 0 || i >= t.size() || t[i] != u':') return false;
    ++i;
    const int mi = readNumber(t, i, 2);
    if (mi < 0) return false;
    int s = 0;
    if (i < t.size() && t[i] == u':') {
        ++i;
        s = readNumber(t, i, 2);
        if (s < 0) return false;
    }
    // The range check comes after parsing, so "24:00" and "12:60" are refused.
    if (h > 23 || mi > 59 || s > 59) return false;
    out = QTime(h, mi, s);
    return true;
}

bool readDate(const QString& t, int& i, QDate& out) {
    const int start = i;
    const int y = readNumber(t, i, 4);
    // The year must be exactly four digits, and something must follow it.
    if (y < 0 || i - start != 4 || i >= t.size()) return false;
    const QChar sep = t[i];
    int m = -1, d = -1;
    // '-', '/' or '.' separate the parts, and the same character must appear both times; mixing
    // two separators fails.
    if (sep == u'-' || sep == u'/' || sep == u'.') {
        ++i;
        m = readNumber(t, i, 2);
        if (m < 0 || i >= t.size() || t[i] != sep) return false;
        ++i;
        d = readNumber(t, i, 2);
    } else if (sep == u'年') {
        ++i;
        m = readNumber(t, i, 2);
        if (m < 0 || i >= t.size() || t[i] != u'月') return false;
        ++i;
        d = readNumber(t, i, 2);
        if (d < 0 || i >= t.size() || t[i] != u'日') return false;
        ++i;
    } else {
        return false;
    }
    // QDate::isValid rejects month 13, a 30th of February and leap days in years that have none.
    if (d < 0 || !QDate::isValid(y, m, d)) return false;
    out = QDate(y, m, d);
    return true;
}

}  // namespace

std::optional<QDateTime> parseDate(const QString& text) {
    // Accepts a date alone at midnight, a date followed by one or more spaces and a time, or a
    // time alone; anything left over fails, so a 'T' between date and time is refused here.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int i = 0;
    QDate date;
    QTime time(0, 0);
    if (readDate(t, i, date)) {
        if (i < t.size()) {
            if (t[i] != u' ') return std::nullopt;
            while (i < t.size() && t[i] == u' ') ++i;
            if (!readTime(t, i, time) || i != t.size()) return std::nullopt;
        }
        return asWallClock(QDateTime(date, time, Qt::UTC));
    }
    i = 0;
    if (readTime(t, i, time) && i == t.size())
        return asWallClock(QDateTime(QDate(1899, 12, 30), time, Qt::UTC));
    return std::nullopt;
}

bool IsDate(const QString& text) {
    return parseDate(text).has_value();
}

std::optional<QDateTime> parseCompactDate(const QString& text) {
    const QString t = text.trimmed();
    // Only exactly eight ASCII digits after trimming, read as yyyyMMdd, are accepted.
    if (t.size() != 8) return std::nullopt;
    for (QChar c : t)
        if (!isAsciiDigit(c)) return std::nullopt;
    const int y = t.left(4).toInt(), m = t.mid(4, 2).toInt(), d = t.mid(6, 2).toInt();
    if (!QDate::isValid(y, m, d)) return std::nullopt;
    return makeDate(QDate(y, m, d));
}

// ------------------------------------------------------------ Format -----

namespace {

// An exact, non-negative decimal value: integer digits and fraction digits.
struct Decimal {
    QString whole;  // no leading zeros; "" for zero
    QString frac;   // no trailing zeros
    // The sign is kept apart from the digits; the rounding helpers work on magnitudes.
    bool negative = false;
    bool isZero() const { return whole.isEmpty() && frac.isEmpty(); }
    // Restores the invariants after digits move: leading zeros of whole and trailing zeros of frac
    // are stripped.
    void normalise() {
        int k = 0;
        while (k < whole.size() && whole[k] == u'0') ++k;
        whole = whole.mid(k);
        while (!frac.isEmpty() && frac.endsWith(u'0')) frac.chop(1);
    }
};

Decimal fromDouble(double v) {
    Decimal d;
    d.negative = v < 0;
    // Zero and non-finite values give an empty Decimal that keeps only the sign of v < 0.
    if (v == 0 || !std::isfinite(v)) return d;
    // VB works on the value's 15 significant digits.
    const QString e = QString::number(std::fabs(v), 'e', 14);  // d.dddddddddddddde±XX
    const qsizetype ep = e.indexOf(u'e');
    QString digits = e.left(ep);
    digits.remove(u'.');
    // 1234.5 gives digits "123450000000000" and exponent 3, so intLen 4 splits them into whole
    // "1234" and, after normalise, frac "5"; 0.00123 has intLen -2 and becomes frac "00123".
    const int exp = e.mid(ep + 1).toInt();
    // value = 0.digits * 10^(exp+1)
    const int intLen = exp + 1;
    if (intLen <= 0) {
        d.frac = QString(-intLen, u'0') + digits;
    } else if (intLen >= digits.size()) {
        d.whole = digits + QString(intLen - digits.size(), u'0');
    } else {
        d.whole = digits.left(intLen);
        d.frac = digits.mid(intLen);
    }
    d.normalise();
    return d;
}

Decimal fromRawScaled(std::int64_t raw, int scaleDigits) {
    Decimal d;
    d.negative = raw < 0;
    // Negating through unsigned arithmetic keeps the most negative int64 representable.
    const unsigned long long a =
        raw < 0 ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    QString s = QString::number(a);
    // Left-pads so that at least one whole digit exists: raw 5 with four scale digits becomes
    // "00005", giving whole "" and frac "0005", that is 0.0005.
    if (s.size() <= scaleDigits) s = QString(scaleDigits - s.size() + 1, u'0') + s;
    d.whole = s.left(s.size() - scaleDigits);
    d.frac = s.mid(s.size() - scaleDigits);
    d.normalise();
    return d;
}

// Adds one unit at the last digit of `digits` (a string of ASCII digits).
QString incrementDigits(QString digits) {
    // Carries from the right: "199" becomes "200", and an all-nines "99" grows to "100".
    int k = int(digits.size()) - 1;
    while (k >= 0) {
        if (digits[k] == u'9') {
            digits[k] = u'0';
            --k;
        } else {
            digits[k] = QChar(digits[k].unicode() + 1);
            return digits;
        }
    }
    return u'1' + digits;
}

// Rounds to `places` fraction digits, halves away from zero.
void roundTo(Decimal& d, int places) {
    if (d.frac.size() <= places) return;
    // Only the first dropped digit decides, because the digits are exact: whole "2" and frac "675"
    // at two places round "267" up to "268", giving 2.68.
    const bool up = d.frac[places].unicode() >= u'5';
    QString all = d.whole + d.frac.left(places);
    // An empty digit string is replaced by "0" so that a carry has a digit to work on: 0.5 at zero
    // places becomes 1.
    if (up) all = incrementDigits(all.isEmpty() ? QStringLiteral("0") : all);
    if (all.isEmpty()) all = QStringLiteral("0");
    // The kept places are always the last digits of all, because a carry only makes it grow at the
    // front.
    const int wholeLen = int(all.size()) - places;
    d.whole = all.left(wholeLen);
    d.frac = all.mid(wholeLen);
    d.normalise();
}

void times100(Decimal& d) {
    // Shifts two fraction digits into the whole part, padding with zeros: 1.234 becomes 123.4 and
    // 0.5 becomes 50.
    QString f = d.frac + QStringLiteral("00");
    d.whole += f.left(2);
    d.frac = f.mid(2);
    d.normalise();
}

// Splits on semicolons outside double quotes; a backslash keeps itself and the next character
// together, so an escaped ';' stays in its section. Empty sections are kept, so "0;;0" gives
// three.
QStringList splitSections(const QString& pattern) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') quoted = !quoted;
        if (c == u'\\' && i + 1 < pattern.size()) {
            cur += c;
            cur += pattern[++i];
            continue;
        }
        if (c == u';' && !quoted) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// One number section laid out as prefix literal, digits, suffix literal.
QString formatSection(Decimal d, const QString& section) {
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool point = false, grouping = false, percent = false, seenDigit = false, pointLiteral = false;
    // Literal text goes to prefix until a digit placeholder or point is seen; the first plain
    // literal after that switches lit to suffix for good.
    QString* lit = &prefix;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            int j = i + 1;
            while (j < section.size() && section[j] != u'"') *lit += section[j++];
            i = j;
            continue;
        }
        if (c == u'\\' && i + 1 < section.size()) {
            *lit += section[++i];
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (lit == &suffix) {
                *lit += c;
                continue;
            }  // placeholders after literal text: keep as text
            seenDigit = true;
            if (point) {
                if (c == u'0') {
                    // A '0' after '#' places makes those earlier places required too, so "0.#0"
                    // shows two fixed places; trailing '#' places are shown only when their digits
                    // are non-zero.
                    fracZeros = fracZeros + fracHashes + 1;
                    fracHashes = 0;
                } else
                    ++fracHashes;
            } else if (c == u'0') {
                // A '#' before the point adds no minimum width; only '0' counts.
                ++intZeros;
            }
            continue;
        }
        // A point in the pattern always puts a point in the output, even with no fraction digits,
        // so "#." shows 5 as "5.".
        if (c == u'.' && !point && lit != &suffix) {
            point = true;
            pointLiteral = true;
            seenDigit = true;
            continue;
        }
        // A comma after a digit placeholder and before the point only turns grouping on; anywhere
        // else it is literal text.
        if (c == u',' && seenDigit && !point && lit != &suffix) {
            grouping = true;
            continue;
        }
        // '%' scales the value by 100 and still falls through to be printed as literal text.
        if (c == u'%') {
            percent = true;
        }
        if (seenDigit) lit = &suffix;
        *lit += c;
    }
    if (percent) times100(d);
    const int places = fracZeros + fracHashes;
    // Rounding uses every fraction placeholder, zeros and hashes alike; the fraction is then
    // padded only up to the zeros.
    roundTo(d, places);
    QString whole = d.whole;
    // Value 0 with pattern "#" leaves the whole part empty, so the output is just the literals.
    if (whole.size() < intZeros) whole = QString(intZeros - whole.size(), u'0') + whole;
    if (grouping && whole.size() > 3) {
        QString g;
        const int n = int(whole.size());
        for (int k = 0; k < n; ++k) {
            // A comma goes wherever the count of remaining digits is a multiple of three:
            // "1234567" becomes "1,234,567".
            if (k > 0 && (n - k) % 3 == 0) g += u',';
            g += whole[k];
        }
        whole = g;
    }
    QString frac = d.frac;
    if (frac.size() < fracZeros) frac += QString(fracZeros - frac.size(), u'0');
    QString body = whole;
    // 1234.5 with "#,##0.00" gives whole "1,234" and frac "50", so the result is "1,234.50".
    if (pointLiteral) body += u'.' + frac;
    return prefix + body + suffix;
}

QString formatDecimal(Decimal d, const QString& pattern, bool exactZero) {
    // With no pattern the digits print plainly: an empty whole prints as "0", and a zero gets no
    // sign.
    if (pattern.isEmpty()) {
        QString s = d.whole.isEmpty() ? QStringLiteral("0") : d.whole;
        if (!d.frac.isEmpty()) s += u'.' + d.frac;
        return d.negative && !d.isZero() ? u'-' + s : s;
    }
    const QStringList sections = splitSections(pattern);
    // The zero section depends on exactZero, the original value being zero, so a small value that
    // rounds to zero still uses the first or second section.
    if (exactZero && sections.size() >= 3 && !sections[2].isEmpty()) {
        Decimal zero;
        return formatSection(zero, sections[2]);
    }
    // The negative section prints without a minus sign, so any sign must be written in that
    // section; an empty second section falls back to the first.
    if (d.negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        d.negative = false;
        return formatSection(d, sections[1]);
    }
    const bool neg = d.negative;
    d.negative = false;
    QString out = formatSection(d, sections[0]);
    // A minus sign only when something other than zero is shown.
    bool anyNonZero = false;
    for (QChar c : out)
        if (c.unicode() >= u'1' && c.unicode() <= u'9') {
            anyNonZero = true;
            break;
        }
    // -0.001 with "0.00" therefore prints "0.00" without a sign.
    return neg && anyNonZero ? u'-' + out : out;
}

// True at the first '0' or '#' outside quotes and escapes; otherwise false if any of the date
// letters y, m, d, h, n or s appears in either case. So "yyyy-mm-dd" is a date pattern, and "%"
// counts as a number pattern.
bool isNumberPattern(const QString& pattern) {
    bool quoted = false;
    bool dateLetter = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'0' || c == u'#') return true;
        switch (c.toLower().unicode()) {
            case u'y':
            case u'm':
            case u'd':
            case u'h':
            case u'n':
            case u's':
                dateLetter = true;
                break;
            default:
                break;
        }
    }
    return !dateLetter;
}

}  // namespace

namespace {

// A pattern of zeros with an optional point and more zeros ("0.000", "0"):
// the places after the point and the zeros before it.
bool plainZeros(const QString& pattern, int& wholeZeros, int& places, bool& point) {
    wholeZeros = places = 0;
    point = false;
    for (const QChar c : pattern) {
        if (c == u'0') {
            ++(point ? places : wholeZeros);
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // "0" and "00.000" qualify; ".00", "0." and "#0" do not.
    return wholeZeros > 0 && (!point || places > 0);
}

// 10^0 through 10^16, indexed by the exponent.
constexpr std::int64_t kPow10[] = {1,           10,           100,           1000,           10000,
                                   100000,      1000000,      10000000,      100000000,      1000000000,
                                   10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                   1000000000000000,           10000000000000000};

// The 15 significant digits of a positive, finite value as fromDouble
// takes them (rounded to 15 digits): value = mantissa * 10^(exp-14).
// False when they cannot be had.
//
// A normal double's shortest round-trip digits lie within half its binary
// step of it, which is less than half the step of 15 decimal digits: when
// there are at most 15 of them they are its 15 digits rounded, with no
// tie to break, and they are had without the text of a rounding to 15
// digits.  Otherwise that text is read.
bool fifteenDigits(double value, std::int64_t& mantissa, int& exp) {
    if (value >= std::numeric_limits<double>::min()) {
        char buf[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double; subnormals skip to the fallback below.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        if (ec == std::errc()) {
            std::int64_t m = 0;
            int digits = 0;
            const char* p = buf;
            // 1234.5 prints as "1.2345e+03": the five digits become 12345, padded to
            // 123450000000000, with exponent 3.
            for (; p < end && *p != 'e'; ++p)
                if (*p != '.') {
                    m = m * 10 + (*p - '0');
                    ++digits;
                }
            if (digits <= 15 && p < end) {
                int e = 0;
                const bool negative = p + 1 < end && p[1] == '-';
                for (const char* q = p + 2; q < end; ++q) e = e * 10 + (*q - '0');
                for (; digits < 15; ++digits) m *= 10;
                mantissa = m;
                exp = negative ? -e : e;
                return true;
            }
        }
    }
    const QString e = QString::number(value, 'e', 14);  // d.dddddddddddddde±XX
    const qsizetype ep = e.indexOf(u'e');
    // The fallback expects one leading digit, the point and fourteen more digits before the 'e';
    // index 1, the point, is skipped when the digits are read.
    if (ep != 16) return false;
    mantissa = 0;
    for (qsizetype i = 0; i < ep; ++i)
        if (i != 1) mantissa = mantissa * 10 + (e[i].unicode() - u'0');
    bool ok = false;
    exp = QStringView(e).mid(ep + 1).toInt(&ok);
    return ok;
}

// Format of a double with a plain zeros pattern, in whole numbers: the
// value's 15 significant digits (as fromDouble takes them) rounded at the
// pattern's places, halves away from zero, as formatSection does it on
// the digit texts.  False when the value is out of this path's range.
bool formatPlain(double value, int wholeZeros, int places, bool point, QString& out) {
    // Non-finite values and more than nine places take the general path.
    if (!std::isfinite(value) || places > 9) return false;
    std::int64_t scaled = 0;  // the shown value times 10^places
    if (value != 0) {
        std::int64_t mantissa = 0;  // 15 digits: value = mantissa * 10^(exp-14)
        int exp = 0;
        if (!fifteenDigits(std::fabs(value), mantissa, exp)) return false;
        // 2.675 at two places: mantissa 267500000000000, exponent 0 and drop 12 give 267, plus one
        // for the remainder 500000000000, so scaled is 268 and prints "2.68".
        const int drop = 14 - exp - places;  // digits of the mantissa below the last shown place
        if (drop <= 0) {
            // mantissa is below 10^15, so multiplying by up to 100 stays well inside int64; larger
            // factors go to the general path.
            if (-drop > 2) return false;  // beyond 64 bits: the general path
            scaled = mantissa * kPow10[-drop];
        } else if (drop <= 16) {
            const std::int64_t unit = kPow10[drop];
            // Rounds half away from zero on the dropped digits: 0.5 at zero places has drop 15 and
            // becomes 1.
            scaled = mantissa / unit + (mantissa % unit >= 5 * (unit / 10) ? 1 : 0);
        }  // else: far below the last place, shown as zero
    }
    // Keeps the 64-unit buffer large enough for the padding, digits, point and sign.
    if (wholeZeros > 40) return false;
    // Written from the last digit back: the fraction's places, the point,
    // the whole digits (at least the pattern's zeros), a minus sign only
    // when something other than zero is shown.
    char16_t buf[64];
    char16_t* p = buf + 64;
    std::int64_t rest = scaled;
    for (int i = 0; i < places; ++i, rest /= 10) *--p = char16_t(u'0' + rest % 10);
    if (point) *--p = u'.';
    int digits = 0;
    do {
        *--p = char16_t(u'0' + rest % 10);
        rest /= 10;
        ++digits;
    } while (rest > 0 || digits < wholeZeros);
    // The sign follows the rounded value: -0.001 with "0.00" prints "0.00".
    if (value < 0 && scaled != 0) *--p = u'-';
    out = QString(reinterpret_cast<const QChar*>(p), buf + 64 - p);
    return true;
}

}  // namespace

QString Format(double value, const QString& pattern) {
    int wholeZeros = 0, places = 0;
    bool point = false;
    QString out;
    // The integer path must give the same text as formatDecimal; it returns false when its limits
    // are exceeded, and the general path then runs.
    if (plainZeros(pattern, wholeZeros, places, point) && formatPlain(value, wholeZeros, places, point, out))
        return out;
    // exactZero is value == 0, which also holds for negative zero.
    return formatDecimal(fromDouble(value), pattern, value == 0);
}

QString Format(Currency value, const QString& pattern) {
    // Currency's raw value carries four implied decimal places.
    return formatDecimal(fromRawScaled(value.raw(), 4), pattern, value.isZero());
}

QString Format(std::int64_t value, const QString& pattern) {
    return formatDecimal(fromRawScaled(value, 0), pattern, value == 0);
}

QString Format(const QDateTime& value, const QString& pattern) {
    if (!value.isValid()) return {};
    // With no pattern the date prints the way Variant's text does.
    if (pattern.isEmpty()) return Variant(value).toText();
    const QDate date = value.date();
    const QTime time = value.time();

    // Tokens: runs of one date letter, or literal text.
    struct Token {
        QChar letter;
        int count;
        QString text;
    };
    std::vector<Token> tokens;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar low = c.toLower();
        // Quoted text becomes one literal token; an unterminated quote takes the rest of the
        // pattern.
        if (c == u'"') {
            int j = i + 1;
            QString t;
            while (j < pattern.size() && pattern[j] != u'"') t += pattern[j++];
            tokens.push_back({QChar(), 0, t});
            i = j + 1;
            continue;
        }
        if (c == u'\\' && i + 1 < pattern.size()) {
            tokens.push_back({QChar(), 0, QString(pattern[i + 1])});
            i += 2;
            continue;
        }
        // Letter runs are matched ignoring case and stored lower-cased with their length, so
        // "YYYY" is a y token of length 4.
        if (low == u'y' || low == u'm' || low == u'd' || low == u'h' || low == u'n' || low == u's') {
            int j = i;
            while (j < pattern.size() && pattern[j].toLower() == low) ++j;
            tokens.push_back({low, j - i, QString()});
            i = j;
            continue;
        }
        tokens.push_back({QChar(), 0, QString(c)});
        ++i;
    }

    // Month and day names use the C locale, so they do not follow the system language.
    const QLocale c = QLocale::c();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out;
    QChar prevLetter;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.letter.isNull()) {
            out += t.text;
            continue;
        }
        QChar nextLetter;
        for (std::size_t j = k + 1; j < tokens.size(); ++j)
            if (!tokens[j].letter.isNull()) {
                nextLetter = tokens[j].letter;
                break;
            }
        switch (t.letter.unicode()) {
            case u'y':
                // yyy or longer gives the full year, yy the last two digits, and a single y the
                // day of the year.
                if (t.count >= 3)
                    out += QString::number(date.year());
                else if (t.count == 2)
                    out += two(date.year() % 100);
                else
                    out += QString::number(date.dayOfYear());
                break;
            case u'm': {
                // An m or mm means minutes when the previous date letter was h or the next one is
                // s, with literals in between ignored: "hh:mm" and "mm:ss" give minutes, while
                // "yyyy-mm-dd" gives the month.
                const bool minute = t.count <= 2 && (prevLetter == u'h' || nextLetter == u's');
                if (minute)
                    out += t.count == 2 ? two(time.minute()) : QString::number(time.minute());
                else if (t.count == 1)
                    out += QString::number(date.month());
                else if (t.count == 2)
                    out += two(date.month());
                else
                    out +=
                        c.monthName(date.month(), t.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            }
            case u'd':
                // d and dd are the day of the month; ddd and longer give the short or long weekday
                // name.
                if (t.count == 1)
                    out += QString::number(date.day());
                else if (t.count == 2)
                    out += two(date.day());
                else
                    out += c.dayName(date.dayOfWeek(),
                                     t.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case u'h':
                out += t.count >= 2 ? two(time.hour()) : QString::number(time.hour());
                break;
            case u'n':
                out += t.count >= 2 ? two(time.minute()) : QString::number(time.minute());
                break;
            case u's':
                out += t.count >= 2 ? two(time.second()) : QString::number(time.second());
                break;
            default:
                break;
        }
        // Only letter tokens update prevLetter.
        prevLetter = t.letter;
    }
    return out;
}

QString Format(const Variant& value, const QString& pattern) {
    switch (value.type()) {
        case VarType::Null: {
            // Null prints as empty unless the pattern is numeric; then the fourth section, if
            // there is one, is formatted as a zero value.
            if (pattern.isEmpty() || !isNumberPattern(pattern)) return {};
            const QStringList sections = splitSections(pattern);
            return sections.size() >= 4 ? formatSection(Decimal{}, sections[3]) : QString();
        }
        case VarType::Empty:
            // Empty with a pattern formats as 0.
            return pattern.isEmpty() ? QString() : Format(std::int64_t(0), pattern);
        case VarType::Bool:
            return pattern.isEmpty() ? value.toText()
                                     : Format(std::int64_t(value.asBool() ? -1 : 0), pattern);
        case VarType::Int:
            return Format(value.asInt(), pattern);
        case VarType::Double:
            return Format(value.asDouble(), pattern);
        case VarType::Currency:
            return Format(value.asCurrency(), pattern);
        case VarType::Date:
            if (!pattern.isEmpty() && isNumberPattern(pattern)) return Format(value.toDouble(), pattern);
            return Format(value.asDate(), pattern);
        case VarType::Text: {
            const QString& t = value.asText();
            if (pattern.isEmpty()) return t;
            if (isNumberPattern(pattern)) {
                // A plain decimal text is formatted on its exact digits.
                if (parseNumber(t) && t.indexOf(u'e', 0, Qt::CaseInsensitive) < 0) {
                    Decimal dec;
                    QString s = t.trimmed();
                    s.remove(u',');
                    dec.negative = s.startsWith(u'-');
                    if (s.startsWith(u'-') || s.startsWith(u'+')) s = s.mid(1);
                    const qsizetype p = s.indexOf(u'.');
                    dec.whole = p < 0 ? s : s.left(p);
                    dec.frac = p < 0 ? QString() : s.mid(p + 1);
                    dec.normalise();
                    return formatDecimal(dec, pattern, dec.isZero());
                }
                // Exponent forms go through a double; non-numeric text comes back unchanged.
                if (const auto d = parseNumber(t)) return Format(*d, pattern);
                return t;
            }
            // Under a date pattern, text that parseDate accepts is formatted as a date; other text
            // is returned as it is.
            if (const auto d = parseDate(t)) return Format(*d, pattern);
            return t;
        }
        case VarType::Array:
            break;
    }
    throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch);
}

// --------------------------------------------------------------- strings --

QStringList Split(const QString& text, const QString& delimiter) {
    // Empty text gives an empty list, and an empty delimiter gives the whole text as one item;
    // empty parts are kept, so "a,,b" split on "," gives three items.
    if (text.isEmpty()) return {};
    if (delimiter.isEmpty()) return {text};
    return text.split(delimiter, Qt::KeepEmptyParts);
}

QString Mid(const QString& text, int start, int length) {
    // start is 1-based: below 1 it raises an error, past the end it gives empty text, and a
    // negative length takes the rest.
    if (start < 1) throw Error(QStringLiteral("无效的过程调用或参数"), err::InvalidProcedureCall);
    if (start > text.size()) return {};
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

int InStr(int start, const QString& text, const QString& find) {
    if (start < 1) throw Error(QStringLiteral("无效的过程调用或参数"), err::InvalidProcedureCall);
    if (text.isEmpty()) return 0;
    // For non-empty text, an empty search string is found at start itself, as long as start is at
    // most one past the end.
    if (find.isEmpty()) return start <= text.size() + 1 ? start : 0;
    if (start > text.size()) return 0;
    // Case-sensitive search from the 1-based start, with a 1-based answer: "c" in "abcabc" from 4
    // gives 6.
    const qsizetype p = text.indexOf(find, start - 1, Qt::CaseSensitive);
    return p < 0 ? 0 : int(p) + 1;
}

QString LTrim(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    return text.mid(i);
}

QString RTrim(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ') --n;
    return text.left(n);
}

QString Trim(const QString& text) {
    return LTrim(RTrim(text));
}

namespace {

// Matches one [list] at pattern position p (just after '['); returns the
// position after ']' or -1 for a malformed list.  `hit` tells whether c is in.
int matchList(const QString& pat, int p, QChar c, bool& hit) {
    bool negate = false;
    if (p < pat.size() && pat[p] == u'!') {
        negate = true;
        ++p;
    }
    bool in = false;
    bool first = true;
    // A ']' directly after '[' or '[!' is a member, because first lets the loop take it.
    while (p < pat.size() && (pat[p] != u']' || first)) {
        first = false;
        const QChar lo = pat[p];
        // lo-hi is a range by UTF-16 code unit; a '-' before ']' is a plain member, so "[a-]"
        // matches 'a' or '-'.
        if (p + 2 < pat.size() && pat[p + 1] == u'-' && pat[p + 2] != u']') {
            const QChar hi = pat[p + 2];
            if (c >= lo && c <= hi) in = true;
            p += 3;
        } else {
            if (c == lo) in = true;
            ++p;
        }
    }
    // A list with no closing ']' is malformed.
    if (p >= pat.size()) return -1;
    hit = negate ? !in : in;
    return p + 1;
}

bool likeAt(const QString& s, int i, const QString& pat, int p) {
    while (p < pat.size()) {
        const QChar pc = pat[p];
        if (pc == u'*') {
            while (p < pat.size() && pat[p] == u'*') ++p;
            if (p == pat.size()) return true;
            for (int k = i; k <= s.size(); ++k)
                if (likeAt(s, k, pat, p)) return true;
            return false;
        }
        if (i >= s.size()) return false;
        if (pc == u'?') {
            ++i;
            ++p;
            continue;
        }
        if (pc == u'#') {
            // '#' takes one ASCII digit, while '?' takes any character.
            if (!isAsciiDigit(s[i])) return false;
            ++i;
            ++p;
            continue;
        }
        if (pc == u'[') {
            bool hit = false;
            const int next = matchList(pat, p + 1, s[i], hit);
            // Like raises the error for a malformed list only when matching reaches that list.
            if (next < 0) throw Error(QStringLiteral("无效的模式字符串"), 93);
            if (!hit) return false;
            ++i;
            p = next;
            continue;
        }
        // Plain characters compare exactly, case included.
        if (s[i] != pc) return false;
        ++i;
        ++p;
    }
    // The match must consume the whole text.
    return i == s.size();
}

}  // namespace

bool Like(const QString& text, const QString& pattern) {
    return likeAt(text, 0, pattern, 0);
}

bool IsLikePattern(const QString& pattern) {
    for (int p = 0; p < pattern.size();) {
        if (pattern[p] != u'[') {
            ++p;
            continue;
        }
        bool hit = false;
        // Checks only that each list is closed; the null QChar is only a probe character, and hit
        // is ignored.
        p = matchList(pattern, p + 1, QChar(), hit);
        if (p < 0) return false;
    }
    return true;
}

bool LikeTyped(const QString& text, const QString& pattern) {
    // A malformed pattern gives false here rather than the error that Like can raise.
    return IsLikePattern(pattern) && Like(text, pattern);
}

}  // namespace kv::vb
