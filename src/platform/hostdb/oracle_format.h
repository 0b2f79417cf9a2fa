#pragma once
// Oracle's conversions between numbers, dates and text, as the registered
// functions use them.  Dates are held as text "yyyy-MM-dd HH:mm:ss".
// Every function throws kv::Error with an Oracle-like message on bad input.
#include <QDateTime>
#include <QString>
#include <optional>

namespace kv::oracle {

// A number as Oracle writes it without a format: no trailing zeros, no
// exponent for ordinary amounts, ".5" for 0.5.
QString numberText(double v);

// Reads "yyyy-M-d[ H:m[:s]]" (also "/" or "T" as separators).
std::optional<QDateTime> parseDateText(const QString& text);
QString canonicalDate(const QDateTime& dt);   // "yyyy-MM-dd HH:mm:ss"

// TO_DATE(text, fmt) with the elements YYYY MM DD HH24 HH MI SS (and AM/PM,
// D, DY, DAY read over); lenient about missing leading zeros and the kind of
// separator.  A year or month the text does not give is today's (`today`,
// the server's date; the local date when not given), a day the first.
QString toDate(const QString& text, const QString& fmt, const QDate& today = QDate());
// TO_CHAR(date, fmt).
QString formatDate(const QDateTime& dt, const QString& fmt);
// TO_CHAR(number, fmt) with 9 0 . , G D and FM (G the group separator ',',
// D the decimal character '.', as the host's numeric characters are set).
// `decimal` is the value as decimal text ("-12.345", "1e+20" allowed).
QString formatNumber(const QString& decimal, const QString& fmt);
// True when fmt is a number format model (only 9 0 . , G D and FM; with G
// or D also a digit, so that "D" and "DD" stay date elements).
bool isNumberFormat(const QString& fmt);

}  // namespace kv::oracle
