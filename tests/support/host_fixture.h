#pragma once
// A host database for tests: the embedded engine with the host schema and,
// optionally, the demo data; in memory, with a settable server clock.  Two
// desks share one database file, each with a connection of its own.
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"

#include <QDateTime>
#include <QTemporaryDir>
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

// The demo database a cashier corrects by hand on: the server clock reads
// `*clock` as the test moves it, the correcting cashier is 校正员 (the
// database user's operator) and system parameter 14 is '0'.
inline std::shared_ptr<SqliteConnection> openCorrectionDemo(const QDateTime* clock) {
    auto db = openHostDb(true, QStringLiteral("10"), [clock] { return *clock; });
    db->execScript(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14;"
                                  "UPDATE 人员表 SET 姓名='校正员' WHERE ID=1;"));
    return db;
}

// One host database in a temporary file that several desks open at once:
// `first` is made (schema, seed and, optionally, the demo data) by the
// constructor; `openDesk()` gives another desk's connection to the same
// file.  Each desk's transactions take the write lock when they begin, as
// the host's do.
class SharedHostFile {
    // Made first and removed last: the desks' connections close before it.
    QTemporaryDir dir_;
    std::function<QDateTime()> clock_;

public:
    explicit SharedHostFile(bool demo = true, const QString& hostVersion = "10",
                            std::function<QDateTime()> clock = {})
        : clock_(std::move(clock)) {
        hostschema::registerAll();
        first = openDesk();
        hostschema::createDatabase(*first, hostVersion, demo);
    }
    // `busyTimeoutMs`: how long the desk's statements wait for another's lock.
    std::shared_ptr<SqliteConnection> openDesk(int busyTimeoutMs = 5000) const {
        SqliteConnection::Options o;
        o.busyTimeoutMs = busyTimeoutMs;
        o.path = dir_.filePath(QStringLiteral("host.db"));
        o.kvtoolsPath = dir_.filePath(QStringLiteral("host.kvtools.db"));
        o.serverClock = clock_;
        return SqliteConnection::open(o);
    }
    QString path() const { return dir_.filePath(QStringLiteral("host.db")); }

    std::shared_ptr<SqliteConnection> first;
};

}  // namespace kv::test
