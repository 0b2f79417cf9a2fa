#pragma once
// Translation of statements written in the host's (Oracle) dialect into the
// SQL of the embedded engine (SQLite 3), with Oracle's results.
//
// Built on a real tokenizer and a small parser of the statement structure.
// The translator is pure: same text in, same text out; the connection keeps
// a cache keyed by the statement text.
#include <QString>
#include <string>
#include <vector>

struct sqlite3;

namespace kv::oracle {

enum class StatementKind { Select, Insert, Update, Delete, Commit, Rollback, Other };

struct Translated {
    // UTF-8 SQLite text.  The k-th "?" of the statement is written "?k", so
    // binding value k to parameter index k is right even where a rewrite
    // moved the clause that holds it.
    std::string sql;
    StatementKind kind = StatementKind::Other;
    int markerCount = 0;      // number of "?" markers of the statement
    // Result columns (names as the engine reports them) whose expression is
    // known to give a date although SQLite returns text: SYSDATE, SYSDATE-n,
    // TO_DATE(…) and NVL over those, when the select item has an alias
    // (a bare SYSDATE is reported as "SYSDATE").  Declared DATE columns are
    // not listed: the engine sees them through the declared type.
    std::vector<std::string> dateColumns;
};

// Throws kv::Error naming the construct when the statement uses something
// the embedded database refuses (DDL, GRANT, an Oracle error such as "(+)" on
// both sides), or when it cannot be parsed.
Translated translate(const QString& oracleSql);

// What the registered functions need from their connection.
class FunctionHost {
public:
    virtual ~FunctionHost() = default;
    // SYSDATE: the server clock; one value for the whole statement.
    virtual QString sysdateText() = 0;   // "yyyy-MM-dd HH:mm:ss"
    virtual QString userName() = 0;      // USER
};

// Registers the Oracle built-ins the statements use (NVL, DECODE, TO_CHAR,
// TO_DATE, SYSDATE, …) on an open SQLite handle.  `host` must outlive `db`.
void registerFunctions(sqlite3* db, FunctionHost* host);

}  // namespace kv::oracle
