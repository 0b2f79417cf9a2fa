// A claim lives only while its call stands: a removal that failed under
// another program's lock is tried again about once a second, without
// waiting, while this desk's box stands, after either answer and after the
// attempt ended, so a desk of another process (which reads the row as live
// while this process runs) acts soon after the lock is free, without
// waiting for the box's answer.  The claims table holds only live claims: any claim and every
// start-up removes every dead row.
#include "shared/trace/callclaims.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "support/forked_desk.h"
#include "support/other_process_desk.h"
#include "support/test_support.h"
#include "support/two_desks_fixture.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace kv;
using kv::test::u8;

namespace {

// How long the other desk may take to act once the lock is free before it
// counts as refused: a removal that is not tried again until the box is
// answered or the next claim never goes meanwhile, so this only needs to be
// well past the retry's second on a busy machine.
constexpr int kActsWithinMs = 10000;

using Clock = std::chrono::steady_clock;
long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// This thread's event loop runs (as it does under a modal box, or in the
// host's window) until `done` or `ms` have passed.  Whether `done` came;
// `maxGapMs` receives the longest time the loop was held by anything it ran.
bool runEventLoop(const std::function<bool()>& done, int ms, long long* maxGapMs = nullptr) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    long long last = 0, maxGap = 0;
    bool came = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const long long now = clock.elapsed();
        maxGap = std::max(maxGap, now - last);
        last = now;
        if (done && done()) {
            came = true;
            loop.quit();
        } else if (now >= ms) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    if (maxGapMs) *maxGapMs = maxGap;
    return came;
}

// The hospital's write after an accepted call, as a unit of work whose
// claim `mine` is released before its question: the first try fails under
// another program's lock, a retry writes nothing more (the other desk having
// acted).
UnitEnd hospitalWriteAfterTheCall(callclaims::Claim& mine) {
    ErrHandling how;
    how.saveErrLog = false;
    how.beforeAsk = [&] { mine.release(); };
    bool firstTry = true;
    return inUnitOfWork(
        [&] {
            if (firstTry) {
                firstTry = false;
                gcnOracle->execute(u8("update 医保调用占用 set 时间=时间 where 1=0"));
            }
            return true;
        },
        how);
}

class ClaimRetryTest : public test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        locker = host->openDesk();
    }
    void TearDown() override {
        comlib::setErrPolicy({});
        if (locker->transactionLevel() > 0) locker->rollbackTrans();
        TwoDesksTest::TearDown();
    }
    // Another program takes the host file's write lock, or lets it go.
    void lock() {
        locker->beginTrans();
        locker->execute(u8("update 医保调用占用 set 时间=时间 where 1=0"));
    }
    void unlock() { locker->rollbackTrans(); }
    long rows() {
        RecordsetPtr rs = locker->openRecordset(u8("select count(*) from 医保调用占用"));
        rs->moveFirst();
        return long(rs->value(0).toLong());
    }
    QStringList objectsClaimed() {
        RecordsetPtr rs = locker->openRecordset(u8("select 对象类别||':'||对象 from 医保调用占用"));
        QStringList out;
        if (!rs->eof()) rs->moveFirst();
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        out.sort();
        return out;
    }
    void plant(const callclaims::Object& o, const QString& machine, long long pid, int secondsAgo) {
        locker->execute(u8("insert into 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) values "
                           "('%1','%2','%3',%4,'1700000000000',to_char(sysdate-%5/86400,'yyyy-mm-dd hh24:mi:ss'),"
                           "'planted-%2')")
                            .arg(o.family, o.key, machine, QString::number(pid), QString::number(secondsAgo)));
    }

    ConnectionPtr locker;
};

// The objects of the money and stay roads' claims: the outpatient
// settlement and its reversal (the checkout), the inpatient ones (the
// checkout and the stay in one claim), the admission and its cancel (the
// stay).
const struct Road {
    const char* name;
    std::vector<callclaims::Object> objects;
} kRoads[] = {
    {"ClinicSwap / ClinicDelSwap", {callclaims::checkout(6003)}},
    {"SettleSwap / SettleDelSwap", {callclaims::checkout(6002), callclaims::stay(1001, 2)}},
    {"ComeInSwap / ComeInDelSwap", {callclaims::stay(1001, 2)}},
};

