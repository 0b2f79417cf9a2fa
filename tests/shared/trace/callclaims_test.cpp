// Claims on an object while a desk's call about it stands: one desk at a
// time, the check and the claim in one short unit, a claim of a desk that
// is gone counting as none.
#include "shared/trace/callclaims.h"

#include <QDateTime>

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/hostschema/schema.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "platform/hostdb/sqlite_connection.h"
#include "support/test_support.h"
#include "support/two_desks_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

class CallClaimsTest : public test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        // The database's clock three hours from this desk's: whatever is
        // judged by the desk's clock instead comes out wrong.
        dbNow = QDateTime::currentDateTime().addSecs(-3 * 3600);
        const auto clock = [this] { return dbNow; };
        host->first->setServerClock(clock);
        std::static_pointer_cast<SqliteConnection>(other)->setServerClock(clock);
    }
    // Runs `act` as the other desk (its connection the thread's).
    template <class F>
    auto asOtherDesk(F&& act) {
        const ConnectionPtr mine = gcnOracle;
        gcnOracle = other;
        struct Back {
            ConnectionPtr c;
            ~Back() { gcnOracle = c; }
        } back{mine};
        return act();
    }
    long rows() {
        RecordsetPtr rs = host->first->openRecordset(u8("select count(*) from 医保调用占用"));
        rs->moveFirst();
        return long(rs->value(0).toLong());
    }
    QString stampOf(const callclaims::Object& o) {
        RecordsetPtr rs = host->first->openRecordset(
            u8("select 时间 from 医保调用占用 where 对象类别='%1' and 对象='%2'").arg(o.family, o.key));
        if (rs->eof()) return QString();
        rs->moveFirst();
        return rs->value(0).toText();
    }
    void plantClaim(const QString& host_, long long pid, const QString& started, const QDateTime& at) {
        other->execute(u8("insert into 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) values "
                          "('项目匹配','697|201','%1',%2,'%3','%4','planted')")
                           .arg(host_, QString::number(pid), started, at.toString(u8("yyyy-MM-dd HH:mm:ss"))));
    }

    QDateTime dbNow;
    const callclaims::Object item{u8("项目匹配"), u8("697|201")};
    const callclaims::Object another{u8("项目匹配"), u8("697|202")};
};

// One desk at a time per object: the other desk meets the live claim and
// learns whose it is; another object is free; once released (in a unit of
// its own, or with a unit's writes once that unit commits) the other desk
// claims.
TEST_F(CallClaimsTest, AnObjectIsClaimedByOneDeskUntilReleased) {
    callclaims::Claim mine;
    ASSERT_EQ(callclaims::claim(mine, item, [] { return true; }), callclaims::Outcome::Claimed);
    EXPECT_TRUE(mine.held());
    EXPECT_EQ(rows(), 1);

    callclaims::Claim theirs;
    callclaims::Holder holder;
    EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, item, [] { return true; }, &holder); }),
              callclaims::Outcome::Busy);
    EXPECT_FALSE(theirs.held());
    EXPECT_EQ(holder.pid, currentProcess().pid);
    EXPECT_EQ(holder.host, currentProcess().host);
    EXPECT_EQ(holder.token, mine.token());
    callclaims::Claim onAnother;
    EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(onAnother, another, {}); }), callclaims::Outcome::Claimed);
    onAnother.release();

    // Removed with a unit that rolls back: still held.
    {
        UnitOfWork unit(gcnOracle);
        mine.releaseInUnit();
    }
    EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, item, {}); }), callclaims::Outcome::Busy);
    {
        UnitOfWork unit(gcnOracle);
        mine.releaseInUnit();
        unit.commit();
        mine.released();
    }
    EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, item, {}); }), callclaims::Outcome::Claimed);
    asOtherDesk([&] {
        theirs.release();
        return 0;
    });
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(gcnOracle->transactionLevel(), 0);
}

