// The Oracle built-ins the host's statements use, registered on a SQLite
// handle.  Oracle rules kept here: an empty text is NULL, DECODE matches NULL
// with NULL, || ignores NULL operands, LIKE is case-sensitive, UPPER knows
// every alphabet, SUBSTR counts position 0 as 1, MOD takes the dividend's
// sign, and SUM/AVG add decimal amounts exactly.
#include "platform/hostdb/oracle_translator.h"

#include "platform/core/error.h"
#include "platform/hostdb/oracle_format.h"
#include "platform/hostdb/oracle_values.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kv::oracle {


// Every text result of these functions goes through here, so a function that produces "" returns
// NULL.
void resultText(sqlite3_context* ctx, const QString& s)
{
    if (s.isEmpty()) { sqlite3_result_null(ctx); return; }
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before u is destroyed at the end of this
    // function.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Passes the byte length explicitly, so the message does not need to be NUL-terminated.
void resultError(sqlite3_context* ctx, const QString& msg)
{
    const QByteArray u = msg.toUtf8();
    sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

// The value as Oracle would see it in a text context; null when NULL or ''.
bool valueText(sqlite3_value* v, QString* out)
{
    // Integers print in full, and floats use numberText so that 0.5 reads as Oracle prints it.
    // Texts and blobs fall to the default branch and are read as UTF-8.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: *out = QString::number(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: *out = numberText(sqlite3_value_double(v)); return true;
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        // An empty text counts as NULL here, so callers that test the return value treat '' as
        // absent.
        if (!t || n == 0) return false;
        *out = QString::fromUtf8(t, n);
        return true;
    }
    }
}

// Numeric value of an argument (texts converted as SQLite does with numeric
// affinity).  Returns SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_NULL; a text
// that is not a number gives SQLITE_TEXT.
static int numeric(sqlite3_value* v, long long* i, double* d)
{
    // sqlite3_value_numeric_type may convert a numeric-looking text in place; the returned type
    // tells which of *i or *d was set.
    int t = sqlite3_value_numeric_type(v);
    // For SQLITE_FLOAT only *d is written, so callers must not read *i in that case.
    if (t == SQLITE_INTEGER) { *i = sqlite3_value_int64(v); *d = double(*i); }
    else if (t == SQLITE_FLOAT) { *d = sqlite3_value_double(v); }
    else if (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0) t = SQLITE_NULL;
    return t;
}

bool isNull(sqlite3_value* v)
{
    // The same test as valueText's false result, without building the string.
    return sqlite3_value_type(v) == SQLITE_NULL
        || (sqlite3_value_type(v) == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

namespace {

// --- NVL, DECODE, || -----------------------------------------------------------

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // sqlite3_result_value copies the chosen argument, so the result keeps its SQLite type, e.g.
    // an integer stays an integer.
    sqlite3_result_value(ctx, isNull(a[0]) ? a[1] : a[0]);
}

// Oracle compares DECODE's expression with each search value in the type of
// the first search value.
bool decodeMatches(sqlite3_value* e, sqlite3_value* s, bool numericCompare)
{
    // NULL (or '') matches only NULL (or '').
    const bool en = isNull(e), sn = isNull(s);
    if (en || sn) return en && sn;
    if (numericCompare) {
        long long ei = 0, si = 0;
        double ed = 0, sd = 0;
        const int et = numeric(e, &ei, &ed), st = numeric(s, &si, &sd);
        // With a numeric first search value, a text on either side that does not read as a number
        // fails the whole call.
        if (et == SQLITE_TEXT || st == SQLITE_TEXT) throw Error(QStringLiteral("ORA-01722: invalid number"), err::Database);
        // Two integers compare as int64, so large keys are not merged by double rounding.
        if (et == SQLITE_INTEGER && st == SQLITE_INTEGER) return ei == si;
        return ed == sd;
    }
    // Both sides are known to be non-null here, so the two valueText calls always fill the
    // strings.
    QString et, st;
    valueText(e, &et);
    valueText(s, &st);
    return et == st;
}

// Needs at least an expression and one search/result pair; any arguments beyond those pairs supply
// the default.
void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (argc < 3) throw Error(QStringLiteral("ORA-00938: not enough arguments for function DECODE"), err::Database);
        // This reads the stored type, not numeric affinity: a text '5' as first search value gives
        // a text comparison.
        const int firstType = sqlite3_value_type(a[1]);
        const bool numericCompare = firstType == SQLITE_INTEGER || firstType == SQLITE_FLOAT;
        int i = 1;
        // Walks the (search, result) pairs. With argc 6, pairs start at 1 and 3; the loop ends at
        // i 5, which is then the default. With argc 5 it ends at 5 = argc, and the result is NULL.
        for (; i + 1 < argc; i += 2) {
            if (decodeMatches(a[0], a[i], numericCompare)) {
                sqlite3_result_value(ctx, a[i + 1]);
                return;
            }
        }
        if (i < argc) sqlite3_result_value(ctx, a[i]);
        else sqlite3_result_null(ctx);
    });
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    QString out;
    for (int i = 0; i < argc; ++i) {
        QString s;
        // NULL and '' operands add nothing; if all are empty, resultText turns the empty result
        // into NULL.
        if (valueText(a[i], &s)) out += s;
    }
    resultText(ctx, out);
}

