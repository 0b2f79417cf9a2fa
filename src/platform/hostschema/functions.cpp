// Host database functions callable inside SQL: Kv_Getyears and kvSpellCode.
#include "schema.h"

#include "platform/core/spellcode.h"

#include <sqlite3.h>

namespace kv::hostschema {

// Trims the text and returns its run of leading ASCII digits, so " 12 years" gives "12". Text that
// does not start with a digit comes back unchanged and untrimmed.
QString leadingYears(const QString& ageText) {
    const QString t = ageText.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n] >= u'0' && t[n] <= u'9') ++n;
    return n > 0 ? t.left(n) : ageText;
}

namespace {

QString argText(sqlite3_value* v) {
    // The text is fetched before the byte count, so the count measures the UTF-8 form that was
    // just produced.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s) {
    if (s.isEmpty()) {
        sqlite3_result_null(ctx);  // '' is NULL in the host database
        return;
    }
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is destroyed when
    // this function returns.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void getYearsFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL argument gives NULL. Any other value is read as text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, leadingYears(argText(argv[0])));
}

void spellCodeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, spellCode(argText(argv[0])));
}

}  // namespace

QString spellCode(const QString& text) { return kv::spellCode(text); }

void registerFunctions(sqlite3* db) {
    // SQLITE_DETERMINISTIC promises that the same argument always gives the same result. Both
    // functions are registered with exactly one argument.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "Kv_Getyears", 1, flags, nullptr, getYearsFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kvSpellCode", 1, flags, nullptr, spellCodeFn, nullptr, nullptr, nullptr);
}

}  // namespace kv::hostschema