// The check runs in the claim's unit: refused, nothing is claimed; it runs
// before another desk's claim is looked at, so a changed row is told as
// changed even while another desk sends.
TEST_F(CallClaimsTest, ARefusedCheckClaimsNothing) {
    callclaims::Claim mine;
    EXPECT_EQ(callclaims::claim(mine, item, [] { return false; }), callclaims::Outcome::Changed);
    EXPECT_FALSE(mine.held());
    EXPECT_EQ(rows(), 0);
    callclaims::Claim theirs;
    asOtherDesk([&] { return callclaims::claim(theirs, item, {}); });
    EXPECT_EQ(callclaims::claim(mine, item, [] { return false; }), callclaims::Outcome::Changed);
    bool checkedInUnit = false;
    EXPECT_EQ(callclaims::claim(mine, item,
                                [&] {
                                    checkedInUnit = gcnOracle->transactionLevel() > 0;
                                    return true;
                                }),
              callclaims::Outcome::Busy);
    EXPECT_TRUE(checkedInUnit);
}

// A claim row whose desk is gone is none: on this machine once its process
// has ended (or its number belongs to a later process), from another
// machine once the in-flight bound has passed from its time, by the
// database's clock.  A claim dated ahead of that clock (a machine whose
// clock runs ahead wrote it with an earlier build) is live until the bound
// has passed from its own time.  A live one refuses; the reader sees what
// the claim sees and removes nothing.
TEST_F(CallClaimsTest, AClaimOfADeskThatIsGoneCountsAsNone) {
    const ProcessIdentity me = currentProcess();
    const int bound = journal::kInFlightSeconds;
    struct Case {
        const char* name;
        QString host;
        long long pid;
        QString started;
        int dated;  // seconds from the database's clock
        int later;  // the database's clock moved on before the claim
        bool live;
    };
    const Case cases[] = {
        // Left behind by an attempt of this process that has ended (its
        // removal failed): this process knows it holds no such claim.
        {"this process, no attempt holding it", me.host, me.pid, me.started, 0, 0, false},
        {"a process of this machine that does not exist", me.host, 999999999, u8("1700000000000"), 0, 0, false},
        {"this process number, another start", me.host, me.pid, u8("1000"), 0, 0, false},
        {"another machine, just claimed", u8("另一台"), 4321, u8("1700000000000"), -60, 0, true},
        {"another machine, at the bound", u8("另一台"), 4321, u8("1700000000000"), -bound, 0, true},
        {"another machine, past the bound", u8("另一台"), 4321, u8("1700000000000"), -bound - 1, 0, false},
        {"another machine, dated 10 minutes ahead", u8("另一台"), 4321, u8("1700000000000"), 600, 0, true},
        {"dated ahead, the clock past its time", u8("另一台"), 4321, u8("1700000000000"), 600, 600 + bound - 10,
         true},
        {"dated ahead, the bound passed from its time", u8("另一台"), 4321, u8("1700000000000"), 600,
         600 + bound + 1, false},
        {"a row naming no process", QString(), 0, QString(), 0, 0, false},
    };
    const QDateTime start = dbNow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbNow = start;
        other->execute(u8("delete from 医保调用占用"));
        plantClaim(c.host, c.pid, c.started, dbNow.addSecs(c.dated));
        dbNow = dbNow.addSecs(c.later);
        EXPECT_EQ(callclaims::liveClaim(item).has_value(), c.live);
        EXPECT_EQ(rows(), 1);
        callclaims::Claim mine;
        EXPECT_EQ(callclaims::claim(mine, item, {}), c.live ? callclaims::Outcome::Busy : callclaims::Outcome::Claimed);
        EXPECT_EQ(mine.held(), !c.live);
        mine.release();
        // A dead claim is removed with the claim that replaced it.
        EXPECT_EQ(rows(), c.live ? 1 : 0);
    }
}

// The claim's time is the database's, stamped by the statement that writes
// it, not this desk's clock.
TEST_F(CallClaimsTest, AClaimIsStampedByTheDatabasesClock) {
    callclaims::Claim mine;
    ASSERT_EQ(callclaims::claim(mine, item, {}), callclaims::Outcome::Claimed);
    EXPECT_EQ(stampOf(item), dbNow.toString(u8("yyyy-MM-dd HH:mm:ss")));
}

