// Text functions with Oracle's NULL rules (an empty text is NULL):
// REPLACE with a NULL or '' replacement removes the searched text and with
// a NULL search returns its input; CONCAT ignores a NULL operand as || does;
// TRIM(LEADING|TRAILING|BOTH c FROM x); LPAD/RPAD count the display width
// of Chinese text as a GBK database does (two columns a character); INSTR
// with start and occurrence; LENGTH of a number counts Oracle's text of it
// (".5"); NVL2; CHR/ASCII in the GBK code page.  Chinese text sorts in GBK
// code order (the collation kv_gbk), as the host's GBK database with a
// binary sort orders it.
#include "platform/hostdb/oracle_translator.h"
#include "platform/hostdb/oracle_values.h"

#include "platform/core/gbk.h"

#include <cstring>
#include <vector>

namespace kv::oracle {

namespace {

void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    QString x, s, r;
    if (!valueText(a[0], &x)) { sqlite3_result_null(ctx); return; }
    if (!valueText(a[1], &s)) { resultText(ctx, x); return; }
    if (argc > 2) valueText(a[2], &r);
    resultText(ctx, x.replace(s, r));
}

void fnConcat2(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QString x, y;
    valueText(a[0], &x);
    valueText(a[1], &y);
    resultText(ctx, x + y);
}

// kv_trim(x, mode, c): mode 'L', 'T' or 'B'; c one character.
void fnTrimFrom(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        QString x, mode, c;
        if (!valueText(a[0], &x) || !valueText(a[2], &c)) { sqlite3_result_null(ctx); return; }
        valueText(a[1], &mode);
        if (c.toStdU32String().size() != 1)
            raise(QStringLiteral("ORA-30001: trim set should have only one character"));
        int b = 0, e = int(x.size());
        if (mode != QLatin1String("T")) while (b < e && x.mid(b, c.size()) == c) b += int(c.size());
        if (mode != QLatin1String("L")) while (e - int(c.size()) >= b && x.mid(e - c.size(), c.size()) == c) e -= int(c.size());
        resultText(ctx, x.mid(b, e - b));
    });
}

int widthOf(const QString& s) { return gbkLength(s); }

template <bool Left>
void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        QString x, pad = QStringLiteral(" ");
        Decimal n;
        if (!valueText(a[0], &x) || !decimalOf(a[1], &n) || (argc > 2 && !valueText(a[2], &pad))) {
            sqlite3_result_null(ctx);
            return;
        }
        const long long width = static_cast<long long>(roundDecimal(n, 0, true).mant);
        if (width <= 0) { sqlite3_result_null(ctx); return; }
        if (width > 4000) raise(QStringLiteral("ORA-01489: result of string concatenation is too long"));
        const int have = widthOf(x);
        if (have >= width) { resultText(ctx, gbkLeft(x, int(width))); return; }
        QString fill;
        int w = 0;
        const std::u32string cycle = pad.toStdU32String();
        for (size_t i = 0; w < width - have; i = (i + 1) % cycle.size()) {
            const QString ch = QString::fromStdU32String(cycle.substr(i, 1));
            const int cw = widthOf(ch);
            if (w + cw > width - have) break;
            fill += ch;
            w += cw;
        }
        resultText(ctx, Left ? fill + x : x + fill);
    });
}

// INSTR(x, s [, start [, occurrence]]): a negative start searches backwards
// from that many characters before the end.
void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    guarded(ctx, [&] {
        QString x, s;
        Decimal start{1, 0}, occ{1, 0};
        if (!valueText(a[0], &x) || !valueText(a[1], &s) || (argc > 2 && !decimalOf(a[2], &start))
            || (argc > 3 && !decimalOf(a[3], &occ))) {
            sqlite3_result_null(ctx);
            return;
        }
        const std::u32string hay = x.toStdU32String(), needle = s.toStdU32String();
        const long long from = static_cast<long long>(roundDecimal(start, 0, true).mant);
        const long long nth = static_cast<long long>(roundDecimal(occ, 0, true).mant);
        if (from == 0) { sqlite3_result_int(ctx, 0); return; }
        if (nth <= 0) raise(QStringLiteral("ORA-01428: argument '%1' is out of range").arg(nth));
        const long long len = static_cast<long long>(hay.size()), nlen = static_cast<long long>(needle.size());
        long long found = 0;
        if (from > 0) {
            for (long long p = from - 1; p + nlen <= len; ++p)
                if (hay.compare(size_t(p), size_t(nlen), needle) == 0 && ++found == nth) {
                    sqlite3_result_int64(ctx, p + 1);
                    return;
                }
        } else {
            for (long long p = std::min(len + from, len - nlen); p >= 0; --p)
                if (hay.compare(size_t(p), size_t(nlen), needle) == 0 && ++found == nth) {
                    sqlite3_result_int64(ctx, p + 1);
                    return;
                }
        }
        sqlite3_result_int(ctx, 0);
    });
}

// LENGTH(x) in characters; a number counts as the text Oracle makes of it
// (LENGTH(0.5) is 2: ".5").
void fnLength(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        const auto* s = sqlite3_value_text(a[0]);
        const int n = sqlite3_value_bytes(a[0]);
        if (n == 0) { sqlite3_result_null(ctx); return; }
        long long chars = 0;
        for (int i = 0; i < n; ++i) chars += (s[i] & 0xC0) != 0x80;
        sqlite3_result_int64(ctx, chars);
        return;
    }
    QString x;
    if (!valueText(a[0], &x)) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int64(ctx, x.toStdU32String().size());
}

