// NUMBER arithmetic and conversions as Oracle has them: + - * / on exact
// decimals (a double is read at 15 significant digits, the precision the
// amounts were written with, so 0.7 * 3 is 2.1 and 19.99 * 3 is 59.97),
// a text meeting a number becomes a number or raises ORA-01722, and a
// value written to a NUMBER(p,s) column is rounded to its scale or refused
// (ORA-01438).  A DATE operand of + or - makes date arithmetic (the date
// functions do it).
#include "platform/hostdb/oracle_translator.h"
#include "platform/hostdb/oracle_values.h"

#include "platform/core/gbk.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv::oracle {

namespace {

// Oracle NUMBER's precision. Any 38-digit mantissa fits in a signed __int128, whose maximum is
// about 1.7e38.
constexpr int kMaxDigits = 38;

// Returns 1 for n <= 0. For n up to 38 the result fits in __int128.
__int128 pow10i(int n)
{
    __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// Counts decimal digits of the magnitude, with zero counting as one digit: 1234 gives 4, -7 gives
// 1.
int digitCount(__int128 m)
{
    if (m < 0) m = -m;
    int n = 1;
    while (m >= 10) { m /= 10; ++n; }
    return n;
}

// Drops fraction digits (rounding half away from zero) until the value
// fits in 38 significant digits.
void fit(Decimal& d)
{
    while (d.scale > 0 && digitCount(d.mant) > kMaxDigits) d = roundDecimal(d, d.scale - 1, false);
    // Once every fraction digit is gone, a value still over 38 digits is too large for NUMBER.
    if (digitCount(d.mant) > kMaxDigits) raise(QStringLiteral("ORA-01426: numeric overflow"));
}

// Both operands at one scale; false when that would overflow.
bool align(Decimal& a, Decimal& b)
{
    // Raises the operand with fewer fraction digits to the other's scale. For example, 1.5 (15,
    // scale 1) against 2.25 (225, scale 2) becomes 150, scale 2. When that would exceed 38 digits,
    // it returns false and leaves both operands unchanged.
    Decimal* lo = a.scale < b.scale ? &a : &b;
    const int target = std::max(a.scale, b.scale);
    const int up = target - lo->scale;
    if (up == 0) return true;
    if (digitCount(lo->mant) + up > kMaxDigits) return false;
    lo->mant *= pow10i(up);
    lo->scale = target;
    return true;
}

// Subtraction is addition of the negated b. Each failed alignment rounds the operand with more
// fraction digits by one place, so precision is lost at the least significant end, never at the
// integer end.
Decimal add(Decimal a, Decimal b, bool subtract)
{
    if (subtract) b.mant = -b.mant;
    while (!align(a, b)) {
        // Too many digits on one side: give up the least significant ones.
        Decimal& big = a.scale > b.scale ? a : b;
        big = roundDecimal(big, big.scale - 1, false);
    }
    // Both mantissas are now at one scale, so the sum is exact. fit then trims the result back to
    // 38 digits.
    Decimal r{a.mant + b.mant, a.scale};
    fit(r);
    normalize(r);
    return r;
}

// The product of an m-digit and an n-digit mantissa has at most m+n digits. Keeping m+n at or
// below 38 keeps the product within range. For example, 19.99 * 3 is (1999, 2) * (3, 0), giving
// (5997, 2), or 59.97.
Decimal multiply(Decimal a, Decimal b)
{
    normalize(a);
    normalize(b);
    while (digitCount(a.mant) + digitCount(b.mant) > kMaxDigits) {
        Decimal& big = digitCount(a.mant) >= digitCount(b.mant) ? a : b;
        // The longer operand has no fraction digits left to give up, so the product cannot fit.
        if (big.scale == 0) raise(QStringLiteral("ORA-01426: numeric overflow"));
        big = roundDecimal(big, big.scale - 1, false);
    }
    Decimal r{a.mant * b.mant, a.scale + b.scale};
    fit(r);
    normalize(r);
    return r;
}

// Scales the dividend to about 37 digits, divides the integers, and rounds the last digit from the
// remainder. For example, 1 / 3 uses k = 36: 10^36 / 3 gives 36 threes at scale 36, and remainder
// 1 does not round up.
Decimal divide(Decimal a, Decimal b)
{
    if (b.mant == 0) raise(QStringLiteral("ORA-01476: divisor is equal to zero"));
    normalize(a);
    normalize(b);
    // a.mant * 10^k / b.mant with as many digits as the 128 bits hold.
    const int k = std::max(0, 37 - digitCount(a.mant));
    const __int128 num = a.mant * pow10i(k);
    __int128 q = num / b.mant;
    const __int128 rem = num % b.mant;
    const __int128 absRem = rem < 0 ? -rem : rem, absB = b.mant < 0 ? -b.mant : b.mant;
    // Rounds half away from zero. The quotient's sign is derived from the two operands' signs, not
    // from q, which may be zero.
    if (absRem * 2 >= absB) q += ((num < 0) != (b.mant < 0)) ? -1 : 1;
    Decimal r{q, a.scale + k - b.scale};
    // A negative scale arises when the divisor has more fraction digits than the scaled dividend.
    // The quotient is then multiplied out into an integer.
    if (r.scale < 0) {
        if (digitCount(r.mant) - r.scale > kMaxDigits) raise(QStringLiteral("ORA-01426: numeric overflow"));
        r.mant *= pow10i(-r.scale);
        r.scale = 0;
    }
    fit(r);
    normalize(r);
    return r;
}

// Compares copies at a common scale. When aligning would overflow, it falls back to comparing long
// doubles parsed from the decimal text, which can rank very close distinct values as equal.
int compare(Decimal a, Decimal b)
{
    if (!align(a, b)) {
        const long double x = std::strtold(decimalString(a).c_str(), nullptr);
        const long double y = std::strtold(decimalString(b).c_str(), nullptr);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return a.mant < b.mant ? -1 : a.mant > b.mant ? 1 : 0;
}

// --- + - * / -------------------------------------------------------------------

void fnAdd(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
        // A date plus a number, in either order, adds that many days. The number may be
        // fractional.
        const bool d0 = isDateValue(a[0]), d1 = isDateValue(a[1]);
        if (d0 && d1) raise(QStringLiteral("ORA-00975: date + date not allowed"));
        if (d0 || d1) {
            Decimal days;
            decimalOf(d0 ? a[1] : a[0], &days);
            resultDate(ctx, addDays(dateOf(d0 ? a[0] : a[1]), days));
            return;
        }
        Decimal x, y;
        decimalOf(a[0], &x);
        decimalOf(a[1], &y);
        resultDecimal(ctx, add(x, y, false));
    });
}

void fnSub(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
        const bool d0 = isDateValue(a[0]), d1 = isDateValue(a[1]);
        // Date minus date gives a number through daysBetween rather than a date. Number minus date
        // is refused.
        if (d0 && d1) { resultDecimal(ctx, daysBetween(dateOf(a[1]), dateOf(a[0]))); return; }
        if (d1) raise(QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
        if (d0) {
            Decimal days;
            decimalOf(a[1], &days);
            // Subtracting days is done by adding the negated count.
            days.mant = -days.mant;
            resultDate(ctx, addDays(dateOf(a[0]), days));
            return;
        }
        Decimal x, y;
        decimalOf(a[0], &x);
        decimalOf(a[1], &y);
        resultDecimal(ctx, add(x, y, true));
    });
}

