#pragma once
// Small helpers of the connection and procedure tests.
#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kv::hostdbtest {

inline ::testing::AssertionResult sameVariant(const char* actualExpr, const char* expectedExpr,
                                              const Variant& actual, const Variant& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpr << " is " << actual.debugText().toStdString() << ", expected " << expectedExpr
           << " = " << expected.debugText().toStdString();
}

// The error text a call throws as kv::Error ("" when it throws nothing).
template <typename F>
QString errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.description();
    }
    return QString();
}

inline std::shared_ptr<SqliteConnection> memoryDb(SqliteConnection::Options o = {}) {
    return SqliteConnection::open(o);
}

// A host file of its own with one row in t (k 1, v 0), open on `db`.
class OneRowFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        options.path = dir.filePath(QStringLiteral("host.db"));
        db = SqliteConnection::open(options);
        db->execScript(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t VALUES (1, 0);"));
    }
    long long value() const {
        return db->queryNative(QStringLiteral("SELECT v FROM t WHERE k = 1"))->value(0).asInt();
    }

    QTemporaryDir dir;
    SqliteConnection::Options options;
    std::shared_ptr<SqliteConnection> db;
};

// Another desk on a thread of its own holding the write lock of the file
// `options` opens: its transaction has set v of row 1 of t to 5 once the
// constructor returns, and stands until end() commits or rolls it back.
class DeskHoldingTheLock {
public:
    explicit DeskHoldingTheLock(const SqliteConnection::Options& options)
        : thread_([this, options] {
              auto desk = SqliteConnection::open(options);
              desk->beginTrans();
              desk->execute(QStringLiteral("Update t Set v = 5 Where k = 1"));
              holding_ = true;
              while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (commit_)
                  desk->commitTrans();
              else
                  desk->rollbackTrans();
          }) {
        while (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DeskHoldingTheLock() {
        if (thread_.joinable()) end(false);
    }
    DeskHoldingTheLock(const DeskHoldingTheLock&) = delete;
    DeskHoldingTheLock& operator=(const DeskHoldingTheLock&) = delete;

    // Ends the transaction, committed when `commit`, and waits for the thread.
    void end(bool commit) {
        commit_ = commit;
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> holding_{false}, release_{false}, commit_{false};
    std::thread thread_;  // last: it starts once the flags are there
};

}  // namespace kv::hostdbtest

#define EXPECT_VARIANT(actual, expected) EXPECT_PRED_FORMAT2(::kv::hostdbtest::sameVariant, actual, expected)