// The call was accepted; another program holds the write lock, so the
// hospital's write and the claim's release both fail and the error centre
// asks.  Whatever the operator does, the row goes soon after the lock is
// free, and a desk of another process is no longer refused:
//  - the question stands past the lock, then 重试;
//  - 取消 while the lock still holds, the desk then idle;
//  - the attempt ended without a question (its release failed).
// The try after 取消 under the lock fails at once: the answer returns after
// the write's wait and the release's, not a third wait.  Once the desks are
// idle the table is empty.
TEST_F(ClaimRetryTest, AFailedReleaseGoesWithinASecondOfTheLock) {
    enum class End { RetryAfterTheLock, CancelUnderTheLock, NoQuestion };
    const struct Case {
        const char* name;
        End end;
    } ends[] = {
        {"重试 after the lock went", End::RetryAfterTheLock},
        {"取消 while the lock holds", End::CancelUnderTheLock},
        {"the attempt ended without a question", End::NoQuestion},
    };
    for (const Road& road : kRoads) {
        for (const Case& c : ends) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            // The desk's statements wait 300 ms for a lock, as a unit's
            // begin does; a whole second where the answer's time is
            // measured, so that the one wait more it guards against
            // outweighs whatever a busy machine adds to the one it expects.
            const int busyWaitMs = c.end == End::CancelUnderTheLock ? 1000 : 300;
            gcnOracle = host->openDesk(busyWaitMs);
            std::optional<test::OtherProcessDesk> otherDesk;
            long long actedAfterMs = -1, answerMs = -1;
            int asked = 0;
            // The lock goes; the other desk acts.
            otherDesk.emplace(*host, road.objects);
            const auto lockGoesAndOtherDeskActs = [&] {
                otherDesk->go();
                // Refused while the lock holds (the row stands, live).
                runEventLoop({}, 300);
                EXPECT_FALSE(otherDesk->acted());
                unlock();
                const auto freed = Clock::now();
                if (runEventLoop([&] { return otherDesk->acted(); }, kActsWithinMs)) actedAfterMs = msSince(freed);
            };
            comlib::setErrPolicy([&](const kv::Error& e) {
                ++asked;
                EXPECT_TRUE(e.description().startsWith(u8("ORA-00054"))) << e.description().toStdString();
                EXPECT_EQ(callclaims::keptCount(), 1);
                if (c.end == End::CancelUnderTheLock) return 2;
                // The question stands: the box's loop runs, the lock holds.
                runEventLoop({}, 1300);
                EXPECT_EQ(rows(), long(road.objects.size()));
                lockGoesAndOtherDeskActs();
                return 1;
            });
            {
                callclaims::Claim mine;
                ASSERT_EQ(callclaims::claim(mine, road.objects, {}), callclaims::Outcome::Claimed);
                // The call was accepted; then the lock.
                lock();
                if (c.end == End::NoQuestion) {
                    mine.release();
                    EXPECT_EQ(callclaims::keptCount(), 1);
                    runEventLoop({}, 1300);
                    EXPECT_EQ(rows(), long(road.objects.size()));
                    lockGoesAndOtherDeskActs();
                } else {
                    const auto start = Clock::now();
                    hospitalWriteAfterTheCall(mine);
                    answerMs = msSince(start);
                    EXPECT_EQ(asked, 1);
                    if (c.end == End::CancelUnderTheLock) {
                        // The desk sits idle; its window's loop runs.
                        EXPECT_EQ(rows(), long(road.objects.size()));
                        lockGoesAndOtherDeskActs();
                    }
                }
                EXPECT_GE(actedAfterMs, 0) << "the other desk was refused after the lock went";
                EXPECT_EQ(rows(), 0);
                EXPECT_EQ(callclaims::keptCount(), 0);
            }
            if (c.end == End::CancelUnderTheLock) {
                // The write's wait and nothing more: neither the release
                // before the question nor the try after it waited for the
                // lock (each would add a whole wait).
                EXPECT_LT(answerMs, 2 * busyWaitMs);
            }
            EXPECT_EQ(rows(), 0);
            comlib::setErrPolicy({});
        }
    }
}