// Multiply and divide share the NULL and DATE checks. The template parameter selects the operation
// at compile time.
template <bool Divide>
void fnMulDiv(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
        if (isDateValue(a[0]) || isDateValue(a[1]))
            raise(QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
        Decimal x, y;
        decimalOf(a[0], &x);
        decimalOf(a[1], &y);
        resultDecimal(ctx, Divide ? divide(x, y) : multiply(x, y));
    });
}

void fnNeg(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal x;
        // decimalOf returns false for NULL, so NULL in gives NULL out.
        if (!decimalOf(a[0], &x)) { sqlite3_result_null(ctx); return; }
        x.mant = -x.mant;
        resultDecimal(ctx, x);
    });
}

// --- conversions -------------------------------------------------------------------

void fnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        // A NULL format gives NULL, as does a NULL value.
        if (argc > 1 && isNull(a[1])) { sqlite3_result_null(ctx); return; }
        QString text;
        if (!valueText(a[0], &text)) { sqlite3_result_null(ctx); return; }
        // With a format, every ',' and '$' anywhere in the text is removed, so '$1,234.50' reads
        // as 1234.50. Without a format those characters make the parse fail.
        if (argc > 1) {
            // The format's group separators and currency signs are not part of the number.
            text.remove(QLatin1Char(','));
            text.remove(QLatin1Char('$'));
        }
        Decimal x;
        const int t = sqlite3_value_type(a[0]);
        // Values that are already numeric skip the text path, so the stripping only affects text
        // input.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) decimalOf(a[0], &x);
        else if (auto d = parseDecimal(text)) x = *d;
        else invalidNumber();
        resultDecimal(ctx, x);
    });
}

