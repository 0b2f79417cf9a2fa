// Two desks sharing one settings store and business-log folder: what one
// desk's start-up reports of the other desk's admission, while the other
// desk is inside the centre call, just after the call came back with an
// outcome nobody knows (its reply logged, the desk still running: it may
// still be writing the hospital's side), and once the other desk's process
// is gone.
#include "inpatient_fixture.h"
#include "support/forked_desk.h"

#include "platform/core/process.h"
#include "shared/trace/journal.h"

#include <functional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

struct Desk {
    const char* name;
    const char* knob;           // the other desk's admission meets this at the centre
    const char* lineAwaited;    // the other desk has got this far once its log holds this line
    bool reportedWhileAlive;    // this desk's start-up reports the admission while the other desk runs
                                // (within the time the hospital's writes take after a reply)
};
std::ostream& operator<<(std::ostream& os, const Desk& d) { return os << d.name; }

const Desk kDesks[] = {
    {"other desk inside the call", "hang", "医保交易意图|", false},
    {"other desk's call came back unknown", "badstatus", "医保交易应答|", false},
};

// The other desk: a process of its own, forked from this one, sharing the
// settings store, the business-log folder and the centre.
class OtherDesk : public InpatientRoad {
protected:
    void TearDown() override {
        other_.end();
        InpatientRoad::TearDown();
    }

    // Runs `work` on the other desk, which then stays alive.
    void startOtherDesk(const std::function<void()>& work) { ASSERT_TRUE(other_.start(work)); }
    bool waitForLine(const QString& line) {
        return waitUntil([&] { return businessLog().contains(line); }, 30000);
    }
    // Waits until the other desk has met the centre's one-time knob (it is
    // then inside that call, or past it).
    bool waitForKnobTaken() {
        return waitUntil([] { return !centre::simulatorControl({QStringLiteral("knobs")}).trimmed().contains(u'\n'); },
                         30000);
    }
    void endOtherDesk() { ASSERT_TRUE(other_.end()); }

    test::ForkedDesk other_;
};

class TwoDesks : public OtherDesk, public ::testing::WithParamInterface<Desk> {};

TEST_P(TwoDesks, StartUpReportsTheOtherDesksAdmissionOnlyWhenItIsNoLongerInFlight) {
    const Desk& d = GetParam();
    const int stay = hs::admitPatient(*db, kZhang);
    knob(W({"of_registertreat", d.knob, "--times", "1"}));
    startOtherDesk([&] {
        std::int32_t patient = kZhang, page = stay;
        QString no, advance;
        cls.ComeInSwap(patient, page, no, 697, advance);
    });
    ASSERT_TRUE(waitForKnobTaken());
    ASSERT_TRUE(waitForLine(QString::fromUtf8(d.lineAwaited)));

    const QStringList whileAlive = startUp();
    if (d.reportedWhileAlive) {
        ASSERT_EQ(whileAlive.size(), 1) << whileAlive.join(u'\n').toStdString();
        EXPECT_TRUE(whileAlive[0].startsWith(QStringLiteral("发现未完成的医保交易"))) << whileAlive[0].toStdString();
        EXPECT_TRUE(whileAlive[0].contains(QStringLiteral("入院登记：病人ID 1001，主页ID %1，流水号 ZY").arg(stay)))
            << whileAlive[0].toStdString();
    } else {
        EXPECT_TRUE(whileAlive.isEmpty()) << whileAlive.join(u'\n').toStdString();
    }

    endOtherDesk();
    const QStringList afterwards = startUp();
    ASSERT_EQ(afterwards.size(), 1) << afterwards.join(u'\n').toStdString();
    EXPECT_TRUE(afterwards[0].contains(QStringLiteral("入院登记：病人ID 1001，主页ID %1").arg(stay)))
        << afterwards[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, TwoDesks, ::testing::ValuesIn(kDesks), RowName());

// The other desk began the settlement of a checkout and ended inside the
// call, before the centre acted; this desk's start-up reports it, and the
// settlement made here under the same serial closes it, saying so.
TEST_F(OtherDesk, ASettlementRecordedHereClosesTheOtherDesksUnfinishedOneOfTheSameSerial) {
    const int stay = admit();
    const QString serial = serialOf(stay);
    addFees(stay, firstFees());
    ASSERT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    knob(W({"of_balancefee", "hang", "--times", "1"}));
    startOtherDesk([&] { settle(checkout); });
    ASSERT_TRUE(waitForKnobTaken());
    ASSERT_TRUE(waitForLine(QStringLiteral("|住院结算|结帐ID=%1|").arg(checkout)));
    endOtherDesk();

    const QStringList shown = startUp();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("住院结算：结帐ID %1").arg(checkout))) << shown[0].toStdString();
    ASSERT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));  // this desk's own virtual settlement
    EXPECT_TRUE(settle(checkout));
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(businessLog().contains(QStringLiteral("关闭：同一住院结算（流水号：%1）已完成并记录").arg(serial)));
}

// Intents of a process that is gone, of one that runs, of one that logged
// its reply, of one older than the in-flight time or dated ahead of the
// clock, of another machine and without the writer's identity: which of
// them the listing leaves out.
TEST(InFlight, OnlyAnUnansweredCallOfARunningProcessWithinTheTimeIsInFlight) {
    const ProcessIdentity me = currentProcess();
    const QDateTime now = QDateTime::currentDateTime();
    const QString recent = now.addSecs(-5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString old =
        now.addSecs(-journal::kInFlightSeconds - 5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Written when the clock read two days later than it reads now.
    const QString ahead = now.addDays(2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    struct Case {
        const char* name;
        QString host;
        long long pid;
        QString started;
        QString time;
        bool replied;
        bool inFlight;
    };
    const Case cases[] = {
        {"this process, unanswered", me.host, me.pid, me.started, recent, false, true},
        {"this process, reply logged", me.host, me.pid, me.started, recent, true, false},
        {"this process, past the time", me.host, me.pid, me.started, old, false, false},
        {"an earlier process under the same ID", me.host, me.pid, QStringLiteral("1"), recent, false, false},
        {"a process that is gone", me.host, 0x7ffffff0, me.started, recent, false, false},
        {"another machine, within the time", QStringLiteral("另一台电脑"), 4242, QStringLiteral("1"), recent, false, true},
        {"another machine, past the time", QStringLiteral("另一台电脑"), 4242, QStringLiteral("1"), old, false, false},
        {"another machine, dated two days ahead", QStringLiteral("另一台电脑"), 4242, QStringLiteral("1"), ahead, false, false},
        {"this process, dated two days ahead", me.host, me.pid, me.started, ahead, false, false},
        {"a line without the writer", QString(), 0, QString(), recent, false, false},
    };
    for (const Case& c : cases) {
        journal::Intent i;
        i.host = c.host;
        i.pid = c.pid;
        i.processStart = c.started;
        i.time = c.time;
        i.replied = c.replied;
        EXPECT_EQ(journal::inFlight(i, now), c.inFlight) << c.name;
    }
}

}  // namespace
