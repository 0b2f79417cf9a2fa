// A desk's settlement the centre accepted whose hospital write meets
// another program's write lock: the write and the claim's release both
// fail, and the error centre's question "…是否重试？" stands in the real
// box.  While it stands the lock goes: the claim row goes while the question
// still stands, and a desk of another process acting on the same checkout is
// refused before it calls the centre (the accepted call waits for its
// write).  Then 重试, pressed on the box, writes this desk's side once.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "platform/comlib/comlib.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"
#include "support/forked_desk.h"
#include "support/standing_call.h"
#include "two_desk_road.h"

using namespace kv;
using namespace kv::test;

namespace {

using Clock = std::chrono::steady_clock;
// How long the claim row may stand once the lock is free, the question still
// up, before it counts as left for the answer (a removal not tried again
// meanwhile never goes): well past the retry's second on a busy machine.
constexpr long long kGoesWithinMs = 10000;
long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// This desk and the other program's connection (the other desk of the
// two-desk road), which takes the write lock.
class HeldLockDesk : public TwoDeskRoad {
public:
    // A new stay of 张三 registered, its fee lines pre-settled, discharged
    // and checked out.
    std::int32_t checkedOutStay() {
        int stay = 0;
        return TwoDeskRoad::checkedOutStay(stay);
    }

protected:
    long claimRows() {
        RecordsetPtr rs = other->openRecordset(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用"));
        rs->moveFirst();
        return long(rs->value(0).toLong());
    }
};

// One settlement road: what it starts from, its member, its claim's rows.
struct Road {
    const char* name;
    const char* what;  // the business-log entry's kind
    std::function<std::int32_t(HeldLockDesk&)> prepare;
    std::function<bool(HeldLockDesk&, std::int32_t)> act;
    long claimRows;
};
std::ostream& operator<<(std::ostream& os, const Road& r) {
    return os << r.name;
}

const Road kRoads[] = {
    {"outpatient settlement", "门诊结算", [](HeldLockDesk& t) { return t.preSettledCheckout(); },
     [](HeldLockDesk& t, std::int32_t checkout) { return t.clinicSettle(checkout); }, 1},
    {"inpatient settlement", "住院结算", [](HeldLockDesk& t) { return t.checkedOutStay(); },
     [](HeldLockDesk& t, std::int32_t checkout) { return t.staySettle(checkout); }, 2},
};

class HeldLockRoads : public HeldLockDesk, public ::testing::WithParamInterface<Road> {};

TEST_P(HeldLockRoads, TheOtherDeskIsRefusedOnceTheLockGoesAndRetryWritesOnce) {
    const Road& road = GetParam();
    const QString what = QString::fromUtf8(road.what);
    const std::int32_t checkout = road.prepare(*this);
    ui->clear();

    // The other desk, a process of its own forked while no connection holds
    // a lock; told to go, it acts on the same checkout and says so.
    int go[2], said[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(said), 0);
    const QString otherOut = centreDir.filePath(QStringLiteral("other-desk.txt"));
    ForkedDesk otherDesk;
    ASSERT_TRUE(otherDesk.start([&] {
        char c = 0;
        if (::read(go[0], &c, 1) != 1) return;
        ScriptedUi own;
        const bool result = road.act(*this, checkout);
        QFile f(otherOut);
        if (f.open(QIODevice::WriteOnly))
            f.write((QString::number(result ? 1 : 0) + u'\n' + own->prompts().join(u'\n')).toUtf8());
        f.close();
        c = 'D';
        (void)!::write(said[1], &c, 1);
    }));
    ::close(go[0]);
    ::close(said[1]);
    const auto otherDeskDone = [&] {
        pollfd p{said[0], POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };

    const int callsBefore = centreCalls();
    lockAtFirstWrite();
    ui::ServiceGuard realBoxes(nullptr);

    // The operator's side, from the box's own loop.
    enum class Phase { AwaitBox, LockHolds, AwaitRowGone, AwaitOtherDesk, Answered } phase = Phase::AwaitBox;
    QString question;
    QStringList laterBoxes;
    long rowsUnderLock = -1;
    long long goneAfterMs = -1;
    int callsBeforeOther = -1, callsAfterOther = -1;
    bool otherDeskAnswered = false, sameBoxAnswered = false;
    QPointer<QMessageBox> box;
    Clock::time_point since = Clock::now();
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        switch (phase) {
            case Phase::AwaitBox:
                if (!up || !up->isVisible()) return;
                box = up;
                question = up->text();
                phase = Phase::LockHolds;
                since = Clock::now();
                return;
            case Phase::LockHolds:
                // The question stands a while under the lock: the retries fail.
                if (msSince(since) < 1200) return;
                rowsUnderLock = claimRows();
                other->rollbackTrans();
                phase = Phase::AwaitRowGone;
                since = Clock::now();
                return;
            case Phase::AwaitRowGone:
                if (claimRows() != 0 && msSince(since) < kGoesWithinMs) return;
                if (claimRows() == 0) goneAfterMs = msSince(since);
                callsBeforeOther = centreCalls();
                (void)!::write(go[1], "G", 1);
                phase = Phase::AwaitOtherDesk;
                since = Clock::now();
                return;
            case Phase::AwaitOtherDesk:
                if (!otherDeskDone() && msSince(since) < 20000) return;
                otherDeskAnswered = otherDeskDone();
                callsAfterOther = centreCalls();
                sameBoxAnswered = box && up == box.data() && up->isVisible();
                phase = Phase::Answered;
                // 重试, the question's first button.
                if (up) QTest::keyClick(up, Qt::Key_Return);
                return;
            case Phase::Answered:
                // No box is expected after the answer; one that comes is told and closed.
                if (!up || !up->isVisible() || up == box.data()) return;
                laterBoxes << up->text();
                QTest::keyClick(up, Qt::Key_Return);
                return;
        }
    });
    watch.start();
    const bool result = road.act(*this, checkout);
    watch.stop();
    ::close(go[1]);
    ::close(said[0]);