// --- rounding -----------------------------------------------------------------------

int placesArg(sqlite3_value* v)
{
    // The place count is truncated toward zero (2.7 becomes 2) and then clamped to -126..127.
    Decimal p;
    decimalOf(v, &p);
    p = roundDecimal(p, 0, true);
    const long long n = static_cast<long long>(p.mant);
    return int(std::clamp(n, -126LL, 127LL));
}

template <bool Truncate>
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0]) || (argc > 1 && isNull(a[1]))) { sqlite3_result_null(ctx); return; }
        // For a date, ROUND and TRUNC work on the date, with 'DD' as the default format.
        if (isDateValue(a[0])) {
            QString fmt = QStringLiteral("DD");
            if (argc > 1) valueText(a[1], &fmt);
            resultDate(ctx, roundDate(dateOf(a[0]), fmt, Truncate));
            return;
        }
        Decimal x;
        decimalOf(a[0], &x);
        // Negative places round left of the point. ROUND(1234.5, -2) takes (12345, scale 1): drop
        // 3 digits, q = 12, remainder 345 does not round up, and the result scales back to 1200.
        resultDecimal(ctx, roundDecimal(x, argc > 1 ? placesArg(a[1]) : 0, Truncate));
    });
}

template <bool Ceiling>
void fnFloorCeil(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal x;
        if (!decimalOf(a[0], &x)) { sqlite3_result_null(ctx); return; }
        // Truncates toward zero, then steps one unit only when a fraction was cut and the sign
        // points the way of the rounding. FLOOR(-2.5) gives -2 - 1 = -3, while CEIL(-2.5) stays at
        // -2.
        Decimal t = roundDecimal(x, 0, true);
        if (compare(t, x) != 0 && ((x.mant > 0) == Ceiling)) t.mant += Ceiling ? 1 : -1;
        resultDecimal(ctx, t);
    });
}

// MOD(m, n) = m - n * TRUNC(m / n); MOD(m, 0) = m.
void fnMod(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal m, n;
        // The bitwise "|" converts both arguments before testing, so a non-numeric text in either
        // raises even when the other is NULL.
        if (!decimalOf(a[0], &m) | !decimalOf(a[1], &n)) { sqlite3_result_null(ctx); return; }
        if (n.mant == 0) { resultDecimal(ctx, m); return; }
        // For MOD(7, -2): 7 / -2 = -3.5 truncates to -3, then 7 - (-2 * -3) = 1. For MOD(-7, 2):
        // -3.5 truncates to -3, then -7 - (2 * -3) = -1. The result takes the dividend's sign.
        const Decimal q = roundDecimal(divide(m, n), 0, true);
        resultDecimal(ctx, add(m, multiply(n, q), true));
    });
}

