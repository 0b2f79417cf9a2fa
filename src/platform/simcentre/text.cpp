/*
 * Splits, joins and trims text, reads decimal text as fixed-point amounts in ten-thousandths of a
 * yuan and writes them back, rounds amounts to cents or to a percentage, checks eight-digit dates,
 * and converts text between UTF-8 and GBK through iconv. The functions share no state.
 * formatAmount writes the shortest text that parseAmount reads back as the same amount, and both
 * rounding helpers send halves away from zero.
 */
#include "text.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>

namespace kvsim {

// An empty text, or a separator at either end, gives empty pieces, so there is always one more
// piece than separators: "a,,b" gives "a", "", "b".
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto pos = text.find(sep, start);
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Only space, tab, CR and LF are stripped; other whitespace stays.
std::string trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return text.substr(b, e - b);
}

// Traced for "1.23456": digits "123456", fraction 5, exponent 0, shift -1, keep 5, so v is 12345;
// the next digit, '6', rounds it up to 12346. For "1E-2": digits "1", shift 2, v is 100, one cent.
std::optional<Amount> parseAmount(const std::string& raw) {
    const std::string t = trim(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;  // all significant digits
    int fraction = 0;    // how many of them are after the point
    bool point = false, any = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            any = true;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point with no digit is not a number.
    if (!any) return std::nullopt;
    int exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNeg = t[i++] == '-';
        // An exponent mark with no digit after it is refused; "1ex" is refused further down,
        // because i stops short of the end.
        if (i >= t.size()) return std::nullopt;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            exponent = exponent * 10 + (t[i] - '0');
            // Exponents above 30 are refused for either sign rather than clamped, which keeps the
            // accumulator small.
            if (exponent > 30) return std::nullopt;
        }
        if (expNeg) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;
    // value = digits * 10^(exponent - fraction); wanted in units of 10^-4.
    int shift = exponent - fraction + 4;
    // Drop leading zeros so that long texts of small values still fit.
    std::size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    // At most 18 digits survive into v, so the value stays within int64's 19-digit range.
    if (int(digits.size()) + shift > 18) return std::nullopt;
    Amount v = 0;
    if (shift >= 0) {
        for (char c : digits) v = v * 10 + (c - '0');
        for (int k = 0; k < shift; ++k) v *= 10;
    } else {
        // For "0.00005": digits "5", shift -1, keep 0, so v is 0, and the cut digit '5' rounds it
        // up to 1. A negative keep means the value is below half a unit, and it gives 0.
        const int keep = int(digits.size()) + shift;  // digits before the cut
        for (int k = 0; k < keep; ++k) v = v * 10 + (digits[std::size_t(k)] - '0');
        const char next = keep >= 0 && keep < int(digits.size()) ? digits[std::size_t(keep)] : '0';
        if (keep >= 0 && next >= '5') ++v;
    }
    return negative ? -v : v;
}

std::string formatAmount(Amount a) {
    const bool negative = a < 0;
    const std::uint64_t u = negative ? std::uint64_t(-a) : std::uint64_t(a);
    std::string out = std::to_string(u / Yuan);
    std::uint64_t frac = u % Yuan;
    if (frac) {
        std::string f = std::to_string(frac);
        // The fraction is padded to four places before zeros are stripped: 300 becomes "0300",
        // then "03", giving "0.03".
        f.insert(0, 4 - f.size(), '0');
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return negative && u ? "-" + out : out;
}

// C++ % truncates toward zero, so r takes a's sign. For -150: r is -50, so -r reaches half a cent,
// giving -150 + 50 - 100 = -200.
Amount roundCents(Amount a) {
    const Amount r = a % Cent;
    if (r == 0) return a;
    if (a > 0) return r >= Cent / 2 ? a - r + Cent : a - r;
    return -r >= Cent / 2 ? a - r - Cent : a - r;
}

// For 15 at 30 percent: p is 450, q is 4, r is 50, and the result rounds to 5.
Amount percentOf(Amount a, int percent) {
    const Amount p = a * percent;
    const Amount q = p / 100, r = p % 100;
    if (r == 0) return q;
    if (p > 0) return r >= 50 ? q + 1 : q;
    return -r >= 50 ? q - 1 : q;
}

bool isDate(const std::string& t) {
    if (t.size() != 8) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6, 2));
    // Years start at 1900. February gains a day only in Gregorian leap years: 20000229 passes,
    // 19000229 fails.
    if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

namespace {

// Returns the text unchanged when iconv cannot open the pair. The output buffer is drained after
// every iconv call, so E2BIG needs only another turn of the loop.
std::string convert(const char* to, const char* from, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (r == std::size_t(-1)) {
            if (errno == E2BIG) continue;
            out += '?';  // a character the other side cannot hold
            // Skips a single byte and resets the converter, so a bad multi-byte sequence may come
            // out as several '?'.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string utf8ToGbk(const std::string& text) { return convert("GBK", "UTF-8", text); }
std::string gbkToUtf8(const std::string& text) { return convert("UTF-8", "GBK", text); }

}  // namespace kvsim