// A desk killed while its removal is kept leaves a row that is dead as any
// killed desk's: another desk claims the object at once, and the row goes.
TEST_F(ClaimRetryTest, ADeskKilledWhileItsRemovalIsKeptLeavesADeadRow) {
    const callclaims::Object checkout = callclaims::checkout(6003);
    int toTest[2], toDesk[2];
    ASSERT_EQ(::pipe(toTest), 0);
    ASSERT_EQ(::pipe(toDesk), 0);
    test::ForkedDesk killed;
    ASSERT_TRUE(killed.start([&] {
        gcnOracle = host->openDesk(100);
        comlib::setErrPolicy([](const kv::Error&) { return 2; });
        callclaims::Claim claim;
        char said = callclaims::claim(claim, checkout, {}) == callclaims::Outcome::Claimed ? 'C' : 'F';
        (void)!::write(toTest[1], &said, 1);
        // The call was accepted; the release fails under the lock.
        char go = 0;
        (void)!::read(toDesk[0], &go, 1);
        claim.release();
        said = callclaims::keptCount() == 1 ? 'K' : 'F';
        (void)!::write(toTest[1], &said, 1);
        // Killed here, its removal kept.
        for (;;) ::pause();
    }));
    ::close(toTest[1]);
    ::close(toDesk[0]);
    char said = 0;
    ASSERT_EQ(::read(toTest[0], &said, 1), 1);
    ASSERT_EQ(said, 'C');
    lock();
    const char go = 'L';
    ASSERT_EQ(::write(toDesk[1], &go, 1), 1);
    ASSERT_EQ(::read(toTest[0], &said, 1), 1);
    EXPECT_EQ(said, 'K');
    ::close(toTest[0]);
    ::close(toDesk[1]);
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(killed.end());
    unlock();
    callclaims::Claim mine;
    EXPECT_EQ(callclaims::claim(mine, checkout, {}), callclaims::Outcome::Claimed);
    EXPECT_EQ(rows(), 1);
    mine.release();
    EXPECT_EQ(rows(), 0);
}

// The table holds only live claims: a claim of any object, and a desk's
// start-up, remove every dead row (a process of this machine that is gone,
// a claim of another machine past the in-flight bound, a row this process
// left behind), and leave the live ones.
TEST_F(ClaimRetryTest, AnyClaimAndEveryStartUpRemoveEveryDeadRow) {
    const ProcessIdentity me = currentProcess();
    const callclaims::Object gone = callclaims::checkout(1), stale = callclaims::checkout(2),
                             live = callclaims::checkout(3), leftHere = callclaims::checkout(4),
                             unrelated = callclaims::stay(9, 1);
    const int bound = journal::kInFlightSeconds;
    for (const bool startUp : {false, true}) {
        SCOPED_TRACE(startUp ? "start-up" : "a claim of another object");
        locker->execute(u8("delete from 医保调用占用"));
        plant(gone, me.host, 999999999, 5);
        plant(stale, u8("另一台"), 4321, bound + 5);
        plant(live, u8("另一台"), 4321, 5);
        plant(leftHere, me.host, me.pid, 5);
        locker->execute(u8("update 医保调用占用 set 进程启动='%1' where 对象='4'").arg(me.started));
        callclaims::Claim mine;
        if (startUp) {
            callclaims::removeDeadClaims();
            EXPECT_EQ(objectsClaimed(), QStringList{u8("结帐单:3")});
        } else {
            ASSERT_EQ(callclaims::claim(mine, unrelated, {}), callclaims::Outcome::Claimed);
            EXPECT_EQ(objectsClaimed(), (QStringList{u8("住院:9|1"), u8("结帐单:3")}));
            mine.release();
            EXPECT_EQ(objectsClaimed(), QStringList{u8("结帐单:3")});
        }
    }
    // Inside a transaction the start-up's removal waits for none.
    plant(gone, me.host, 999999999, 5);
    {
        UnitOfWork unit(gcnOracle);
        callclaims::removeDeadClaims();
    }
    EXPECT_EQ(rows(), 2);
    // Under another program's lock it fails without a question.
    gcnOracle = host->openDesk(100);
    lock();
    callclaims::removeDeadClaims();
    unlock();
    EXPECT_EQ(rows(), 2);
    callclaims::removeDeadClaims();
    EXPECT_EQ(objectsClaimed(), QStringList{u8("结帐单:3")});
}