// --- dates ---------------------------------------------------------------------

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The current date text comes from the host, not from the local clock.
    resultText(ctx, hostOf(ctx)->sysdateText());
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    QString u = hostOf(ctx)->userName();
    QString up;
    // Only ASCII letters are uppercased; other characters pass through unchanged.
    for (QChar c : u) up += (c.unicode() < 128) ? c.toUpper() : c;
    resultText(ctx, up);
}

// A NULL argument leaves s empty, which fails parsing and raises ORA-01861 instead of giving NULL.
QDateTime dateArg(sqlite3_value* v)
{
    QString s;
    valueText(v, &s);
    const auto dt = parseDateText(s);
    if (!dt) throw Error(QStringLiteral("ORA-01861: literal does not match format string (%1)").arg(s), err::Database);
    return *dt;
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        QString text;
        if (!valueText(a[0], &text)) { sqlite3_result_null(ctx); return; }
        if (argc < 2) {
            // Without a model, the text must be in the form parseDateText reads, and the result is
            // re-emitted in canonical form.
            const auto dt = parseDateText(text);
            if (!dt) throw Error(QStringLiteral("ORA-01861: literal does not match format string"), err::Database);
            resultText(ctx, canonicalDate(*dt));
            return;
        }
        QString fmt;
        if (!valueText(a[1], &fmt)) { sqlite3_result_null(ctx); return; }
        // Defaults for a missing year or month follow the host's date; if that text does not
        // parse, QDate() lets toDate use the local date.
        const auto today = parseDateText(hostOf(ctx)->sysdateText());
        resultText(ctx, toDate(text, fmt, today ? today->date() : QDate()));
    });
}

// The argument's type and the model pick the conversion. A number model requires a numeric value,
// a date model requires a non-number, and with no model the value is returned as text.
void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
        QString fmt;
        const bool hasFmt = argc >= 2 && valueText(a[1], &fmt);
        // An explicit NULL or '' model gives NULL, as with any other NULL argument.
        if (argc >= 2 && !hasFmt) { sqlite3_result_null(ctx); return; }
        if (!hasFmt) {
            // A number as Oracle writes it; a text stays as it is ("0012").
            QString s;
            valueText(a[0], &s);
            resultText(ctx, s);
            return;
        }
        long long i = 0;
        double d = 0;
        // numeric() also accepts numeric-looking text, so TO_CHAR('12.5', '99.9') formats the
        // number.
        const int t = numeric(a[0], &i, &d);
        const bool isNumber = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
        if (isNumberFormat(fmt)) {
            if (!isNumber) throw Error(QStringLiteral("ORA-01722: invalid number"), err::Database);
            QString dec;
            if (t == SQLITE_INTEGER) {
                dec = QString::number(i);
            } else {
                char buf[64];
                // %.15g may produce an exponent form such as "1e+20", which toPlain accepts.
                std::snprintf(buf, sizeof buf, "%.15g", d);
                dec = QString::fromLatin1(buf);
            }
            resultText(ctx, formatNumber(dec, fmt));
            return;
        }
        // A number with a model that isNumberFormat rejects is refused instead of being read as a
        // date.
        if (isNumber) throw Error(QStringLiteral("ORA-01481: invalid number format model"), err::Database);
        // A value that is not a number must be a date text in parseDateText's form, otherwise
        // dateArg raises ORA-01861.
        resultText(ctx, formatDate(dateArg(a[0]), fmt));
    });
}

