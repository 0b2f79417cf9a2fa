// Claims on an object while a desk's call about it stands: one desk at a
// time, the check and the claim in one short unit, a claim of a desk that
// is gone counting as none.
#include "shared/callclaims.h"

#include <QDateTime>

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/hostschema/schema.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/test_support.h"
#include "support/two_desks_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

class CallClaimsTest : public test::TwoDesksTest {
protected:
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
    void plantClaim(const QString& host_, long long pid, const QString& started, const QDateTime& at) {
        other->execute(u8("insert into 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) values "
                          "('项目匹配','697|201','%1',%2,'%3','%4','planted')")
                           .arg(host_, QString::number(pid), started, at.toString(u8("yyyy-MM-dd HH:mm:ss"))));
    }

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
// machine past the in-flight bound; a claim dated ahead of this clock
// further than that bound is none either.  A live one refuses.
TEST_F(CallClaimsTest, AClaimOfADeskThatIsGoneCountsAsNone) {
    const ProcessIdentity me = currentProcess();
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* name;
        QString host;
        long long pid;
        QString started;
        QDateTime at;
        bool live;
    };
    const Case cases[] = {
        // Left behind by an attempt of this process that has ended (its
        // removal failed): this process knows it holds no such claim.
        {"this process, no attempt holding it", me.host, me.pid, me.started, now, false},
        {"a process of this machine that does not exist", me.host, 999999999, u8("1700000000000"), now, false},
        {"this process number, another start", me.host, me.pid, u8("1000"), now, false},
        {"another machine, just claimed", u8("另一台"), 4321, u8("1700000000000"), now.addSecs(-60), true},
        {"another machine, past the bound", u8("另一台"), 4321, u8("1700000000000"), now.addSecs(-181), false},
        {"another machine, dated far ahead", u8("另一台"), 4321, u8("1700000000000"), now.addSecs(600), false},
        {"a row naming no process", QString(), 0, QString(), now, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->execute(u8("delete from 医保调用占用"));
        plantClaim(c.host, c.pid, c.started, c.at);
        callclaims::Claim mine;
        EXPECT_EQ(callclaims::claim(mine, item, {}), c.live ? callclaims::Outcome::Busy : callclaims::Outcome::Claimed);
        EXPECT_EQ(mine.held(), !c.live);
        mine.release();
        // A dead claim is removed with the claim that replaced it.
        EXPECT_EQ(rows(), c.live ? 1 : 0);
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