// Through the real box: the error centre's question "…是否重试？" stands
// while the lock holds, its loop never held by the tries (a try that waited
// would hold it for the desk's whole 5 s busy wait: the lock is let go from
// that loop), then the lock goes, the other desk (another process) gets the
// item while the question stands, and the box is answered by its key (取消).
TEST_F(ClaimRetryTest, TheRealQuestionStaysAnswerableWhileTheOtherDeskActs) {
    const callclaims::Object item{u8("项目匹配"), u8("697|201")};
    constexpr int kBusyWaitMs = 5000;
    gcnOracle = host->openDesk(kBusyWaitMs);
    ui::ServiceGuard realBoxes(nullptr);
    std::optional<test::OtherProcessDesk> otherDesk;
    QString question;
    long long actedAfterMs = -1, maxGapMs = 0;
    {
        callclaims::Claim mine;
        otherDesk.emplace(*host, std::vector<callclaims::Object>{item});
        ASSERT_EQ(callclaims::claim(mine, item, {}), callclaims::Outcome::Claimed);
        lock();
        otherDesk->go();
        Clock::time_point freed;
        bool boxUp = false;
        // The loop the box runs: how long anything held it.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (boxUp && sinceTick.isValid()) maxGapMs = std::max(maxGapMs, sinceTick.elapsed());
            sinceTick.restart();
        });
        std::function<void()> watch = [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!boxUp) {
                // Up: the lock holds 2.5 s more (the retries fail meanwhile).
                if (!box) return QTimer::singleShot(20, watch);
                boxUp = true;
                sinceTick.invalidate();
                ticker.start();
                if (auto* mb = qobject_cast<QMessageBox*>(box)) question = mb->text();
                return QTimer::singleShot(2500, watch);
            }
            if (freed == Clock::time_point()) {
                EXPECT_FALSE(otherDesk->acted());
                unlock();
                freed = Clock::now();
            }
            if (!otherDesk->acted() && msSince(freed) < kActsWithinMs) return QTimer::singleShot(20, watch);
            if (otherDesk->acted()) actedAfterMs = msSince(freed);
            ticker.stop();
            if (!box) {
                ADD_FAILURE() << "the question is no longer up";
                return;
            }
            QTest::keyClick(box, Qt::Key_Escape);
        };
        QTimer::singleShot(20, watch);
        EXPECT_EQ(hospitalWriteAfterTheCall(mine), UnitEnd::GaveUp);
    }
    EXPECT_TRUE(question.contains(u8("是否重试"))) << question.toStdString();
    EXPECT_LT(maxGapMs, kBusyWaitMs) << "the box's loop was held while the lock stood";
    EXPECT_GE(actedAfterMs, 0) << "the other desk was refused after the lock went";
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(callclaims::keptCount(), 0);
}

