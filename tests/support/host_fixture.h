#pragma once
// A host database for tests: the embedded engine with the host schema and,
// optionally, the demo data; in memory, with a settable server clock.
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"

#include <QDateTime>
#include <memory>

namespace kv::test {

inline std::shared_ptr<SqliteConnection> openHostDb(bool demo = true, const QString& hostVersion = "10",
                                                    std::function<QDateTime()> clock = {}) {
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.serverClock = std::move(clock);
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, hostVersion, demo);
    return db;
}

}  // namespace kv::test
