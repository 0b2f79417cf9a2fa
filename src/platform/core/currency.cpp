/*
 * Fixed-point currency holding the value times 10^4 in a signed 64-bit raw integer. Arithmetic is
 * done in 128 bits and passed through checked, which throws Overflow when a result leaves the
 * 64-bit range. divRound rounds a quotient to the nearest value, with ties going either away from
 * zero or to even. parse reads decimal text with a sign, thousands commas and an exponent,
 * rounding extra decimals half to even; fromDouble goes through that text. format and
 * toShortString render a value with ties rounded away from zero.
 */
#include "currency.h"

#include "error.h"

#include <cmath>
#include <limits>

namespace kv {
namespace {

using i64 = std::int64_t;
using i128 = __int128;

i64 checked(i128 v) {
    if (v > std::numeric_limits<i64>::max() || v < std::numeric_limits<i64>::min())
        throw Error(QStringLiteral("溢出"), err::Overflow);
    return i64(v);
}

// Divides v by d (d > 0) rounding to the nearest, ties by `bankers`.
i128 divRound(i128 v, i128 d, bool bankers) {
    // C++ division truncates toward zero and the remainder takes v's sign, so the tie test works
    // on |r|.
    i128 q = v / d;
    i128 r = v % d;
    if (r == 0) return q;
    const bool neg = v < 0;
    i128 twice = (neg ? -r : r) * 2;
    // For v=25, d=10: q=2 and twice=10=d is a tie; away from zero gives 3, while bankers keeps 2
    // because q is even. For v=-25, away from zero gives -3.
    if (twice > d || (twice == d && (!bankers || (q % 2 != 0))))
        q += neg ? -1 : 1;
    return q;
}

i64 pow10(int n) {
    i64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

Currency Currency::fromDouble(double v) {
    // The limit is the largest whole value whose raw form fits in 64 bits.
    if (!std::isfinite(v) || std::fabs(v) > 922337203685477.0)
        throw Error(QStringLiteral("溢出"), err::Overflow);
    // Go through the shortest decimal text of the double, so 100.004 is
    // 100.004 and not 100.00399999….
    auto c = parse(QString::number(v, 'g', 17));
    const auto shortest = parse(QString::number(v, 'g', 15));
    // The 15-digit text wins whenever it parses; the 17-digit text is the fallback.
    if (shortest) c = shortest;
    if (!c) throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch);
    return *c;
}

std::optional<Currency> Currency::parse(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int i = 0;
    bool neg = false;
    if (t[i] == u'+' || t[i] == u'-') { neg = t[i] == u'-'; ++i; }
    QString digits;
    int fracDigits = 0;
    bool seenPoint = false, any = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t[i];
        // Only ASCII digits count; any other character ends the digits, and the trailing-text
        // check then rejects the input.
        if (ch.isDigit() && ch.unicode() < 128) {
            digits += ch;
            any = true;
            if (seenPoint) ++fracDigits;
        } else if (ch == u'.' && !seenPoint) {
            seenPoint = true;
        } else if (ch == u',' && !seenPoint) {
            continue;  // thousands separator as VB accepts it
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) { eneg = t[i] == u'-'; ++i; }
        int e = 0;
        bool edig = false;
        // An exponent above 400 is rejected at once so that e cannot overflow.
        for (; i < t.size() && t[i].isDigit(); ++i) { e = e * 10 + t[i].digitValue(); edig = true; if (e > 400) return std::nullopt; }
        if (!edig) return std::nullopt;
        exponent = eneg ? -e : e;
    }
    // Any trailing text rejects the whole input: "12abc" gives nullopt.
    if (i != t.size()) return std::nullopt;
    // value = digits * 10^(exponent - fracDigits); we want value * 10^4.
    int shift = exponent - fracDigits + 4;
    // Strip leading zeros to keep the integer small.
    int start = 0;
    while (start < digits.size() - 1 && digits[start] == u'0') ++start;
    digits = digits.mid(start);
    if (shift >= 0) {
        // More than 20 digits cannot fit in 64 bits. Example: "1.5" has digits "15" with one
        // decimal, so shift = 3 and raw = 15000.
        if (digits.size() + shift > 20) return std::nullopt;
        i128 v = 0;
        for (QChar c : digits) v = v * 10 + c.digitValue();
        for (int k = 0; k < shift; ++k) v *= 10;
        if (neg) v = -v;
        if (v > std::numeric_limits<i64>::max() || v < std::numeric_limits<i64>::min()) return std::nullopt;
        return fromRaw(i64(v));
    }
    // Too many decimals: keep the digits that matter plus one round step.
    const int drop = -shift;
    // Here every digit is dropped and more: "0.000001" gives digits "1" with drop 2, which is
    // below half a unit, so 0.
    if (drop >= digits.size() + 1) return fromRaw(0);
    const QString keep = digits.left(digits.size() - drop);
    const QString rest = digits.mid(digits.size() - drop);
    if (keep.size() > 20) return std::nullopt;
    i128 v = 0;
    for (QChar c : keep) v = v * 10 + c.digitValue();
    // Round half to even on the dropped digits.
    const int first = rest[0].digitValue();
    bool beyond = false;
    for (int k = 1; k < rest.size(); ++k) if (rest[k] != u'0') { beyond = true; break; }
    // "1.00005" keeps 10000, which is even, so it stays 1.0000; "1.00015" keeps 10001, which is
    // odd, so it becomes 10002.
    if (first > 5 || (first == 5 && (beyond || (v % 2 != 0)))) v += 1;
    if (neg) v = -v;
    if (v > std::numeric_limits<i64>::max() || v < std::numeric_limits<i64>::min()) return std::nullopt;
    return fromRaw(i64(v));
}

Currency Currency::roundedAwayFromZero(int places) const {
    if (places >= 4) return *this;
    // Negative places count as 0; 2 places give unit 100.
    const i64 unit = pow10(4 - std::max(places, 0));
    // Raw 12345 (1.2345) at 2 places: 12345/100 is 123 remainder 45, below half, so 12300, which
    // is 1.23.
    return fromRaw(checked(divRound(raw_, unit, false) * unit));
}

Currency Currency::roundedBankers(int places) const {
    if (places >= 4) return *this;
    const i64 unit = pow10(4 - std::max(places, 0));
    return fromRaw(checked(divRound(raw_, unit, true) * unit));
}

QString Currency::format(int places) const {
    places = std::clamp(places, 0, 4);
    // Ties go away from zero here: raw 10050 (1.005) at 2 places becomes 1.01.
    const i64 r = roundedAwayFromZero(places).raw_;
    const bool neg = r < 0;
    // The negation is done unsigned so that the smallest 64-bit value does not overflow.
    const unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    const unsigned long long whole = a / Scale;
    const unsigned long long frac = a % Scale;
    QString s = QString::number(whole);
    if (places > 0) {
        // The fraction is zero-padded to 4 digits and then cut: frac 500 gives "0500", which is
        // "05" at 2 places.
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        s += u'.' + f.left(places);
    }
    return neg ? u'-' + s : s;
}

QString Currency::toShortString() const {
    QString s = format(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

Currency Currency::operator+(Currency o) const { return fromRaw(checked(i128(raw_) + o.raw_)); }
Currency Currency::operator-(Currency o) const { return fromRaw(checked(i128(raw_) - o.raw_)); }
Currency Currency::operator*(std::int64_t n) const { return fromRaw(checked(i128(raw_) * n)); }
Currency Currency::mul(Currency o) const {
    // The product of two raw values carries 10^8, so one division by Scale brings it back, with
    // ties to even.
    return fromRaw(checked(divRound(i128(raw_) * o.raw_, Scale, true)));
}
Currency Currency::div(Currency o) const {
    if (o.raw_ == 0) throw Error(QStringLiteral("除数为零"), 11);
    // The numerator is scaled up first so the quotient keeps four decimals; the sign moves to the
    // numerator because divRound needs a positive divisor.
    i128 num = i128(raw_) * Scale;
    i128 den = o.raw_;
    if (den < 0) { num = -num; den = -den; }
    return fromRaw(checked(divRound(num, den, true)));
}

}  // namespace kv
