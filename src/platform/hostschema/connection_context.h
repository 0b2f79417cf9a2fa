#pragma once
// A ProcedureContext over a whole connection, for code outside a procedure
// call (seed data, the host-side writes, the scale generator).
#include "platform/hostdb/sqlite_connection.h"

namespace kv::hostschema {

class ConnectionContext : public ProcedureContext {
public:
    explicit ConnectionContext(SqliteConnection& db) : db_(db) {}
    long exec(const QString& sql, const std::vector<Variant>& binds = {}) override {
        return db_.execNative(sql, binds);
    }
    RecordsetPtr query(const QString& sql, const std::vector<Variant>& binds = {}) override {
        return db_.queryNative(sql, binds);
    }
    QDateTime now() override { return db_.serverNow(); }
    QString user() override { return db_.user(); }

private:
    SqliteConnection& db_;
};

// Runs `work` inside a transaction of the connection (nested as a savepoint
// when one is open); rolls back and rethrows on failure.
template <class F>
void inTransaction(SqliteConnection& db, F&& work) {
    db.beginTrans();
    try {
        work();
    } catch (...) {
        db.rollbackTrans();
        throw;
    }
    db.commitTrans();
}

}  // namespace kv::hostschema
