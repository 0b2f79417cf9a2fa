// A lock asked for without waiting: LOCK TABLE … NOWAIT and SELECT … FOR
// UPDATE NOWAIT fail at once with ORA-00054 while another desk holds the
// write lock (its transaction, or only its place at the desks' gate), and
// leave no transaction; when the lock is free they begin a transaction that
// holds it until it ends, taken over by a BeginTrans that follows.
#include "connection_test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace kv;
using hostdbtest::errorOf;

namespace {

using Clock = std::chrono::steady_clock;

class NoWait : public hostdbtest::OneRowFileTest {};

const struct Statement {
    const char* name;
    const char* sql;
    bool query;
} kNoWaitStatements[] = {
    {"lock table", "lock table t in exclusive mode nowait", false},
    {"lock table, row mode", "Lock Table t In Row Exclusive Mode NoWait", false},
    {"select for update", "select v from t where k = 1 for update nowait", true},
};

void run(Connection& cn, const Statement& s) {
    if (s.query)
        cn.openRecordset(QString::fromUtf8(s.sql));
    else
        cn.execute(QString::fromUtf8(s.sql));
}

// Another desk holds the write lock, on this thread's other connection or
// on another thread (which also holds the desks' gate): the statement fails
// at once however long the busy wait, and leaves nothing open.
TEST_F(NoWait, ALockHeldElsewhereFailsAtOnce) {
    auto other = SqliteConnection::open(options);
    for (const Statement& s : kNoWaitStatements) {
        SCOPED_TRACE(s.name);
        for (const bool otherThread : {false, true}) {
            SCOPED_TRACE(otherThread ? "another thread" : "this thread");
            std::optional<hostdbtest::DeskHoldingTheLock> holder;
            if (otherThread) {
                holder.emplace(options);
            } else {
                other->beginTrans();
                other->execute(QStringLiteral("Update t Set v = 5 Where k = 1"));
            }
            const auto start = Clock::now();
            const QString error = errorOf([&] { run(*db, s); });
            EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00054"))) << error.toStdString();
            // Not the busy wait (5 s here).
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(options.busyTimeoutMs));
            EXPECT_EQ(db->transactionLevel(), 0);
            EXPECT_FALSE(db->holdsWriteTransaction());
            if (otherThread) {
                holder->end(false);
            } else {
                other->rollbackTrans();
            }
            // Once the lock is free it is taken (and given back).
            EXPECT_EQ(errorOf([&] { run(*db, s); }).toStdString(), "");
            EXPECT_TRUE(db->holdsWriteTransaction());
            db->execute(QStringLiteral("rollback"));
            EXPECT_FALSE(db->holdsWriteTransaction());
        }
    }
}

// Taken outside a transaction, the lock holds until the transaction it
// began ends: another desk's write waits for it (and fails past its busy
// wait); its end is the statement "commit" or "rollback", or the
// CommitTrans/RollbackTrans of a BeginTrans that followed and took it over.
// A statement failing inside it leaves it open.
TEST_F(NoWait, TheLockHoldsUntilItsTransactionEnds) {
    SqliteConnection::Options brief = options;
    brief.busyTimeoutMs = 50;
    auto other = SqliteConnection::open(brief);
    enum class End { CommitStatement, RollbackStatement, UnitCommits, UnitRollsBack };
    const struct Case {
        const char* name;
        End end;
        long long kept;  // the value after the end
    } cases[] = {
        {"commit", End::CommitStatement, 7},
        {"rollback", End::RollbackStatement, 0},
        {"a unit taking it over commits", End::UnitCommits, 7},
        {"a unit taking it over rolls back", End::UnitRollsBack, 0},
    };
    for (const Statement& s : kNoWaitStatements) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            db->execNative(QStringLiteral("UPDATE t SET v = 0"));
            run(*db, s);
            EXPECT_EQ(db->transactionLevel(), 0);
            EXPECT_TRUE(db->holdsWriteTransaction());
            // Another desk cannot write meanwhile.
            EXPECT_TRUE(errorOf([&] { other->execute(QStringLiteral("Update t Set v = 9 Where k = 1")); })
                            .startsWith(QLatin1String("ORA-00054")));
            // A failing statement leaves the lock's transaction open.
            EXPECT_FALSE(errorOf([&] { db->execute(QStringLiteral("Update nowhere Set v = 1")); }).isEmpty());
            EXPECT_TRUE(db->holdsWriteTransaction());
            const bool unit = c.end == End::UnitCommits || c.end == End::UnitRollsBack;
            if (unit) EXPECT_EQ(db->beginTrans(), 1);
            db->execute(QStringLiteral("Update t Set v = 7 Where k = 1"));
            switch (c.end) {
            case End::CommitStatement: db->execute(QStringLiteral("commit")); break;
            case End::RollbackStatement: db->execute(QStringLiteral("rollback")); break;
            case End::UnitCommits: db->commitTrans(); break;
            case End::UnitRollsBack: db->rollbackTrans(); break;
            }
            EXPECT_EQ(db->transactionLevel(), 0);
            EXPECT_FALSE(db->holdsWriteTransaction());
            EXPECT_EQ(value(), c.kept);
            EXPECT_EQ(errorOf([&] { other->execute(QStringLiteral("Update t Set v = v Where k = 1")); }).toStdString(),
                      "");
        }
    }
}

// Inside a transaction the write lock is held already: the statement only
// reads, and ends nothing.  LOCK TABLE without NOWAIT waits for another
// desk's lock as a unit's begin does; SELECT … FOR UPDATE without NOWAIT
// stays a read.  A table that does not exist is refused as Oracle does.
TEST_F(NoWait, InsideATransactionAndOtherForms) {
    db->beginTrans();
    db->execute(QStringLiteral("lock table t in exclusive mode nowait"));
    EXPECT_EQ(db->openRecordset(QStringLiteral("select v from t where k = 1 for update nowait"))->value(0).asInt(), 0);
    EXPECT_EQ(db->transactionLevel(), 1);
    db->execute(QStringLiteral("Update t Set v = 3 Where k = 1"));
    db->commitTrans();
    EXPECT_FALSE(db->holdsWriteTransaction());
    EXPECT_EQ(value(), 3);

    db->openRecordset(QStringLiteral("select v from t where k = 1 for update"));
    EXPECT_FALSE(db->holdsWriteTransaction());

    // The waiting form: taken once another desk lets go within the wait.
    auto other = SqliteConnection::open(options);
    other->beginTrans();
    other->execute(QStringLiteral("Update t Set v = 4 Where k = 1"));
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other->commitTrans();
    });
    EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("lock table t in share mode")); }).toStdString(), "");
    letGo.join();
    EXPECT_TRUE(db->holdsWriteTransaction());
    db->execute(QStringLiteral("commit"));

    const QString missing = errorOf([&] { db->execute(QStringLiteral("lock table nowhere in exclusive mode nowait")); });
    EXPECT_TRUE(missing.startsWith(QLatin1String("ORA-00942"))) << missing.toStdString();
    EXPECT_FALSE(db->holdsWriteTransaction());
    EXPECT_FALSE(errorOf([&] { db->execute(QStringLiteral("lock table t in exclusive nowait")); }).isEmpty());
    EXPECT_FALSE(db->holdsWriteTransaction());
}

}  // namespace
