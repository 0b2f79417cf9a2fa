// Another desk's lock is waited for, never failed on at once.  A procedure
// call or a writing statement made outside a transaction of the caller
// takes the write lock before it reads: when another connection writes
// between its first read and its first write, the call waits for that
// connection (or that connection for the call) within the busy wait and
// both go through, one after the other, neither losing the other's write.
// A lock held past the busy wait fails the call with ORA-00054 and leaves
// no transaction open.
#include "connection_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace kv;
using hostdbtest::errorOf;

namespace {

// The other desk: its own connection on its own thread, writing one
// statement.  It tells when it waits for a lock (its busy wait), so the test
// can go on as soon as the other desk is either done or waiting; a desk
// queued at the desks' gate runs no busy wait, so the test goes on after a
// moment either way.
class OtherDesk {
public:
    OtherDesk(SqliteConnection::Options o, QString statement) {
        thread_ = std::thread([this, o = std::move(o), statement = std::move(statement)] {
            auto db = SqliteConnection::open(o);
            sqlite3_busy_handler(db->handle(), &OtherDesk::busy, this);
            error_ = errorOf([&] { db->execute(statement); });
            done_ = true;
        });
    }
    ~OtherDesk() { finish(); }

    // Until the desk has written or is waiting for a lock.
    void waitUntilDoneOrWaiting() const {
        for (int i = 0; i < 300 && !done_ && !waiting_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool done() const { return done_; }
    QString finish() {
        if (thread_.joinable()) thread_.join();
        return error_;
    }

private:
    // The busy wait: up to 5 s in steps of a millisecond.
    static int busy(void* self, int attempts) {
        static_cast<OtherDesk*>(self)->waiting_ = true;
        sqlite3_sleep(1);
        return attempts < 5000;
    }
    std::thread thread_;
    std::atomic<bool> waiting_{false}, done_{false};
    QString error_;
};

class Locking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A body that reads a value, then writes it back raised by one: what
        // the host's procedures do (look up, then update or insert).
        procedures.add(QStringLiteral("kv_加一"), {1}, [this](ProcedureContext& ctx, const std::vector<Variant>& a) {
            const long long v = ctx.query(QStringLiteral("SELECT v FROM t WHERE k = ?"), {a[0]})->value(0).asInt();
            if (between) between();
            ctx.exec(QStringLiteral("UPDATE t SET v = ? WHERE k = ?"), {Variant(v + 1), a[0]});
        });
        options.path = dir.filePath(QStringLiteral("host.db"));
        options.procedures = &procedures;
        db = SqliteConnection::open(options);
        db->execScript(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t VALUES (1, 0);"));
        // The statement's seam: called as the statement computes the row's
        // new value, after it read the row and before it writes it.
        sqlite3_create_function_v2(db->handle(), "kv_seam", 1, SQLITE_UTF8, this,
                                   [](sqlite3_context* c, int, sqlite3_value** v) {
                                       auto* self = static_cast<Locking*>(sqlite3_user_data(c));
                                       if (self->between) self->between();
                                       sqlite3_result_int64(c, sqlite3_value_int64(v[0]));
                                   },
                                   nullptr, nullptr, nullptr);
    }
    long long value() { return db->queryNative(QStringLiteral("SELECT v FROM t WHERE k = 1"))->value(0).asInt(); }
    void call(bool procedure) {
        if (procedure)
            db->executeProcedure(QStringLiteral("kv_加一(1)"));
        else
            db->execute(QStringLiteral("Update t Set v = kv_seam(v) + 1 Where k = 1"));
    }

    QTemporaryDir dir;
    ProcedureRegistry procedures;
    SqliteConnection::Options options;
    std::shared_ptr<SqliteConnection> db;
    std::function<void()> between;  // run between the first read and the first write
};

const struct Way {
    const char* name;
    bool procedure;
} kWays[] = {{"procedure call", true}, {"writing statement", false}};

// Between the call's first read and its first write the other desk writes
// and commits: both go through, and the value holds both writes.
TEST_F(Locking, AnotherDesksCommitBetweenReadAndWriteIsWaitedFor) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        db->execNative(QStringLiteral("UPDATE t SET v = 0"));
        std::unique_ptr<OtherDesk> other;
        between = [&] {
            if (other) return;
            SqliteConnection::Options o = options;
            o.procedures = nullptr;
            other = std::make_unique<OtherDesk>(o, QStringLiteral("Update t Set v = v + 100 Where k = 1"));
            other->waitUntilDoneOrWaiting();
        };
        EXPECT_EQ(errorOf([&] { call(way.procedure); }).toStdString(), "");
        between = nullptr;
        ASSERT_TRUE(other);
        EXPECT_EQ(other->finish().toStdString(), "");
        EXPECT_EQ(value(), 101);
        EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
    }
}