// --- texts ---------------------------------------------------------------------

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    QString s;
    if (!valueText(a[0], &s) || isNull(a[1]) || (argc > 2 && isNull(a[2]))) { sqlite3_result_null(ctx); return; }
    // Positions count Unicode code points, so a character outside the BMP counts as one.
    const std::u32string u = s.toStdU32String();
    const long long len = static_cast<long long>(u.size());
    // Position and length are truncated toward zero, so 2.9 acts as 2 and -1.5 as -1.
    long long pos = static_cast<long long>(std::trunc(sqlite3_value_double(a[1])));
    if (pos == 0) pos = 1;
    // A negative position counts from the end: with length 5, -2 becomes 4 and yields the last two
    // characters.
    if (pos < 0) pos = len + pos + 1;
    if (pos < 1 || pos > len) { sqlite3_result_null(ctx); return; }
    long long count = len - pos + 1;
    if (argc > 2) {
        const long long c = static_cast<long long>(std::trunc(sqlite3_value_double(a[2])));
        // A length below 1 gives NULL, not an empty text.
        if (c < 1) { sqlite3_result_null(ctx); return; }
        count = std::min(count, c);
    }
    // count is already capped at the characters remaining, so substr never reads past the end.
    resultText(ctx, QString::fromStdU32String(u.substr(size_t(pos - 1), size_t(count))));
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QString s;
    if (!valueText(a[0], &s)) { sqlite3_result_null(ctx); return; }
    resultText(ctx, s.toUpper());
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QString s;
    if (!valueText(a[0], &s)) { sqlite3_result_null(ctx); return; }
    resultText(ctx, s.toLower());
}

template <bool Left, bool Right>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    // Without a second argument only blanks are trimmed; a NULL or '' set gives NULL.
    QString s, set = QStringLiteral(" ");
    if (!valueText(a[0], &s) || (argc > 1 && !valueText(a[1], &set))) { sqlite3_result_null(ctx); return; }
    int b = 0, e = int(s.size());
    // Each character of set is removable on its own, in any order: RTRIM('xxabyx', 'xy') gives
    // 'xxab'.
    if (Left) while (b < e && set.contains(s[b])) ++b;
    if (Right) while (e > b && set.contains(s[e - 1])) --e;
    // A text made only of set characters trims to '' and so returns NULL.
    resultText(ctx, s.mid(b, e - b));
}

// Case-sensitive LIKE on characters; % any run, _ one character.
bool likeMatch(const std::u32string& p, const std::u32string& s, char32_t esc, bool hasEsc)
{
    // Single-pass matching with backtracking to the last '%'. On a mismatch, the pattern restarts
    // after that '%' and the '%' takes one more character of s. For "a%c" against "abbc", the '%'
    // grows over both b's before 'c' matches.
    size_t pi = 0, si = 0, starP = std::u32string::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            char32_t pc = p[pi];
            // The escape character makes the next pattern character a literal. An escape in the
            // last pattern position is compared as an ordinary character, and a failed escaped
            // match falls to the backtrack below.
            if (hasEsc && pc == esc && pi + 1 < p.size()) {
                if (p[pi + 1] == s[si]) { pi += 2; ++si; continue; }
            } else if (pc == U'%') {
                starP = pi++;
                starS = si;
                continue;
            } else if (pc == U'_' || pc == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        // With no earlier '%' there is nothing to retry, so the match fails.
        if (starP == std::u32string::npos) return false;
        pi = starP + 1;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == U'%') ++pi;
    return pi == p.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    QString pattern, value, esc;
    // SQLite calls like(pattern, value) for "value LIKE pattern", so the pattern comes first; a
    // NULL or '' on either side gives NULL.
    if (!valueText(a[0], &pattern) || !valueText(a[1], &value)) { sqlite3_result_null(ctx); return; }
    bool hasEsc = false;
    if (argc > 2) {
        if (!valueText(a[2], &esc)) { sqlite3_result_null(ctx); return; }
        // The escape must be exactly one code point; a multi-character text is refused with
        // ORA-01425.
        if (esc.toStdU32String().size() != 1) {
            sqlite3_result_error(ctx, "ORA-01425: escape character must be character string of length 1", -1);
            return;
        }
        hasEsc = true;
    }
    const std::u32string e = esc.toStdU32String();
    // The result is 1 or 0; e[0] is read only when an escape was given.
    sqlite3_result_int(ctx, likeMatch(pattern.toStdU32String(), value.toStdU32String(), hasEsc ? e[0] : 0, hasEsc));
}