void fnSign(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal x;
        if (!decimalOf(a[0], &x)) { sqlite3_result_null(ctx); return; }
        // The result is a plain SQLite integer: -1, 0 or 1.
        sqlite3_result_int(ctx, x.mant > 0 ? 1 : x.mant < 0 ? -1 : 0);
    });
}

void fnAbs(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal x;
        if (!decimalOf(a[0], &x)) { sqlite3_result_null(ctx); return; }
        if (x.mant < 0) x.mant = -x.mant;
        resultDecimal(ctx, x);
    });
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal x, y;
        if (!decimalOf(a[0], &x) | !decimalOf(a[1], &y)) { sqlite3_result_null(ctx); return; }
        normalize(y);
        // Integer exponents from 0 to 64 use repeated exact multiplication, so x^0 is 1 even for x
        // = 0.
        if (y.scale == 0 && y.mant >= 0 && y.mant <= 64) {
            Decimal r{1, 0};
            for (int i = 0; i < int(y.mant); ++i) r = multiply(r, x);
            resultDecimal(ctx, r);
            return;
        }
        // Negative integer exponents from -64 to -1 take the reciprocal of the exact power. A zero
        // base then raises ORA-01476 from divide.
        if (y.scale == 0 && y.mant < 0 && y.mant >= -64) {
            Decimal r{1, 0};
            for (int i = 0; i < int(-y.mant); ++i) r = multiply(r, x);
            resultDecimal(ctx, divide(Decimal{1, 0}, r));
            return;
        }
        // Any other exponent is computed in double precision. A negative base is refused here,
        // including one with an integer exponent outside -64..64, such as POWER(-2, 65).
        const double bx = std::strtod(decimalString(x).c_str(), nullptr);
        const double by = std::strtod(decimalString(y).c_str(), nullptr);
        if (bx < 0) raise(QStringLiteral("ORA-01428: argument '%1' is out of range").arg(oracleNumberText(x)));
        resultDecimal(ctx, decimalOfDouble(std::pow(bx, by)));
    });
}

// GREATEST / LEAST compare in the type of the first argument; any NULL
// makes NULL.
template <bool Greatest>
void fnExtreme(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        // greatest and least are registered with a variable argument count, so a call with no
        // arguments reaches this check.
        if (argc < 1) raise(QStringLiteral("ORA-00938: not enough arguments for function"));
        for (int i = 0; i < argc; ++i)
            if (isNull(a[i])) { sqlite3_result_null(ctx); return; }
        // A numeric first argument makes every argument compare as a decimal. A later text
        // argument that is not a number raises through decimalOf.
        const int t = sqlite3_value_type(a[0]);
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
            Decimal best;
            decimalOf(a[0], &best);
            for (int i = 1; i < argc; ++i) {
                Decimal x;
                decimalOf(a[i], &x);
                if (Greatest ? compare(x, best) > 0 : compare(x, best) < 0) best = x;
            }
            resultDecimal(ctx, best);
            return;
        }
        // Otherwise, values compare as the byte strings of their GBK encodings. On a tie the
        // earlier argument is kept. When the first argument is a date, the winner is returned as a
        // date through dateOf.
        int best = 0;
        QString bestText;
        valueText(a[0], &bestText);
        for (int i = 1; i < argc; ++i) {
            QString s;
            valueText(a[i], &s);
            const QByteArray x = toGbk(s), y = toGbk(bestText);
            if (Greatest ? x > y : x < y) { best = i; bestText = s; }
        }
        if (isDateValue(a[0])) { resultDate(ctx, dateOf(a[best])); return; }
        resultText(ctx, bestText);
    });
}

// --- declared types on write -----------------------------------------------------------

