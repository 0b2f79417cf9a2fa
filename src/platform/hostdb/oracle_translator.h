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

enum class StatementKind { Select, Insert, Update, Delete, Commit, Rollback, Lock, Other };

struct Translated {
    // UTF-8 SQLite text.  The k-th "?" of the statement is written "?k", so
    // binding value k to parameter index k is right even where a rewrite
    // moved the clause that holds it.
    std::string sql;
    StatementKind kind = StatementKind::Other;
    int markerCount = 0;      // number of "?" markers of the statement
    // The statement asks for its locks without waiting: LOCK TABLE … NOWAIT
    // (kind Lock; its SQL only names the tables, so that a table that does
    // not exist is refused as Oracle refuses it) or SELECT … FOR UPDATE
    // NOWAIT.  A LOCK TABLE without NOWAIT is kind Lock and waits.
    bool noWait = false;
    // Result columns (names as the engine reports them) whose expression is
    // known to give a date although SQLite returns text: SYSDATE, SYSDATE-n,
    // TO_DATE(…) and NVL over those, by alias or, unaliased, by Oracle's
    // heading ("SYSDATE", "SYSDATE-1").  Declared DATE columns are not
    // listed: the engine sees them through the declared type.
    std::vector<std::string> dateColumns;
    // Result columns (by position, from 0) whose expression gives text in
    // Oracle whatever its value looks like: TO_CHAR(…) and the text
    // functions over anything.  The engine types them as text, never as the
    // dates or numbers their values might be read as.  Positions after a
    // "*" item are not known and not listed.
    std::vector<int> textColumns;
};

// A column of a table as the database declares it.
struct ColumnInfo {
    QString name;
    QString declaredType;   // "NUMBER(16,5)", "VARCHAR2(20)", "DATE", …
};

// The declared types the translator needs: Oracle converts a text compared
// with a NUMBER column, and a value written to a column takes the column's
// type (NUMBER(p,s) rounds or refuses, VARCHAR2(n) refuses a longer text).
class SchemaLookup {
public:
    virtual ~SchemaLookup() = default;
    // The columns of a table or view in their order; empty when unknown.
    virtual std::vector<ColumnInfo> columns(const QString& table) = 0;
};

// A declared type read as Oracle would: kind 'N' (NUMBER, INTEGER, …),
// 'T' (VARCHAR2, CHAR, …), 'D' (DATE) or 'X' (anything else).
struct DeclaredType {
    char kind = 'X';
    int precision = 0;      // NUMBER(p, …); 0 = not given
    int scale = -1000;      // NUMBER(p, s); -1000 = not given (NUMBER(p) has scale 0)
    int length = 0;         // VARCHAR2(n) in bytes; 0 = not given
};
DeclaredType parseDeclaredType(const QString& declared);

// Throws kv::Error naming the construct when the statement uses something
// the embedded database refuses (DDL, GRANT, an Oracle error such as "(+)" on
// both sides), or when it cannot be parsed.  With a schema, comparisons
// convert as Oracle does and writes are checked against the declared types.
Translated translate(const QString& oracleSql, SchemaLookup* schema = nullptr);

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