// --- numbers -------------------------------------------------------------------


// --- exact SUM / AVG -------------------------------------------------------------

// A decimal kept as a 128-bit integer scaled by 10^scale (SQLite hands the
// aggregate context zero-filled, so every member starts at zero/false).  Each binary
// floating-point input is first taken at 15 significant digits, the
// precision at which the stored amounts were written.
struct SumAcc {
    __int128 mant = 0;
    // The number of decimal places in mant, only ever raised so that every added value fits
    // exactly.
    int scale = 0;
    bool any = false;
    // Set once any floating-point input is seen; SUM then returns a double even when the total is
    // whole.
    bool anyFloat = false;
    // The number of non-null inputs, used only as AVG's divisor.
    long long count = 0;
    // Sticky: once set, finalisation reports ORA-01426 whatever is added afterwards.
    bool overflow = false;
};

// 10^38 is the largest power of ten that fits in a signed 128-bit integer, so callers keep n
// within that.
__int128 pow10i(int n)
{
    __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

void addScaled(SumAcc& acc, __int128 m, int scale)
{
    if (scale > acc.scale) {
        // Raising the accumulator by more than 20 places is treated as overflow instead of being
        // attempted.
        if (scale - acc.scale > 20) { acc.overflow = true; return; }
        acc.mant *= pow10i(scale - acc.scale);
        acc.scale = scale;
    } else if (scale < acc.scale) {
        m *= pow10i(acc.scale - scale);
    }
    acc.mant += m;
    // Totals beyond ±10^36 set overflow, which leaves headroom below the 128-bit limit.
    const __int128 limit = pow10i(36);
    if (acc.mant > limit || acc.mant < -limit) acc.overflow = true;
}

void addDouble(SumAcc& acc, double d)
{
    if (!std::isfinite(d)) { acc.overflow = true; return; }
    char buf[64];
    // The mantissa digits and the exponent are read back from the formatted text. 0.1 gives
    // "1.00000000000000e-01", so m = 10^14, fracDigits 14 and exp -1, hence scale 15.
    std::snprintf(buf, sizeof buf, "%.14e", d);   // 15 significant digits: d.dddddddddddddde±x
    const char* p = buf;
    bool neg = false;
    if (*p == '-') { neg = true; ++p; }
    __int128 m = 0;
    int fracDigits = 0;
    bool afterPoint = false;
    for (; *p && *p != 'e'; ++p) {
        if (*p == '.') { afterPoint = true; continue; }
        m = m * 10 + (*p - '0');
        if (afterPoint) ++fracDigits;
    }
    const int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    int scale = fracDigits - exp;
    // Trailing zeros are dropped while scale allows: 0.1 ends as m 1 at scale 1, so exactly one
    // tenth is added.
    while (scale > 0 && m % 10 == 0) { m /= 10; --scale; }
    // Large values such as 1e20 give a negative scale (14 - 20 = -6), which is folded into m as
    // 10^20 at scale 0.
    if (scale < 0) {
        if (-scale > 20) { acc.overflow = true; return; }
        m *= pow10i(-scale);
        scale = 0;
    }
    // Values needing more than 30 decimal places are dropped instead of widening the accumulator.
    if (scale > 30) return;   // below any amount's precision
    addScaled(acc, neg ? -m : m, scale);
}

// Prints mant and inserts the point scale digits from the right, padding with zeros so that one
// digit precedes it: mant 5 at scale 2 gives "0.05".
std::string accString(const SumAcc& acc)
{
    __int128 m = acc.mant;
    const bool neg = m < 0;
    if (neg) m = -m;
    std::string digits;
    do { digits.insert(digits.begin(), char('0' + int(m % 10))); m /= 10; } while (m > 0);
    if (acc.scale > 0) {
        if (int(digits.size()) <= acc.scale) digits.insert(0, size_t(acc.scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - size_t(acc.scale), ".");
    }
    return (neg ? "-" : "") + digits;
}

// SQLite's aggregate context is only 8-byte aligned: the running decimal is
// copied in and out of it rather than used in place.
SumAcc loadAcc(sqlite3_context* ctx, bool create, bool* exists)
{
    SumAcc acc;
    // Asking for 0 bytes returns null when no step ever ran, which lets the final functions tell
    // an empty group apart.
    void* mem = sqlite3_aggregate_context(ctx, create ? int(sizeof(SumAcc)) : 0);
    *exists = mem != nullptr;
    if (mem) std::memcpy(static_cast<void*>(&acc), mem, sizeof(SumAcc));   // zero-filled at first use
    return acc;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** a)
{
    bool exists = false;
    SumAcc acc = loadAcc(ctx, true, &exists);
    // With a non-zero size, a null block can only mean SQLite failed to allocate.
    if (!exists) { sqlite3_result_error_nomem(ctx); return; }
    long long i = 0;
    double d = 0;
    const int t = numeric(a[0], &i, &d);
    // NULL and '' inputs are skipped entirely, so they neither add nor count toward AVG.
    if (t == SQLITE_NULL) return;
    if (t == SQLITE_TEXT) { sqlite3_result_error(ctx, "ORA-01722: invalid number", -1); return; }
    acc.any = true;
    ++acc.count;
    if (t == SQLITE_INTEGER) {
        addScaled(acc, i, 0);
    } else {
        acc.anyFloat = true;
        addDouble(acc, d);
    }
    // Writes the updated copy back; the same block is returned again because it already exists.
    std::memcpy(sqlite3_aggregate_context(ctx, int(sizeof(SumAcc))), static_cast<const void*>(&acc), sizeof(SumAcc));
}

void sumFinal(sqlite3_context* ctx)
{
    bool exists = false;
    const SumAcc acc = loadAcc(ctx, false, &exists);
    if (!exists || !acc.any) { sqlite3_result_null(ctx); return; }
    if (acc.overflow) { sqlite3_result_error(ctx, "ORA-01426: numeric overflow", -1); return; }
    // Pure integer totals that fit in int64 come back as integers; all other totals come back as
    // doubles.
    if (!acc.anyFloat && acc.scale == 0 && acc.mant <= INT64_MAX && acc.mant >= INT64_MIN) {
        sqlite3_result_int64(ctx, static_cast<long long>(acc.mant));
        return;
    }
    // The exact decimal is rounded to double once, so 0.1 + 0.2 returns the double nearest 0.3
    // instead of an accumulated binary error.
    sqlite3_result_double(ctx, std::strtod(accString(acc).c_str(), nullptr));
}

void avgFinal(sqlite3_context* ctx)
{
    bool exists = false;
    const SumAcc acc = loadAcc(ctx, false, &exists);
    if (!exists || !acc.any) { sqlite3_result_null(ctx); return; }
    if (acc.overflow) { sqlite3_result_error(ctx, "ORA-01426: numeric overflow", -1); return; }
    // long double keeps more precision for the division than the double result needs.
    const long double sum = std::strtold(accString(acc).c_str(), nullptr);
    const double avg = static_cast<double>(sum / static_cast<long double>(acc.count));
    // Back to 15 significant digits, as Oracle's decimal quotient would print.
    char buf[64];
    // 1 and 2 give sum 3 and count 2, so 1.5; the result is always a double, even for integer
    // inputs.
    std::snprintf(buf, sizeof buf, "%.15g", avg);
    sqlite3_result_double(ctx, std::strtod(buf, nullptr));
}

// --- hierarchical walk ----------------------------------------------------------

// Path of a walked row: the parent's path followed by the row's key and a
// terminator that sorts below every character, so that sorting by path
// gives pre-order (a row right before its subtree, subtrees contiguous).
// A key already on the path is a loop.
void fnWalkPath(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // a[0] is the parent's path (NULL at a root) and a[1] is the row's key. Root A gives
    // "\x01A\x01", and its child B gives "\x01A\x01B\x01". If B's child had key A, "\x01A\x01" is
    // found and the call raises ORA-01436.
    QString key;
    valueText(a[1], &key);
    const std::string k = key.toStdString();
    std::string path;
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        // A root path starts with the terminator, so every key on the path is enclosed on both
        // sides and the loop search matches whole keys only.
        path = "\x01";
    } else {
        path.assign(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), size_t(sqlite3_value_bytes(a[0])));
        if (path.find("\x01" + k + "\x01") != std::string::npos) {
            sqlite3_result_error(ctx, "ORA-01436: CONNECT BY loop in user data", -1);
            return;
        }
    }
    path += k;
    path += '\x01';
    sqlite3_result_text(ctx, path.data(), int(path.size()), SQLITE_TRANSIENT);
}