// kv_store(value, kind, precision, scale, length, table, column): the value
// a column of the declared type holds, or the error Oracle raises.
//   kind 'N' NUMBER(precision, scale) (0 = not given; scale -1000 = none)
//        'T' VARCHAR2/CHAR(length bytes in GBK)
//        'D' DATE
void fnStore(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
        // The kind is the first character of the second argument.
        const char kind = char(sqlite3_value_text(a[1])[0]);
        const auto columnName = [&] {
            return QStringLiteral("\"%1\".\"%2\"")
                .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(a[5]))).toUpper(),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(a[6]))).toUpper());
        };
        switch (kind) {
        case 'N': {
            if (isDateValue(a[0]))
                raise(QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
            Decimal x;
            decimalOf(a[0], &x);
            const int precision = sqlite3_value_int(a[2]);
            const int scale = sqlite3_value_int(a[3]);
            // A scale of -1000 means no scale, and the value is kept as given. For NUMBER(5,2),
            // 123.456 rounds to 123.46 and has 3 integer digits, within 5 - 2 = 3. 1234.5 has 4
            // and raises ORA-01438. Zero always fits.
            if (scale > -1000) x = roundDecimal(x, scale, false);
            if (precision > 0 && integerDigits(x) > precision - std::max(scale, 0) && x.mant != 0)
                raise(QStringLiteral("ORA-01438: value larger than specified precision allowed for this column"));
            resultDecimal(ctx, x);
            return;
        }
        case 'T': {
            QString s;
            valueText(a[0], &s);
            const int max = sqlite3_value_int(a[4]);
            // The length is counted in GBK bytes, not characters. A maximum of 0 means no limit.
            const int actual = gbkLength(s);
            if (max > 0 && actual > max)
                raise(QStringLiteral("ORA-12899: value too large for column %1 (actual: %2, maximum: %3)")
                          .arg(columnName(), QString::number(actual), QString::number(max)));
            resultText(ctx, s);
            return;
        }
        case 'D': {
            const int t = sqlite3_value_type(a[0]);
            // A number stored into a DATE column is refused. Text and other values go through
            // dateOf.
            if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
                raise(QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got NUMBER"));
            resultDate(ctx, dateOf(a[0]));
            return;
        }
        default:
            // An unknown kind passes the value through unchanged.
            sqlite3_result_value(ctx, a[0]);
        }
    });
}

// kv_single(rows, value): a scalar subquery's value; ORA-01427 when it
// gave more than one row.
void fnSingle(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // Not wrapped in guarded: the error is reported straight to SQLite. A row count of 0 or 1
    // passes the value through.
    if (sqlite3_value_int64(a[0]) > 1) {
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
        return;
    }
    sqlite3_result_value(ctx, a[1]);
}

}  // namespace

// --- the decimal helpers -------------------------------------------------------------

std::optional<Decimal> parseDecimal(const QString& text)
{
    // Accepts an optional sign, digits with at most one point, and an optional exponent, all after
    // trimming. Anything left over gives nullopt. For example, "1.5e2" reads as mantissa 15, scale
    // 1, then exponent 2 makes the scale -1, and the result is 150.
    const QByteArray b = text.trimmed().toLatin1();
    const char* p = b.constData();
    const char* end = p + b.size();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    Decimal d;
    bool any = false, point = false;
    int dropped = 0;
    for (; p < end; ++p) {
        if (*p == '.' && !point) { point = true; continue; }
        if (*p < '0' || *p > '9') break;
        any = true;
        // Digits past 38 are not kept. A dropped integer digit becomes a power of ten through
        // dropped, while dropped fraction digits are cut without rounding.
        if (digitCount(d.mant) >= kMaxDigits) { if (!point) ++dropped; continue; }
        d.mant = d.mant * 10 + (*p - '0');
        if (point) ++d.scale;
    }
    // Input with no digits, such as "", "-" or ".", is not a number. ".5" and "5." are accepted.
    if (!any) return std::nullopt;
    int exp = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool eneg = false;
        if (p < end && (*p == '-' || *p == '+')) eneg = *p++ == '-';
        if (p == end) return std::nullopt;
        // The exponent is capped at 1000 so a long run of digits cannot overflow an int.
        for (; p < end && *p >= '0' && *p <= '9'; ++p) exp = std::min(exp * 10 + (*p - '0'), 1000);
        if (eneg) exp = -exp;
    }
    if (p != end) return std::nullopt;
    exp += dropped;
    d.scale -= exp;
    if (d.scale < 0) {
        // A shift that would need more than 38 digits, as in "1e40", makes the text unparseable.
        if (digitCount(d.mant) - d.scale > kMaxDigits) return std::nullopt;
        d.mant *= pow10i(-d.scale);
        d.scale = 0;
    }
    if (neg) d.mant = -d.mant;
    normalize(d);
    return d;
}