// One claim over several objects, written in one unit: all of them are
// claimed or none; another desk meeting any of them is told which; every
// way of releasing removes them all.
TEST_F(CallClaimsTest, AClaimOfSeveralObjectsHoldsAllOrNone) {
    const callclaims::Object stay = callclaims::stay(1001, 2);
    const callclaims::Object checkout = callclaims::checkout(6002);
    const callclaims::Object otherStay = callclaims::stay(1002, 1);
    EXPECT_EQ(stay.family, u8("住院"));
    EXPECT_EQ(stay.key, u8("1001|2"));
    EXPECT_EQ(checkout.family, u8("结帐单"));
    EXPECT_EQ(checkout.key, u8("6002"));
    EXPECT_EQ(callclaims::stayFees(1001, 2).family, u8("费用明细"));

    callclaims::Claim mine;
    ASSERT_EQ(callclaims::claim(mine, {stay, checkout}, [] { return true; }), callclaims::Outcome::Claimed);
    EXPECT_EQ(mine.objects().size(), 2u);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(callclaims::liveClaim(checkout)->token, mine.token());

    // Another desk's claim that meets one of them writes none of its own.
    callclaims::Claim theirs;
    callclaims::Holder holder;
    callclaims::Object held;
    EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, {otherStay, checkout}, {}, &holder, &held); }),
              callclaims::Outcome::Busy);
    EXPECT_EQ(held, checkout);
    EXPECT_EQ(holder.token, mine.token());
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(callclaims::liveClaim(otherStay).has_value());

    {
        UnitOfWork unit(gcnOracle);
        mine.releaseInUnit();
        unit.commit();
        mine.released();
    }
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, {otherStay, checkout}, {}); }),
              callclaims::Outcome::Claimed);
    EXPECT_EQ(rows(), 2);
    asOtherDesk([&] {
        theirs.release();
        return 0;
    });
    EXPECT_EQ(rows(), 0);
}

// A release that fails while another program holds the write lock is kept
// and tried again once the error centre's question is answered, whatever
// the answer, and when the attempt's claim ends: the row is gone by the
// time another desk tries (a desk of another process would meet it live).
TEST_F(CallClaimsTest, AFailedReleaseIsTriedAgainBeforeAnotherDeskTries) {
    enum class End { Retry, Cancel, AttemptEnds };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"重试", End::Retry},
        {"取消", End::Cancel},
        {"the attempt ends without a question", End::AttemptEnds},
    };
    // This desk waits briefly for a lock; another program holds it on a
    // connection of its own.
    gcnOracle = host->openDesk(100);
    const ConnectionPtr locker = host->openDesk();
    const auto rowsSeenByLocker = [&] {
        RecordsetPtr rs = locker->openRecordset(u8("select count(*) from 医保调用占用"));
        rs->moveFirst();
        return long(rs->value(0).toLong());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        long rowsWhenAsked = -1;
        comlib::setErrPolicy([&](const kv::Error&) {
            ++asked;
            rowsWhenAsked = rowsSeenByLocker();
            if (locker->transactionLevel() > 0) locker->rollbackTrans();
            return c.end == End::Retry ? 1 : 2;
        });
        {
            callclaims::Claim mine;
            ASSERT_EQ(callclaims::claim(mine, item, {}), callclaims::Outcome::Claimed);
            locker->beginTrans();
            if (c.end == End::AttemptEnds) {
                mine.release();
                EXPECT_EQ(callclaims::keptCount(), 1);
                EXPECT_EQ(rowsSeenByLocker(), 1);
                locker->rollbackTrans();
            } else {
                ErrHandling how;
                how.saveErrLog = false;
                how.beforeAsk = [&] { mine.release(); };
                // The hospital's write after the call fails under the lock.
                inUnitOfWork([] { return true; }, how);
                EXPECT_EQ(asked, 1);
                EXPECT_EQ(rowsWhenAsked, 1);  // the release failed under the lock
                // Removed once the question was answered, while the
                // attempt still holds its Claim.
                EXPECT_EQ(rows(), 0);
                EXPECT_EQ(callclaims::keptCount(), 0);
                callclaims::Claim theirs;
                EXPECT_EQ(asOtherDesk([&] { return callclaims::claim(theirs, item, {}); }),
                          callclaims::Outcome::Claimed);
                asOtherDesk([&] {
                    theirs.release();
                    return 0;
                });
            }
        }
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(callclaims::keptCount(), 0);
        comlib::setErrPolicy({});
    }
}

// A database file made before the claims existed gets their table when it
// is opened again.
TEST_F(CallClaimsTest, AnOlderDatabaseFileGetsTheTable) {
    host->first->execNative(u8("DROP TABLE 医保调用占用"));
    hostschema::createDatabase(*host->first, u8("10"), false);
    callclaims::Claim mine;
    EXPECT_EQ(callclaims::claim(mine, item, {}), callclaims::Outcome::Claimed);
    EXPECT_EQ(rows(), 1);
}

}  // namespace
