#pragma once
// What the registered Oracle functions share: reading SQLite values as
// Oracle sees them (an empty text is NULL, a DATE is a text
// "yyyy-MM-dd HH:mm:ss"), exact decimals, and handing results back.
// Internal to the embedded host database.
#include "platform/core/error.h"

#include <QDateTime>
#include <QString>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace kv::oracle {

class FunctionHost;

inline FunctionHost* hostOf(sqlite3_context* ctx) { return static_cast<FunctionHost*>(sqlite3_user_data(ctx)); }

[[noreturn]] inline void raise(const QString& oracleMessage) { throw Error(oracleMessage, err::Database); }
[[noreturn]] inline void invalidNumber() { raise(QStringLiteral("ORA-01722: invalid number")); }

bool isNull(sqlite3_value* v);
// The value as Oracle would see it in a text context; false when NULL or ''.
bool valueText(sqlite3_value* v, QString* out);
void resultText(sqlite3_context* ctx, const QString& s);   // "" gives NULL
void resultError(sqlite3_context* ctx, const QString& msg);

// Runs f, turning a kv::Error into the statement's error.
template <typename F>
void guarded(sqlite3_context* ctx, F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        resultError(ctx, e.description());
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// --- dates ---------------------------------------------------------------------

// A DATE value: a text "yyyy-MM-dd HH:mm:ss" (or "yyyy-MM-dd"), as every
// DATE column, SYSDATE, TO_DATE and the date functions hold it.
bool isDateValue(sqlite3_value* v);
QDateTime dateOf(sqlite3_value* v);       // throws ORA-01861 when v is no date
void resultDate(sqlite3_context* ctx, const QDateTime& dt);
QDateTime addDays(const QDateTime& dt, const struct Decimal& days);   // to the second
struct Decimal daysBetween(const QDateTime& from, const QDateTime& to); // with the fraction of the day
// ROUND/TRUNC(date, fmt): DD (default), MM, YYYY, Q, HH, MI, D (week from Sunday), IW.
QDateTime roundDate(const QDateTime& dt, const QString& fmt, bool truncate);

// --- exact decimals --------------------------------------------------------------

// A NUMBER: mant / 10^scale, scale >= 0, at most 38 digits.
struct Decimal {
    __int128 mant = 0;
    int scale = 0;
};

// Oracle's number of a value: integers exactly, doubles at 15 significant
// digits (the precision amounts were written with), texts converted as
// Oracle converts them (ORA-01722 when they are no number).  False for NULL.
bool decimalOf(sqlite3_value* v, Decimal* out);
// Parses a number text ("-12.5", " 1e3 ", ".5"); nullopt when it is none.
std::optional<Decimal> parseDecimal(const QString& text);
Decimal decimalOfDouble(double d);
void normalize(Decimal& d);               // no trailing fraction zeros
// Rounds (half away from zero) or truncates to `places` decimals (may be
// negative: ROUND(1250, -2) = 1300).
Decimal roundDecimal(Decimal d, int places, bool truncate);
std::string decimalString(const Decimal& d);   // "-0.5", "12"
QString oracleNumberText(const Decimal& d);    // "-.5", "12", never an exponent
// The result in SQLite: an INTEGER when integral and in range, else the
// nearest double to the exact decimal.
void resultDecimal(sqlite3_context* ctx, Decimal d);
int integerDigits(const Decimal& d);
Decimal addDecimal(const Decimal& a, const Decimal& b);
Decimal multiplyDecimal(const Decimal& a, const Decimal& b);
Decimal divideDecimal(const Decimal& a, const Decimal& b);   // ORA-01476 on zero

void registerNumberFunctions(sqlite3* db, FunctionHost* host);
void registerDateFunctions(sqlite3* db, FunctionHost* host);
void registerTextFunctions(sqlite3* db, FunctionHost* host);
// Registers one scalar function (deterministic unless told).
void addFunction(sqlite3* db, const char* name, int nArg, void (*fn)(sqlite3_context*, int, sqlite3_value**),
                 FunctionHost* host, bool deterministic = true);

}  // namespace kv::oracle