Decimal decimalOfDouble(double v)
{
    if (!std::isfinite(v)) raise(QStringLiteral("ORA-01426: numeric overflow"));
    // Integral doubles below 9e15 convert exactly. Others are printed at 15 significant digits and
    // reparsed, so 0.1 + 0.2 (0.30000000000000004) becomes 0.3. Exponent forms such as "1e+20" go
    // through parseDecimal's exponent branch.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e15) return Decimal{static_cast<long long>(v), 0};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return *parseDecimal(QString::fromLatin1(buf));
}

bool decimalOf(sqlite3_value* v, Decimal* out)
{
    // NULL gives false. Text that cannot be read gives false, and text that is not a number raises
    // through invalidNumber.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: *out = Decimal{sqlite3_value_int64(v), 0}; return true;
    case SQLITE_FLOAT: *out = decimalOfDouble(sqlite3_value_double(v)); return true;
    default: {
        QString s;
        if (!valueText(v, &s)) return false;
        auto d = parseDecimal(s);
        if (!d) invalidNumber();
        *out = *d;
        return true;
    }
    }
}

void normalize(Decimal& d)
{
    // Strips trailing fraction zeros, so (1500, scale 2) becomes (15, scale 0). Zero always gets
    // scale 0.
    if (d.mant == 0) { d.scale = 0; return; }
    while (d.scale > 0 && d.mant % 10 == 0) { d.mant /= 10; --d.scale; }
}

// Cuts the value to `places` fraction digits. Rounding is half away from zero unless truncate is
// set, in which case it goes toward zero. For example, 2.345 to 2 places: (2345, 3) drops one
// digit, q = 234, remainder 5 rounds up, giving 2.35.
Decimal roundDecimal(Decimal d, int places, bool truncate)
{
    const int drop = d.scale - places;
    if (drop <= 0) return d;
    // Every digit lies below the kept place, so the result is the default Decimal.
    if (drop > kMaxDigits + 1) return Decimal{};
    const __int128 div = pow10i(drop);
    __int128 q = d.mant / div;
    const __int128 r = d.mant % div;
    if (!truncate && (r < 0 ? -r : r) * 2 >= div) q += d.mant < 0 ? -1 : 1;
    Decimal out{q, places};
    // For negative places, the mantissa is multiplied back out so the scale is not negative.
    if (places < 0) {
        out.mant *= pow10i(-places);
        out.scale = 0;
    }
    normalize(out);
    return out;
}

Decimal addDecimal(const Decimal& a, const Decimal& b) { return add(a, b, false); }
Decimal multiplyDecimal(const Decimal& a, const Decimal& b) { return multiply(a, b); }
Decimal divideDecimal(const Decimal& a, const Decimal& b) { return divide(a, b); }

// Counts digits left of the point: 0.5 gives 0, 123.4 gives 3.
int integerDigits(const Decimal& d)
{
    const __int128 whole = d.mant / pow10i(d.scale);
    return whole == 0 ? 0 : digitCount(whole);
}