// The other desk holds its transaction past the call's busy wait: the call
// fails as a lock does (ORA-00054), leaves no transaction open and nothing
// written, and goes through once the other desk has committed.
TEST_F(Locking, ALockHeldPastTheBusyWaitFailsTheCall) {
    SqliteConnection::Options o = options;
    o.busyTimeoutMs = 100;
    db = SqliteConnection::open(o);
    auto other = SqliteConnection::open(options);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        other->beginTrans();
        other->execute(QStringLiteral("Update t Set v = 50 Where k = 1"));
        const auto start = std::chrono::steady_clock::now();
        const QString error = errorOf([&] {
            if (way.procedure)
                db->executeProcedure(QStringLiteral("kv_加一(1)"));
            else
                db->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1"));
        });
        EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00054"))) << error.toStdString();
        // Not given up before the whole busy wait has passed.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(o.busyTimeoutMs));
        EXPECT_EQ(db->transactionLevel(), 0);
        EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
        other->commitTrans();
        EXPECT_EQ(value(), 50);
        db->executeProcedure(QStringLiteral("kv_加一(1)"));
        EXPECT_EQ(value(), 51);
    }
}

// A desk waiting for another's lock takes it as soon as it is free, not a
// long step later: the other desk holds its transaction for a while,
// commits, and writes again shortly after; the waiting desk's write comes
// between the two.  (The engine's own wait, by then sleeping 100 ms at a
// time, would wake only after the second write.)
TEST_F(Locking, ALockFreedWhileADeskWaitsIsTakenAtOnce) {
    db->execScript(QStringLiteral("CREATE TABLE w(who TEXT);"));
    auto holder = SqliteConnection::open(options);
    holder->beginTrans();
    holder->execute(QStringLiteral("Update t Set v = 7 Where k = 1"));
    std::atomic<bool> asking{false};
    std::chrono::steady_clock::time_point asked;
    std::thread waiter([&, o = options] {
        auto desk = SqliteConnection::open(o);
        asked = std::chrono::steady_clock::now();
        asking = true;
        desk->execute(QStringLiteral("Insert Into w Values ('waiter')"));
    });
    while (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Freed a little after the engine's wait would have looked for the
    // last time before its next 100 ms sleep.
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(240));
    holder->commitTrans();
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    holder->execute(QStringLiteral("Insert Into w Values ('holder')"));
    waiter.join();
    RecordsetPtr rs = db->queryNative(QStringLiteral("SELECT group_concat(who, ',') FROM (SELECT who FROM w ORDER BY rowid)"));
    EXPECT_EQ(rs->value(0).toText().toStdString(), "waiter,holder");
}

// Several desks call the same read-then-write procedure at once, each on
// its own connection: every call goes through and none is lost.
TEST_F(Locking, DesksCallingAtOnceAllGoThrough) {
    constexpr int kDesks = 4, kCalls = 60;
    std::atomic<int> failed{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&] {
            auto desk = SqliteConnection::open(options);
            for (int i = 0; i < kCalls; ++i)
                if (!errorOf([&] { desk->executeProcedure(QStringLiteral("kv_加一(1)")); }).isEmpty()) ++failed;
        });
    for (std::thread& t : desks) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(value(), kDesks * kCalls);
}

}  // namespace
