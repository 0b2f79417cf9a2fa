#pragma once
// The column-wise fill of a recordset from a prepared SQLite statement:
// values typed by their columns' declared types (or, for expressions, by
// the values), gathered column by column and handed to the recordset whole.
// Internal to the embedded host database.
#include "platform/core/recordset.h"

#include <QString>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv {

// The class of a declared column type, by SQLite's affinity rules with
// DATE/TIME recognised first.
enum class ColClass { Number, Double, Text, Date, Blob, Expression };
ColClass classify(const char* decl);
int declaredSize(const char* decl);   // n of VARCHAR2(n), else 0

struct ColumnTexts;

// The result columns of a prepared statement: names as reported, declared
// classes and sizes.  Kept with the cached statement and computed again
// when SQLite re-prepares it (after a schema change).  A statement run
// again also finds here the field table of its last recordset (reused
// while its field types stay the same) and, when its results are small,
// the texts it read last (a repeated value is shared, not decoded again).
struct Shape {
    int reprepares = -1;
    std::vector<QString> names;
    std::vector<ColClass> classes;
    std::vector<int> sizes;
    RecordsetPtr fields;             // no rows: the field table
    std::vector<int> fieldTypes;     // the ADO types it was made with
    std::shared_ptr<ColumnTexts> texts;
    // The columns the statement's translation knows to be text (TO_CHAR and
    // the text functions); set before the first fetch, nullptr for none.
    const std::vector<int>* textColumns = nullptr;
};

// Steps the statement to its end.  rowHint: the row count of the
// statement's previous run (0 if none), to size the columns once; updated
// to this run's count.  A statement without result columns is run and
// gives a closed recordset.  Throws kv::Error (Oracle text).
RecordsetPtr fetchAll(sqlite3* db, sqlite3_stmt* st, Shape& cachedShape, long* rowHint);

}  // namespace kv