// Each fraction digit is taken from the low end, so a scale larger than the mantissa's digits pads
// zeros. For example, (5, scale 3) gives "0.005". The scale is capped at 80 to stay inside buf.
std::string decimalString(const Decimal& d)
{
    // Digits written backwards into a buffer: at most 39 digits, a point,
    // the leading zeros of a fraction and a sign.
    char buf[128];
    int n = 0;
    unsigned __int128 m = d.mant < 0 ? static_cast<unsigned __int128>(-d.mant) : static_cast<unsigned __int128>(d.mant);
    const int scale = std::min(d.scale, 80);
    for (int i = 0; i < scale; ++i) { buf[n++] = char('0' + int(m % 10)); m /= 10; }
    if (scale > 0) buf[n++] = '.';
    do { buf[n++] = char('0' + int(m % 10)); m /= 10; } while (m > 0);
    if (d.mant < 0) buf[n++] = '-';
    std::string out(static_cast<size_t>(n), '0');
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = buf[n - 1 - i];
    return out;
}

QString oracleNumberText(const Decimal& d)
{
    Decimal n = d;
    normalize(n);
    QString s = QString::fromStdString(decimalString(n));
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

void resultDecimal(sqlite3_context* ctx, Decimal d)
{
    normalize(d);
    // Integral values within int64 become SQLite integers. Everything else becomes a double parsed
    // from the exact text, which can lose digits beyond double precision.
    if (d.scale == 0 && d.mant <= INT64_MAX && d.mant >= INT64_MIN) {
        sqlite3_result_int64(ctx, static_cast<long long>(d.mant));
        return;
    }
    sqlite3_result_double(ctx, std::strtod(decimalString(d).c_str(), nullptr));
}

void addFunction(sqlite3* db, const char* name, int nArg, void (*fn)(sqlite3_context*, int, sqlite3_value**),
                 FunctionHost* host, bool deterministic)
{
    // Innocuous: usable in views and triggers even with trusted_schema off.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // A registration failure throws Error with err::Database, carrying SQLite's message.
    if (sqlite3_create_function_v2(db, name, nArg, flags, host, fn, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Cannot register the function %1: %2")
                        .arg(QLatin1String(name), QString::fromUtf8(sqlite3_errmsg(db))), err::Database);
}

void registerNumberFunctions(sqlite3* db, FunctionHost* host)
{
    // These registrations replace SQLite's built-in functions of the same name and argument count,
    // such as round, abs and trunc, on this connection. to_number is registered for both the one-
    // and two-argument forms, and greatest and least take any number of arguments.
    addFunction(db, "kv_add", 2, fnAdd, host);
    addFunction(db, "kv_sub", 2, fnSub, host);
    addFunction(db, "kv_mul", 2, fnMulDiv<false>, host);
    addFunction(db, "kv_div", 2, fnMulDiv<true>, host);
    addFunction(db, "kv_neg", 1, fnNeg, host);
    addFunction(db, "to_number", 1, fnToNumber, host);
    addFunction(db, "to_number", 2, fnToNumber, host);
    addFunction(db, "kv_to_number", 1, fnToNumber, host);
    addFunction(db, "round", 1, fnRound<false>, host);
    addFunction(db, "round", 2, fnRound<false>, host);
    addFunction(db, "trunc", 1, fnRound<true>, host);
    addFunction(db, "trunc", 2, fnRound<true>, host);
    addFunction(db, "floor", 1, fnFloorCeil<false>, host);
    addFunction(db, "ceil", 1, fnFloorCeil<true>, host);
    addFunction(db, "mod", 2, fnMod, host);
    addFunction(db, "sign", 1, fnSign, host);
    addFunction(db, "abs", 1, fnAbs, host);
    addFunction(db, "power", 2, fnPower, host);
    addFunction(db, "greatest", -1, fnExtreme<true>, host);
    addFunction(db, "least", -1, fnExtreme<false>, host);
    addFunction(db, "kv_store", 7, fnStore, host);
    addFunction(db, "kv_single", 2, fnSingle, host);
}

}  // namespace kv::oracle
