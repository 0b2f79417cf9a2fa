#pragma once
// A seeded in-memory host database handed to the shared layer as the host's
// connection, with a temporary settings store, a scripted message service
// and an error log in a temporary folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/test_support.h"

namespace kv::test {

inline std::shared_ptr<SqliteConnection> openSharedHost(const QString& version,
                                                        const QDateTime& now = makeDateTime(2026, 3, 10, 10,
                                                                                            0, 0)) {
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.user = QStringLiteral("demo");
    o.serverClock = [now] { return now; };
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, version, false);
    return db;
}

class SharedTest : public ::testing::Test {
protected:
    // The host version the database presents ("9", "10.19", "10.20").
    virtual QString hostVersion() const { return QStringLiteral("10.19"); }

    void SetUp() override {
        db = openSharedHost(hostVersion());
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setConnection(nullptr);
        comlib::setErrPolicy({});
        comlib::setErrLogFolder(logDir.path());
        comlib::clearCurrentError();
        comlib::traceSink().clear();
        gstrSQL.clear();
        gUserInfo = UserInfo{};
        gstrUserName.clear();
        glngSys = 0;
        gintInsure = 0;
    }
    void TearDown() override {
        comlib::setErrLogFolder(QString());
        comlib::setErrPolicy({});
        gcnOracle.reset();
    }

    // Sets 版本号 of a kvSystems row (inserted when missing).
    void setVersion(long system, const QString& version) {
        db->execNative(QStringLiteral("Delete From kvSystems Where 编号=?"), {Variant(system)});
        db->execNative(QStringLiteral("Insert Into kvSystems (编号, 名称, 版本号) Values (?, 'x', ?)"),
                       {Variant(system), Variant(version)});
    }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir logDir;
    std::shared_ptr<SqliteConnection> db;
};

}  // namespace kv::test
