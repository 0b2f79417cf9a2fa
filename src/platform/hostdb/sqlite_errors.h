#pragma once
// The engine's errors as Oracle's: every failure of SQLite reaches the
// caller as kv::Error (err::Database) with an "ORA-…" text.  Internal to
// the embedded host database.
struct sqlite3;

namespace kv {

// Throws the error SQLite reports for `rc` on `db`.  `deleting`: a foreign
// key failure is a child record found (ORA-02292), not a missing parent.
[[noreturn]] void throwDb(sqlite3* db, int rc, bool deleting = false);

}  // namespace kv