// A member called on a worker thread of the host: its question stands on
// the window thread while the worker waits for the answer (no event loop of
// its own runs meanwhile).  Its claim's removal failed under another
// program's write lock before the question; once the lock goes, a desk of
// another process acts on the object within about a second, the question
// still standing, and the box is answered by its key (取消).
TEST_F(ClaimRetryTest, AWorkerThreadsFailedReleaseGoesWhileItsQuestionStandsOnTheWindowThread) {
    const callclaims::Object item{u8("项目匹配"), u8("697|202")};
    // Forked while no connection holds a lock and no worker runs.
    test::OtherProcessDesk otherDesk(*host, std::vector<callclaims::Object>{item});
    std::atomic<int> stage{0};  // 1: claimed, 2: locked, 3: the member returned
    std::atomic<bool> claimed{false};
    std::atomic<int> keptAtTheQuestion{-1}, keptAtTheEnd{-1};
    std::optional<UnitEnd> end;
    std::thread worker([&] {
        // The worker's own connection and components; its boxes are the
        // window thread's (no service of its own).
        gcnOracle = host->openDesk(300);
        CreateServiceComponents();
        comlib::setErrPolicy({});
        {
            callclaims::Claim mine;
            claimed = callclaims::claim(mine, item, {}) == callclaims::Outcome::Claimed;
            stage = 1;
            while (stage < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ErrHandling how;
            how.saveErrLog = false;
            how.beforeAsk = [&] { mine.release(); };
            // The call was accepted; the hospital's write meets the lock.
            bool firstTry = true;
            end = inUnitOfWork(
                [&] {
                    if (firstTry) {
                        firstTry = false;
                        gcnOracle->execute(u8("update 医保调用占用 set 时间=时间 where 1=0"));
                    }
                    return true;
                },
                how);
        }
        keptAtTheEnd = callclaims::keptCount();
        gcnOracle.reset();
        stage = 3;
    });

    enum class Phase { AwaitClaim, AwaitBox, LockHolds, AwaitOtherDesk, Answered } phase = Phase::AwaitClaim;
    QString question;
    long rowsUnderLock = -1;
    bool refusedUnderLock = false, standingWhenActed = false;
    long long actedAfterMs = -1;
    QPointer<QMessageBox> box;
    Clock::time_point since = Clock::now();
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(10);
    // Driven from a timer: the box's own loop runs inside this one.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool late = msSince(since) > 20000;
        switch (phase) {
            case Phase::AwaitClaim:
                if (stage < 1 && !late) return;
                lock();
                otherDesk.go();
                stage = 2;
                phase = Phase::AwaitBox;
                since = Clock::now();
                return;
            case Phase::AwaitBox:
                if ((!up || !up->isVisible()) && !late) return;
                box = up;
                if (up) question = up->text();
                phase = Phase::LockHolds;
                since = Clock::now();
                return;
            case Phase::LockHolds:
                // The question stands a while under the lock: the tries fail.
                if (msSince(since) < 1300) return;
                rowsUnderLock = rows();
                refusedUnderLock = !otherDesk.acted();
                keptAtTheQuestion = callclaims::keptCount();
                unlock();
                phase = Phase::AwaitOtherDesk;
                since = Clock::now();
                return;
            case Phase::AwaitOtherDesk:
                if (!otherDesk.acted() && msSince(since) < 5000) return;
                if (otherDesk.acted()) actedAfterMs = msSince(since);
                standingWhenActed = box && up == box.data() && up->isVisible();
                phase = Phase::Answered;
                if (up) QTest::keyClick(up, Qt::Key_Escape);
                return;
            case Phase::Answered:
                if (stage == 3 || late) loop.quit();
                return;
        }
    });
    watch.start();
    loop.exec();
    watch.stop();
    worker.join();

    EXPECT_TRUE(claimed);
    EXPECT_TRUE(question.endsWith(u8("是否重试？"))) << question.toStdString();
    EXPECT_EQ(rowsUnderLock, 1);
    EXPECT_TRUE(refusedUnderLock);
    EXPECT_EQ(keptAtTheQuestion, 1);
    EXPECT_GE(actedAfterMs, 0) << "the other desk was refused after the lock went";
    EXPECT_LT(actedAfterMs, 2500);
    EXPECT_TRUE(standingWhenActed) << "the question was not standing when the other desk acted";
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, UnitEnd::GaveUp);
    EXPECT_EQ(keptAtTheEnd, 0);
    EXPECT_EQ(rows(), 0);
}

}  // namespace
