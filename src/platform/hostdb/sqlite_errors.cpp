/*
 * Turns a failing SQLite result into a kv::Error of err::Database whose text is in Oracle's form.
 * throwDb tries its rules in a fixed order, and the first one that matches throws. A text already
 * starting "ORA-" goes out unchanged. After that come the extended constraint codes, then the
 * primary result code, then known message prefixes, then a table of substrings. Anything still
 * unmatched becomes ORA-00900 with the engine's text in parentheses. Every path ends in fail, so
 * the function never returns.
 */
#include "sqlite_errors.h"

#include "platform/core/error.h"

#include <QString>
#include <sqlite3.h>

#include <cstring>

namespace kv {

namespace {

[[noreturn]] void fail(const QString& message) { throw Error(message, err::Database, QStringLiteral("kv_hostdb")); }

// Only a–z are shifted, by 32, so "t_x" becomes "T_X" while letters outside ASCII stay as written.
QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(char16_t(c.unicode() - 32));
    return s;
}

// Takes the part after the first colon, trimmed: "UNIQUE constraint failed: T.C" gives "T.C". A
// message with no colon is kept whole.
QString afterColon(const char* msg) {
    const char* c = std::strchr(msg, ':');
    return QString::fromUtf8(c ? c + 1 : msg).trimmed();
}

}  // namespace

[[noreturn]] void throwDb(sqlite3* db, int rc, bool deleting) {
    const char* msg = sqlite3_errmsg(db);
    const int ext = sqlite3_extended_errcode(db);
    const QString text = QString::fromUtf8(msg);
    // Checked first so that a message already in Oracle form is not wrapped a second time.
    if (text.startsWith(QLatin1String("ORA-"))) fail(text);
    // Every constraint failure shares the primary code SQLITE_CONSTRAINT, so only the extended
    // code tells the kinds apart. Kinds not listed here fall through to the later rules.
    switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        fail(QStringLiteral("ORA-00001: unique constraint (%1) violated").arg(afterColon(msg)));
    case SQLITE_CONSTRAINT_NOTNULL:
        fail(QStringLiteral("ORA-01400: cannot insert NULL into (%1)").arg(afterColon(msg)));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // The engine's message does not say which side of the key failed, so the caller's flag
        // picks the Oracle number.
        fail(deleting ? QStringLiteral("ORA-02292: integrity constraint violated - child record found")
                      : QStringLiteral("ORA-02291: integrity constraint violated - parent key not found"));
    case SQLITE_CONSTRAINT_CHECK:
        fail(QStringLiteral("ORA-02290: check constraint (%1) violated").arg(afterColon(msg)));
    default:
        break;
    }
    // Masking with 0xff reduces an extended code to its primary one, so an extended I/O error such
    // as SQLITE_IOERR_WRITE still lands on ORA-01114.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        fail(QStringLiteral("ORA-01653: unable to extend table (%1)").arg(text));
    case SQLITE_IOERR:
        fail(QStringLiteral("ORA-01114: IO error writing block to file (%1)").arg(text));
    case SQLITE_READONLY:
        fail(QStringLiteral("ORA-16000: database open for read-only access (%1)").arg(text));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        fail(QStringLiteral("ORA-01578: data block corrupted (%1)").arg(text));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired (%1)")
                 .arg(text));
    default:
        break;
    }
    if (text.startsWith(QLatin1String("no such table:")))
        fail(QStringLiteral("ORA-00942: table or view does not exist (%1)").arg(afterColon(msg)));
    if (text.startsWith(QLatin1String("no such column:")))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(asciiUpper(afterColon(msg))));
    if (text.startsWith(QLatin1String("no such function:")))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(asciiUpper(afterColon(msg))));
    // No message of the engine reaches the caller as it stands.
    struct Mapping { const char* contains; const char* oracle; };
    static const Mapping mappings[] = {
        {"syntax error", "ORA-00933: SQL command not properly ended"},
        {"incomplete input", "ORA-00933: SQL command not properly ended"},
        {"misuse of aggregate", "ORA-00934: group function is not allowed here"},
        {"ambiguous column name", "ORA-00918: column ambiguously defined"},
        {"wrong number of arguments", "ORA-00909: invalid number of arguments"},
        {"values were supplied", "ORA-00913: too many values"},
        {"values for", "ORA-00913: too many values"},
        {"do not have the same number of result columns", "ORA-01789: query block has incorrect number of result columns"},
        {"term does not match any column", "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
        {"out of range", "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
        {"datatype mismatch", "ORA-00932: inconsistent datatypes"},
        {"interrupted", "ORA-01013: user requested cancel of current operation"},
        {"too many terms", "ORA-01795: maximum number of expressions in a list is 1000"},
        {"string or blob too big", "ORA-01489: result of string concatenation is too long"},
        {"cannot start a transaction within a transaction", "ORA-01453: SET TRANSACTION must be first statement of transaction"},
        {"no such savepoint", "ORA-01086: savepoint never established in this session or is invalid"},
    };
    // The entries are tried in order and the first case-sensitive match wins. For example, "near
    // \"X\": syntax error" becomes "ORA-00933: SQL command not properly ended (near \"X\": syntax
    // error)".
    for (const Mapping& m : mappings)
        if (text.contains(QLatin1String(m.contains))) fail(QStringLiteral("%1 (%2)").arg(QLatin1String(m.oracle), text));
    fail(QStringLiteral("ORA-00900: invalid SQL statement (%1)").arg(text));
}

}  // namespace kv
