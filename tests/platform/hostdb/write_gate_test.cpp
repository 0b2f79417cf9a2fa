// The desks' gate in front of the file's write lock: a desk queued behind
// another's transaction goes on when it ends, also when its holder was
// killed; the busy time-out covers the gate and the engine's wait together;
// a program without the gate and a second connection of the same thread are
// waited for as before; the gate's side file is its owner's only and a
// broken one is made again; the commit that lets the gate go still has the
// engine copy its log back into the file as the log grows.
#include "connection_test_util.h"
#include "support/forked_desk.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using hostdbtest::errorOf;
using Clock = std::chrono::steady_clock;

namespace {

class WriteGateTest : public hostdbtest::OneRowFileTest {
protected:
    QString gatePath() const { return options.path + QStringLiteral("-kvgate"); }
};

// A desk killed inside its transaction hands the gate on: the desk queued
// behind it writes as soon as it is gone, well within its busy time-out,
// and the killed desk's change is not there.
TEST_F(WriteGateTest, ADeskKilledInItsTransactionHandsTheGateOn) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    test::ForkedDesk killed;
    ASSERT_TRUE(killed.start([&] {
        // Kept open until the desk is killed.
        static std::shared_ptr<SqliteConnection> desk = SqliteConnection::open(options);
        desk->beginTrans();
        desk->execute(QStringLiteral("Update t Set v = 99 Where k = 1"));
        const char byte = 'r';
        (void)!::write(ready[1], &byte, 1);
    }));
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    SqliteConnection::Options o = options;
    o.busyTimeoutMs = 20000;
    std::atomic<bool> written{false};
    QString error;
    const auto start = Clock::now();
    std::thread waiter([&] {
        auto desk = SqliteConnection::open(o);
        error = errorOf([&] { desk->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1")); });
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written) << "went past a standing transaction: " << error.toStdString();
    EXPECT_TRUE(killed.end());
    waiter.join();
    EXPECT_EQ(error.toStdString(), "");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(o.busyTimeoutMs / 2));
    EXPECT_EQ(value(), 1);
}

// Another desk's transaction stands past the busy time-out: the write
// fails with the lock's error once, after the time-out and not after twice
// it (the gate's wait and the engine's are one time-out), and goes through
// once the other desk has committed.
TEST_F(WriteGateTest, TheBusyTimeOutCoversTheGateAndTheEngine) {
    SqliteConnection::Options o = options;
    o.busyTimeoutMs = 1000;
    hostdbtest::DeskHoldingTheLock holder(options);
    auto desk = SqliteConnection::open(o);
    const auto start = Clock::now();
    const QString error = errorOf([&] { desk->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1")); });
    const auto waited = Clock::now() - start;
    holder.end(true);
    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00054"))) << error.toStdString();
    EXPECT_GE(waited, std::chrono::milliseconds(o.busyTimeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(2 * o.busyTimeoutMs));
    EXPECT_TRUE(sqlite3_get_autocommit(desk->handle()));
    desk->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1"));
    EXPECT_EQ(value(), 6);
}

// Who holds the lock without the gate, and a second connection of the
// thread that holds the gate: a program of its own is waited for until it
// commits; the same thread's second connection fails with the lock's error
// after its time-out (it cannot wait for its own thread) and goes through
// once the first has committed.
TEST_F(WriteGateTest, HoldersOutsideTheGateAreWaitedForAsBefore) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(options.path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE t SET v = 10 WHERE k = 1;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        QString error = QStringLiteral("not run");
        std::thread waiter([&] {
            auto desk = SqliteConnection::open(options);
            error = errorOf([&] { desk->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1")); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        waiter.join();
        EXPECT_EQ(error.toStdString(), "");
        EXPECT_EQ(value(), 11);
    }
    {
        SqliteConnection::Options o = options;
        o.busyTimeoutMs = 150;
        auto first = SqliteConnection::open(options), second = SqliteConnection::open(o);
        first->beginTrans();
        first->execute(QStringLiteral("Update t Set v = 20 Where k = 1"));
        const QString error =
            errorOf([&] { second->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1")); });
        EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00054"))) << error.toStdString();
        first->commitTrans();
        second->execute(QStringLiteral("Update t Set v = v + 1 Where k = 1"));
        EXPECT_EQ(value(), 21);
    }
}

// The side file is readable by its owner only; one left broken (a maker
// that died half-way, or garbage) is made again, and the desks still queue
// and lose no write.
TEST_F(WriteGateTest, TheSideFileIsTheOwnersAndABrokenOneIsMadeAgain) {
    struct stat st{};
    ASSERT_EQ(::stat(gatePath().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SqliteConnection::Options o;
    o.path = dir.filePath(QStringLiteral("other.db"));
    {
        QFile broken(o.path + QStringLiteral("-kvgate"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(64, 'x'));
    }
    auto other = SqliteConnection::open(o);
    other->execScript(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t VALUES (1, 0);"));
    constexpr int kDesks = 3, kWrites = 40;
    std::atomic<int> failed{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&] {
            auto desk = SqliteConnection::open(o);
            for (int i = 0; i < kWrites; ++i) {
                const QString error = errorOf([&] {
                    desk->beginTrans();
                    const long long v =
                        desk->openRecordset(QStringLiteral("Select v From t Where k = 1"))->value(0).asInt();
                    desk->execute(QStringLiteral("Update t Set v = ? Where k = 1"),
                                  {{QStringLiteral("v"), ado::adVarNumeric, 0, Variant(v + 1)}});
                    desk->commitTrans();
                });
                if (!error.isEmpty()) ++failed;
            }
        });
    for (std::thread& t : desks) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(other->queryNative(QStringLiteral("SELECT v FROM t WHERE k = 1"))->value(0).asInt(), kDesks * kWrites);
}

// Commits of some 40 MB in all, 1 MB each: the write-ahead log is copied
// back into the file as it grows (every 1000 pages), so it never holds much
// more than that, and every row is in the file.
TEST_F(WriteGateTest, TheLogIsCopiedBackAsItGrows) {
    db->execScript(QStringLiteral("CREATE TABLE big(b BLOB);"));
    qint64 longest = 0;
    for (int i = 0; i < 40; ++i) {
        db->beginTrans();
        for (int r = 0; r < 16; ++r) db->execNative(QStringLiteral("INSERT INTO big VALUES (randomblob(65536))"));
        db->commitTrans();
        longest = std::max(longest, QFileInfo(options.path + QStringLiteral("-wal")).size());
    }
    EXPECT_GT(longest, 0);
    EXPECT_LT(longest, 12 * 1024 * 1024);
    EXPECT_EQ(db->queryNative(QStringLiteral("SELECT count(*) FROM big"))->value(0).asInt(), 40 * 16);
}

}  // namespace