void fnNvl2(sqlite3_context* ctx, int, sqlite3_value** a)
{
    sqlite3_result_value(ctx, isNull(a[0]) ? a[2] : a[1]);
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** a)
{
    guarded(ctx, [&] {
        Decimal n;
        if (!decimalOf(a[0], &n)) { sqlite3_result_null(ctx); return; }
        const long long code = static_cast<long long>(roundDecimal(n, 0, true).mant);
        if (code < 0 || code > 0xFFFF) raise(QStringLiteral("ORA-01428: argument '%1' is out of range").arg(code));
        QByteArray bytes;
        if (code > 0xFF) bytes.append(char(code >> 8));
        bytes.append(char(code & 0xFF));
        resultText(ctx, code < 0x80 ? QString(QChar(char16_t(code))) : fromGbk(bytes));
    });
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QString x;
    if (!valueText(a[0], &x)) { sqlite3_result_null(ctx); return; }
    const QByteArray b = toGbk(x.left(x.front().isHighSurrogate() ? 2 : 1));
    long long code = 0;
    for (char c : b) code = code * 256 + static_cast<unsigned char>(c);
    sqlite3_result_int64(ctx, code);
}

// --- GBK order ----------------------------------------------------------------------

// The code point starting at s[i] (well-formed UTF-8 assumed), its length in *n.
char32_t decodeAt(const unsigned char* s, int len, int i, int* n)
{
    const unsigned c = s[i];
    if (c < 0x80 || i + 1 >= len) { *n = 1; return c; }
    if (c < 0xE0) { *n = 2; return char32_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)); }
    if (c < 0xF0 || i + 3 >= len) {
        *n = std::min(3, len - i);
        return *n < 3 ? c : char32_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
    }
    *n = 4;
    return char32_t(((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F));
}

// The GBK code of a character (0 when GBK lacks it), looked up once per
// character and thread and kept.
unsigned gbkCode(char32_t c)
{
    if (c < 0x80) return unsigned(c);
    constexpr unsigned kUnknown = ~0u;
    thread_local std::vector<unsigned> cache;
    if (c < 0x10000 && cache.empty()) cache.assign(0x10000, kUnknown);
    if (c < 0x10000 && cache[c] != kUnknown) return cache[c];
    const QByteArray b = toGbk(QString::fromStdU32String(std::u32string(1, c)));
    unsigned code = 0;
    for (char x : b) code = code * 256 + static_cast<unsigned char>(x);
    if (code == '?') code = 0xFFFF00u + (c & 0xFF);   // characters GBK lacks sort last
    if (c < 0x10000) cache[c] = code;
    return code;
}

// Compares texts as their GBK bytes compare: equal UTF-8 prefixes are
// skipped, and the first differing characters decide by their GBK codes.
int collateGbk(void*, int la, const void* va, int lb, const void* vb)
{
    const auto* a = static_cast<const unsigned char*>(va);
    const auto* b = static_cast<const unsigned char*>(vb);
    int i = 0;
    // Back up to the start of the character holding the first difference.
    while (i < la && i < lb && a[i] == b[i]) ++i;
    while (i > 0 && ((i < la && (a[i] & 0xC0) == 0x80) || (i < lb && (b[i] & 0xC0) == 0x80))) --i;
    if (i == la || i == lb) return la == lb ? 0 : (la < lb ? -1 : 1);
    int na = 0, nb = 0;
    const unsigned ca = gbkCode(decodeAt(a, la, i, &na)), cb = gbkCode(decodeAt(b, lb, i, &nb));
    // A single-byte code compares with the lead byte of a double-byte one.
    const unsigned ka = ca > 0xFF ? ca : ca << 8, kb = cb > 0xFF ? cb : cb << 8;
    if (ka != kb) return ka < kb ? -1 : 1;
    return collateGbk(nullptr, la - i - na, a + i + na, lb - i - nb, b + i + nb);
}

}  // namespace

void registerTextFunctions(sqlite3* db, FunctionHost* host)
{
    addFunction(db, "replace", 2, fnReplace, host);
    addFunction(db, "replace", 3, fnReplace, host);
    addFunction(db, "concat", 2, fnConcat2, host);
    addFunction(db, "kv_trim", 3, fnTrimFrom, host);
    addFunction(db, "lpad", 2, fnPad<true>, host);
    addFunction(db, "lpad", 3, fnPad<true>, host);
    addFunction(db, "rpad", 2, fnPad<false>, host);
    addFunction(db, "rpad", 3, fnPad<false>, host);
    addFunction(db, "instr", 2, fnInstr, host);
    addFunction(db, "instr", 3, fnInstr, host);
    addFunction(db, "instr", 4, fnInstr, host);
    addFunction(db, "length", 1, fnLength, host);
    addFunction(db, "nvl2", 3, fnNvl2, host);
    addFunction(db, "chr", 1, fnChr, host);
    addFunction(db, "ascii", 1, fnAscii, host);
    if (sqlite3_create_collation_v2(db, "kv_gbk", SQLITE_UTF8, nullptr, collateGbk, nullptr) != SQLITE_OK)
        raise(QStringLiteral("Cannot register the GBK collation: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

}  // namespace kv::oracle
