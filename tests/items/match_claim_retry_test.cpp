// A claim lives only while its call stands, through the window and its real
// boxes: this desk's 123 is accepted, another program then holds the write
// lock, so the hospital's write and the claim's release both fail and the
// error centre asks "…是否重试？".  While the question stands the lock goes;
// a desk of another process (which reads a row of this running process as
// live) saves the item while the question still stands, whatever the box
// shows; the box stays answerable throughout, and its 重试 or 取消 writes
// nothing more.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include "shared/trace/callclaims.h"
#include "support/other_process_desk.h"
#include "support/standing_call.h"
#include "two_desks_fixture.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

using Clock = std::chrono::steady_clock;
long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class MatchClaimRetryTest : public kv::test::ItemsTwoDesksTest {
protected:
    // This desk's statements wait the host's 5 s for another's lock: a
    // retry that waited would hold the box's loop that long, which bounds
    // the loop's gap (the lock outlives such a wait, as it is let go from
    // that loop).
    std::shared_ptr<SqliteConnection> openDatabase() override {
        ItemsTwoDesksTest::openDatabase();
        return host->openDesk(kBusyWaitMs);
    }
    static constexpr int kBusyWaitMs = 5000;
    // How long the question may stand after the lock went before the other
    // desk counts as refused: a removal left for the answer never goes
    // while it stands, so this only needs to be well past the retry's second.
    static constexpr int kActsWithinMs = 10000;
    void SetUp() override {
        ItemsTwoDesksTest::SetUp();
        locker = host->openDesk();
        openWith201Matched();
    }
    void TearDown() override {
        SetSoapClient(std::make_shared<soap::HttpClient>(connected.rural.address().toString()));
        if (locker && locker->transactionLevel() > 0) locker->rollbackTrans();
        locker.reset();
        ItemsTwoDesksTest::TearDown();
    }
    QString stored(long item) {
        return scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=? And 险类=697"), {Variant(std::int64_t(item))})
            .toText();
    }
    long claimRows() { return long(scalar(u8("Select Count(*) From 医保调用占用")).toLong()); }

    test::ConnectedRuralService connected;
    ConnectionPtr locker;
};

TEST_F(MatchClaimRetryTest, TheOtherDeskSavesWhileTheQuestionStands) {
    const struct Case {
        const char* name;
        Qt::Key key;  // the question's answer
    } cases[] = {{"重试 (Enter)", Qt::Key_Return}, {"取消 (Esc)", Qt::Key_Escape}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The other desk's save of 201 under its claim: its write stores
        // XY0005.  Forked before any lock.
        test::OtherProcessDesk otherDesk(*host, {{u8("项目匹配"), u8("697|201")}}, [] {
            gcnOracle->executeProcedure(u8("KV_保险支付项目_Modify(201,697,1,'XY0005','其他','',1)"));
        });
        // Another program takes the lock once the scheme has accepted.
        SetSoapClient(std::make_shared<test::StandingCall>(
            std::make_shared<soap::HttpClient>(connected.rural.address().toString()), test::StandingCall::During{},
            [&](const QString&, int) {
                locker->beginTrans();
                locker->execute(u8("update 保险支付项目 set 要求审批=要求审批 where 1=0"));
            }));
        comlib::setErrPolicy({});
        ui::ServiceGuard realBoxes(nullptr);

        QString question;
        QStringList later;
        long long actedAfterMs = -1, maxGapMs = 0;
        bool refusedUnderTheLock = true;
        enum { WaitingForTheQuestion, LockHolds, LockGone, Answered } phase = WaitingForTheQuestion;
        Clock::time_point since;
        QElapsedTimer sinceTick;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            auto* mb = qobject_cast<QMessageBox*>(box);
            if (phase == LockHolds && sinceTick.isValid()) maxGapMs = std::max(maxGapMs, sinceTick.elapsed());
            sinceTick.restart();
            switch (phase) {
            case WaitingForTheQuestion:
                if (!mb) return;
                question = mb->text();
                since = Clock::now();
                otherDesk.go();
                phase = LockHolds;
                return;
            case LockHolds:
                // The lock holds 2.5 s more while the question stands.
                if (msSince(since) < 2500) return;
                refusedUnderTheLock = !otherDesk.acted();
                locker->rollbackTrans();
                since = Clock::now();
                phase = LockGone;
                return;
            case LockGone:
                if (!otherDesk.acted() && msSince(since) < kActsWithinMs) return;
                if (otherDesk.acted()) actedAfterMs = msSince(since);
                phase = Answered;
                if (mb) QTest::keyClick(mb, c.key);
                return;
            case Answered:
                // What the save tells afterwards.
                if (!mb) return;
                later << mb->text();
                QTest::keyClick(mb, Qt::Key_Return);
                return;
            }
        });
        watch.start();
        setMatch(rowOf(201), "XY0002");
        QTest::mouseClick(w->cmdSave(), Qt::LeftButton);
        watch.stop();

        EXPECT_TRUE(question.contains(u8("ORA-00054")) && question.contains(u8("是否重试")))
            << question.toStdString();
        EXPECT_TRUE(refusedUnderTheLock);
        EXPECT_LT(maxGapMs, kBusyWaitMs) << "the question's loop was held while the lock stood";
        EXPECT_GE(actedAfterMs, 0) << "the other desk was refused after the lock went";
        // This desk wrote nothing more: the other desk's save stands, and
        // the operator is told what the scheme holds.
        EXPECT_EQ(stored(201), QStringLiteral("XY0005"));
        ASSERT_EQ(later.size(), 1) << later.join(u'\n').toStdString();
        EXPECT_TRUE(later[0].contains(u8("医保中心已接受"))) << later[0].toStdString();
        EXPECT_EQ(claimRows(), 0);
        EXPECT_EQ(callclaims::keptCount(), 0);
    }
}

}  // namespace
