#pragma once
// VB-style helpers: the few run-time functions whose VB behaviour differs
// from what Qt gives directly (Val, IsDate, Format, Split, Mid, InStr, Trim,
// Like).  Dates are wall-clock QDateTime values in Qt::UTC (see variant.h).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>

#include "currency.h"
#include "variant.h"

namespace kv::vb {

// Val: the number at the start of the text.  Blanks, tabs and line feeds are
// skipped anywhere ("  1 2.5" is 12.5); an optional sign, digits, one decimal
// point and an exponent (E or D) are read; reading stops at the first other
// character.  "" and a text without a leading number give 0.
double Val(const QString& text);

// The whole text (surrounding blanks allowed) as a number: a sign, digits
// with an optional decimal point and exponent.  nullopt when it is not one.
// This is the strict form used where VB converts a text to a number (CDbl).
std::optional<double> parseNumber(const QString& text);
bool IsNumeric(const QString& text);

// Date texts the system reads: "yyyy-m-d", "yyyy/m/d", "yyyy.m.d",
// "yyyy年m月d日", each optionally followed by a time "h:mm" or "h:mm:ss";
// a time alone ("hh:mm:ss") is the time on 1899-12-30 as in VB.
// Out-of-range parts (month 13, 30 February, hour 24) are not dates.
std::optional<QDateTime> parseDate(const QString& text);
bool IsDate(const QString& text);
// "yyyymmdd" (eight digits) as a date; nullopt when not a valid date.
std::optional<QDateTime> parseCompactDate(const QString& text);

// Format as VB's Format function for the patterns the system uses.
//  Numbers: sections "positive;negative;zero;null", digit placeholders 0 and
//  #, one decimal point, thousands separator ",", "%" (times 100), literal
//  text (quoted, backslash-escaped or plain, e.g. "0.00 元").  Rounding is
//  on the decimal value, halves away from zero; a value that rounds to zero
//  shows without a minus sign.  Doubles are first taken at 15 significant
//  digits, as VB does, so 2.675 formats "2.68" with "0.00".
//  Dates: yyyy, yy, m, mm (minutes when right after h/hh or right before
//  s/ss), d, dd, h, hh, n, nn, s, ss, in any letter case; everything else is
//  copied.
QString Format(double value, const QString& pattern);
QString Format(Currency value, const QString& pattern);
QString Format(std::int64_t value, const QString& pattern);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>) QString
    Format(T value, const QString& pattern) {
    return Format(static_cast<std::int64_t>(value), pattern);
}
QString Format(const QDateTime& value, const QString& pattern);
// A variant: numbers and dates as above; a text that reads as a number is
// formatted as that number under a number pattern, a text that reads as a
// date as that date under a date pattern, any other text is returned as it
// is; Null takes the fourth section of a number pattern, else "".  An empty
// pattern gives the value's text (CStr).
QString Format(const Variant& value, const QString& pattern);

// Split: VB keeps empty items ("a||b" has three); the split of "" is an
// empty list, not a list with one empty item.
QStringList Split(const QString& text, const QString& delimiter);

// Mid with VB's 1-based start; length < 0 means to the end.  Throws
// kv::Error (invalid procedure call) for start < 1, as VB does.
QString Mid(const QString& text, int start, int length = -1);
// InStr: 1-based position of `find` in `text` from `start`, 0 when absent;
// an empty `find` gives `start` (when start <= length + 1).  Binary compare.
int InStr(int start, const QString& text, const QString& find);
inline int InStr(const QString& text, const QString& find) {
    return InStr(1, text, find);
}

// VB's Trim family removes ASCII blanks only (not tabs or line breaks).
QString Trim(const QString& text);
QString LTrim(const QString& text);
QString RTrim(const QString& text);

// VB's Like (binary compare): * any run, ? one character, # one digit,
// [list] / [!list] one character of (not of) the list with ranges a-z.
bool Like(const QString& text, const QString& pattern);

// Whether Like accepts the pattern (every "[" list is closed).
bool IsLikePattern(const QString& pattern);

// Like for a pattern built from what an operator typed: a text that is not a
// valid pattern matches nothing, instead of raising.
bool LikeTyped(const QString& text, const QString& pattern);

}  // namespace kv::vb