void add(sqlite3* db, const char* name, int nArg, void (*fn)(sqlite3_context*, int, sqlite3_value**),
         FunctionHost* host, bool deterministic = true)
{
    // Innocuous: usable in views and triggers even with trusted_schema off.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // No step or final callback makes this a scalar function; host is passed as the function's
    // user data.
    if (sqlite3_create_function_v2(db, name, nArg, flags, host, fn, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Cannot register the function %1: %2")
                        .arg(QLatin1String(name), QString::fromUtf8(sqlite3_errmsg(db))), err::Database);
}

}  // namespace

// Registers every function on one connection, and throws on the first registration SQLite refuses.
// Each argument count is a separate SQLite registration, which is why to_date, to_char, substr,
// ltrim, rtrim and like appear twice.
void registerFunctions(sqlite3* db, FunctionHost* host)
{
    add(db, "nvl", 2, fnNvl, host);
    add(db, "decode", -1, fnDecode, host);
    add(db, "kv_concat", -1, fnConcat, host);
    add(db, "kv_sysdate", 0, fnSysdate, host, false);
    add(db, "kv_user", 0, fnUser, host, false);
    // The one-argument form uses the fixed date-text reading, the two-argument form the model.
    add(db, "to_date", 1, fnToDate, host);
    add(db, "to_date", 2, fnToDate, host);
    add(db, "to_char", 1, fnToChar, host);
    add(db, "to_char", 2, fnToChar, host);
    add(db, "substr", 2, fnSubstr, host);
    add(db, "substr", 3, fnSubstr, host);
    add(db, "upper", 1, fnUpper, host);
    add(db, "lower", 1, fnLower, host);
    add(db, "ltrim", 1, fnTrim<true, false>, host);
    add(db, "ltrim", 2, fnTrim<true, false>, host);
    add(db, "rtrim", 1, fnTrim<false, true>, host);
    add(db, "rtrim", 2, fnTrim<false, true>, host);
    // Only a one-argument trim is registered here.
    add(db, "trim", 1, fnTrim<true, true>, host);
    add(db, "like", 2, fnLike, host);
    add(db, "like", 3, fnLike, host);
    add(db, "kv_walk_path", 2, fnWalkPath, host, false);
    registerNumberFunctions(db, host);
    registerDateFunctions(db, host);
    registerTextFunctions(db, host);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // SUM and AVG share sumStep and the SumAcc layout; they differ only in the final callback.
    if (sqlite3_create_function_v2(db, "sum", 1, flags, host, nullptr, sumStep, sumFinal, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "avg", 1, flags, host, nullptr, sumStep, avgFinal, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Cannot register SUM/AVG: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))),
                    err::Database);
}

}  // namespace kv::oracle
