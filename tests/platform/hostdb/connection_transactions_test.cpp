// Nested transactions (savepoints) and the bare "commit" statement.  A second
// connection on the same file sees only what was really committed.
#include "connection_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using hostdbtest::errorOf;

namespace {

class Transactions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SqliteConnection::Options o;
        o.path = dir.filePath(QStringLiteral("host.db"));
        db = SqliteConnection::open(o);
        db->execScript(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY);"));
        other = SqliteConnection::open(o);
    }
    void add(int k) { db->execute(QStringLiteral("Insert Into t Values (%1)").arg(k)); }
    // Rows as seen by this connection and as committed (seen by another).
    QString seen(SqliteConnection& c) {
        auto rs = c.queryNative(QStringLiteral("SELECT group_concat(k, ',') FROM (SELECT k FROM t ORDER BY k)"));
        return rs->value(0).isNull() ? QString() : rs->value(0).toText();
    }

    QTemporaryDir dir;
    std::shared_ptr<SqliteConnection> db, other;
};

TEST_F(Transactions, NestedLevelsCloseOneAtATime) {
    EXPECT_EQ(db->beginTrans(), 1);
    add(1);
    EXPECT_EQ(db->beginTrans(), 2);
    add(2);
    EXPECT_EQ(db->beginTrans(), 3);
    add(3);
    db->rollbackTrans();  // undoes only level 3
    EXPECT_EQ(db->transactionLevel(), 2);
    EXPECT_EQ(seen(*db), QStringLiteral("1,2"));
    db->commitTrans();  // level 2 folds into level 1: nothing committed yet
    EXPECT_EQ(seen(*other), QString());
    db->commitTrans();
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(seen(*other), QStringLiteral("1,2"));

    db->beginTrans();
    db->beginTrans();
    add(4);
    db->commitTrans();
    db->rollbackTrans();  // the outer rollback takes the committed inner level with it
    EXPECT_EQ(seen(*db), QStringLiteral("1,2"));
    EXPECT_FALSE(errorOf([&] { db->commitTrans(); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { db->rollbackTrans(); }).isEmpty());
}

TEST_F(Transactions, BareCommitWithoutTransactionDoesNothing) {
    add(1);
    for (const char* text : {"commit", "COMMIT", "Commit"}) EXPECT_EQ(db->execute(QString::fromUtf8(text)), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(seen(*other), QStringLiteral("1"));
}

TEST_F(Transactions, BareCommitCommitsAllPendingWorkAndKeepsTheLevels) {
    db->beginTrans();
    add(1);
    db->beginTrans();
    add(2);
    db->execute(QStringLiteral("commit"));
    EXPECT_EQ(seen(*other), QStringLiteral("1,2"));  // everything pending is committed, as Oracle does
    EXPECT_EQ(db->transactionLevel(), 2);           // the callers' levels still pair up
    add(3);
    db->rollbackTrans();  // undoes what came after the commit
    db->commitTrans();
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(seen(*other), QStringLiteral("1,2"));
}

TEST_F(Transactions, AFailedStatementKeepsTheTransaction) {
    db->beginTrans();
    add(1);
    EXPECT_TRUE(errorOf([&] { add(1); }).startsWith(QLatin1String("ORA-00001")));
    EXPECT_EQ(db->transactionLevel(), 1);
    add(2);
    db->commitTrans();
    EXPECT_EQ(seen(*other), QStringLiteral("1,2"));
}

}  // namespace