    EXPECT_TRUE(result);
    EXPECT_TRUE(question.endsWith(QStringLiteral("是否重试？"))) << question.toStdString();
    EXPECT_EQ(rowsUnderLock, road.claimRows);
    EXPECT_GE(goneAfterMs, 0) << "the claim row stood after the lock went";

    // The other desk: refused before it called the centre.
    ASSERT_TRUE(otherDeskAnswered) << "the other desk did not answer";
    EXPECT_EQ(callsAfterOther, callsBeforeOther);
    QFile f(otherOut);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList other = QString::fromUtf8(f.readAll()).split(u'\n');
    EXPECT_EQ(other.value(0), QStringLiteral("0"));
    EXPECT_EQ(
        other.mid(1).join(u'\n').toStdString(),
        QStringLiteral(
            "结帐单[%1]的医保结算或冲销已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。")
            .arg(checkout)
            .toStdString());

    // This desk's 重试 on the same box wrote its side once.
    EXPECT_TRUE(sameBoxAnswered) << "the question was not standing when the other desk had answered";
    EXPECT_TRUE(laterBoxes.isEmpty()) << laterBoxes.join(u'\n').toStdString();
    // The centre settled once (its trial balance and its slip aside).
    const QStringList calls = centreRows({QStringLiteral("calls")}).mid(callsBefore);
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^of_balancefee\t1\t"))).size(), 1)
        << calls.join(u'\n').toStdString();
    const QString log = businessLog();
    const QRegularExpressionMatch intent =
        QRegularExpression(
            QStringLiteral("医保交易意图\\|([^|]+)\\|%1\\|结帐ID=%2\\|").arg(what).arg(checkout))
            .match(log);
    ASSERT_TRUE(intent.hasMatch()) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("医保交易完成|%1|").arg(intent.captured(1))), 1) << log.toStdString();
    const Variant serial =
        scalar(QStringLiteral("SELECT 支付顺序号 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout));
    ASSERT_FALSE(serial.isNothing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), 1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 支付顺序号='%1'").arg(serial.toText())),
        1);
    EXPECT_EQ(listed(what), 0);
    EXPECT_EQ(claimRows(), 0);
    EXPECT_EQ(callclaims::keptCount(), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, HeldLockRoads, ::testing::ValuesIn(kRoads), RowName());

// Another program takes the write lock as the centre's reply comes: the
// hospital's write waits its own time and fails, and the question comes
// then; the claim's release before it tries without waiting for the lock a
// second time.  The desk waits 3 s for a lock, so a release that waited as
// well would add as much again; half of that is room for a busy machine.
// 重试, once the lock has gone, writes.
class SlowLockDesk : public HeldLockDesk {
protected:
    int busyMs() const override { return 3000; }
};

TEST_F(SlowLockDesk, TheQuestionComesWithinTheWritesOwnWaitAfterTheReply) {
    const std::int32_t checkout = preSettledCheckout();
    ui->clear();
    Clock::time_point replied;
    atFirstWriteAfterTheCall([this, &replied] {
        replied = Clock::now();
        other->beginTrans();
        other->execute(QStringLiteral("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"));
    });
    long long askedAfterMs = -1;
    ui->answer(ui::vbRetry, QStringLiteral("是否重试"));
    StandingBox standing(*ui, QStringLiteral("是否重试"), [&] {
        askedAfterMs = msSince(replied);
        release();
    });
    EXPECT_TRUE(clinicSettle(checkout));
    EXPECT_EQ(standing.times(), 1);
    EXPECT_GE(askedAfterMs, busyMs()) << "the write did not wait for the lock";
    EXPECT_LT(askedAfterMs, busyMs() + busyMs() / 2) << "the release before the question waited for the lock as well";
    EXPECT_EQ(records(checkout), 1);
    EXPECT_EQ(claimRows(), 0);
}

}  // namespace
