// An accepted centre call's hospital side, when another desk holds the
// write lock past this desk's busy wait right after the centre's
// acceptance: 重试 writes it; 取消 tells what the centre holds and leaves
// the call listed, and so does a desk killed once the reply was logged;
// the next action on that checkout or stay then writes the hospital's side
// from the reply the log recorded, without calling the centre again, and
// closes the entry.  Also: the earlier registrations a recorded one
// settles, and an entry closed by hand.
#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "platform/settings/registry.h"
#include "road_fixture.h"
#include "two_desk_road.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"
#include "support/first_write_connection.h"
#include "support/forked_desk.h"
#include "support/standing_call.h"

using namespace kv;
using namespace kv::test;
namespace hs = kv::hostschema;

namespace {

constexpr std::int32_t kZhang = 1001;

// One road: what it is set up from, the member that calls the centre, and
// whether the hospital's side of its accepted call stands.
struct Road {
    const char* name;
    const char* what;                                                // the intent's kind
    std::function<void(TwoDeskRoad&, std::int32_t&, int&)> prepare;  // the checkout, the stay
    std::function<bool(TwoDeskRoad&, std::int32_t, int)> act;
    std::function<bool(TwoDeskRoad&, std::int32_t, int)> written;
};
std::ostream& operator<<(std::ostream& os, const Road& r) {
    return os << r.name;
}

const Road kRoads[] = {
    {"outpatient settlement", "门诊结算",
     [](TwoDeskRoad& t, std::int32_t& checkout, int&) { checkout = t.preSettledCheckout(); },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.clinicSettle(checkout); },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.records(checkout) == 1; }},
    {"outpatient reversal", "门诊冲销",
     [](TwoDeskRoad& t, std::int32_t& checkout, int&) {
         checkout = t.preSettledCheckout();
         EXPECT_TRUE(t.clinicSettle(checkout));
     },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.clinicReverse(checkout); },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.records(checkout) == 2; }},
    {"inpatient settlement", "住院结算",
     [](TwoDeskRoad& t, std::int32_t& checkout, int& stay) { checkout = t.checkedOutStay(stay); },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.staySettle(checkout); },
     [](TwoDeskRoad& t, std::int32_t checkout, int) {
         return t.records(checkout) == 1 &&
                t.count(QStringLiteral("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697")) == 0;
     }},
    {"inpatient reversal", "住院结算冲销",
     [](TwoDeskRoad& t, std::int32_t& checkout, int& stay) {
         checkout = t.checkedOutStay(stay);
         EXPECT_TRUE(t.staySettle(checkout));
     },
     [](TwoDeskRoad& t, std::int32_t checkout, int) { return t.stayReverse(checkout); },
     [](TwoDeskRoad& t, std::int32_t checkout, int stay) {
         return t.records(checkout) == 2 && t.serialOf(stay).isEmpty();
     }},
    {"admission", "入院登记",
     [](TwoDeskRoad& t, std::int32_t&, int& stay) {
         gint就诊类型 = 4;
         stay = hs::admitPatient(*t.db, kZhang);
     },
     [](TwoDeskRoad& t, std::int32_t, int stay) { return t.admitCall(stay); },
     [](TwoDeskRoad& t, std::int32_t, int stay) { return !t.serialOf(stay).isEmpty(); }},
    {"admission cancel", "入院登记撤销",
     [](TwoDeskRoad& t, std::int32_t&, int& stay) { stay = t.registeredStay(); },
     [](TwoDeskRoad& t, std::int32_t, int stay) { return t.cancelCall(stay); },
     [](TwoDeskRoad& t, std::int32_t, int stay) { return t.serialOf(stay).isEmpty(); }},
};

class AcceptedCallRoads : public TwoDeskRoad, public ::testing::WithParamInterface<Road> {
protected:
    void prepare() {
        const Road& r = GetParam();
        r.prepare(*this, checkout, stay);
        desk->afterClaim = what().startsWith(QStringLiteral("入院登记"));  // the stay's roads claim it first
        ui->clear();
    }
    bool act() { return GetParam().act(*this, checkout, stay); }
    bool written() { return GetParam().written(*this, checkout, stay); }
    QString what() const { return QString::fromUtf8(GetParam().what); }

    // Runs the member while the other desk holds the lock; the error
    // centre's question is answered `answer` once the lock is released.
    bool actAgainstTheLock(int answer) {
        lockAtFirstWrite();
        ui->answer(answer, QStringLiteral("是否重试"));
        StandingBox standing(*ui, QStringLiteral("是否重试"), [this] { release(); });
        const bool result = act();
        EXPECT_EQ(standing.times(), 1) << ui->prompts().join(u'\n').toStdString();
        return result;
    }

    // The desk is killed right after the centre's acceptance was logged.
    void killedOnceTheReplyWasLogged() {
        GTEST_FLAG_SET(death_test_style,
                       "fast");  // the child shares the host file, the centre and the log folder
        EXPECT_EXIT(
            {
                atFirstWriteAfterTheCall([] { KilledHere(); });
                act();
            },
            ::testing::ExitedWithCode(137), "");
    }

    // The next action completes the hospital's side from the log.
    void nextActionCompletes() {
        const int calls = centreCalls();
        ui->clear();
        EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(centreCalls(), calls);  // the centre is not called again
        const QStringList told = ui->prompts();
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("医保中心已于"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("完成%1（流水号：").arg(what())))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(QStringLiteral("），现补写医院的记录，未再次调用医保中心。")))
            << told[0].toStdString();
        EXPECT_TRUE(written());
        EXPECT_EQ(listed(what()), 0);
        EXPECT_TRUE(startUp().isEmpty());
        EXPECT_EQ(db->transactionLevel(), 0);
    }

    // The completion lines the business log holds for the entry `id`.
    int completionLines(const QString& id) {
        return int(businessLog().count(QStringLiteral("医保交易完成|%1|").arg(id)));
    }

    std::int32_t checkout = 0;
    int stay = 0;
};

TEST_P(AcceptedCallRoads, RetryWritesTheHospitalsSide) {
    prepare();
    EXPECT_TRUE(actAgainstTheLock(ui::vbRetry)) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(written());
    EXPECT_EQ(listed(what()), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_P(AcceptedCallRoads, GivenUpItIsToldListedAndCompletedByTheNextAction) {
    prepare();
    EXPECT_FALSE(actAgainstTheLock(ui::vbCancel));
    ASSERT_NE(ui->last(), nullptr);
    const QString told = ui->last()->message.prompt;
    EXPECT_TRUE(told.startsWith(QStringLiteral("医保中心已完成"))) << told.toStdString();
    EXPECT_FALSE(written());
    EXPECT_EQ(listed(what()), 1);
    nextActionCompletes();
}

TEST_P(AcceptedCallRoads, KilledOnceTheReplyWasLoggedTheNextActionCompletesIt) {
    prepare();
    killedOnceTheReplyWasLogged();
    EXPECT_FALSE(written());
    const QStringList shown = startUp();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("发现未完成的医保交易"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(what())) << shown[0].toStdString();
    nextActionCompletes();
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedCallRoads, ::testing::ValuesIn(kRoads), RowName());

// Two desks complete the same call of a desk killed after the centre's
// acceptance: the other desk (a process of its own) completes it between
// this desk's reads and its claim.  This desk writes nothing (one record
// stands), says so and answers True: the object stands as the centre's
// call meant.  The entry is closed once, by the desk that wrote it.
class CompletedMeanwhile : public AcceptedCallRoads {};

TEST_P(CompletedMeanwhile, TheSecondDeskWritesNothingSaysSoAndAnswersTrue) {
    prepare();
    killedOnceTheReplyWasLogged();
    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0].what, what());
    const int calls = centreCalls();
    ui->clear();
    desk->afterClaim = false;  // the other desk works before this desk claims
    desk->atFirstWrite = [this] {
        EXPECT_EXIT(std::_Exit(act() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    };
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(written());
    EXPECT_EQ(centreCalls(), calls);
    const QStringList told = ui->prompts();
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("医保中心的%1（流水号：%2）").arg(what(), open[0].serial)))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("已由其他操作员补写了医院的记录，本次没有写入"))) << told[0].toStdString();
    EXPECT_EQ(completionLines(open[0].id), 1);
    EXPECT_EQ(listed(what()), 0);
    EXPECT_TRUE(startUp().isEmpty());
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
}

// The roads that write a settlement record (a registration is re-checked
// against the stay's own, which the table above covers).
std::vector<Road> settlementRoads() {
    std::vector<Road> rows;
    for (const Road& r : kRoads)
        if (!QString::fromUtf8(r.what).startsWith(QStringLiteral("入院登记"))) rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Table, CompletedMeanwhile, ::testing::ValuesIn(kRoads), RowName());

// An admission killed inside its call, after the centre registered the
// stay: once the centre, told by the hospital, has cancelled that
// registration, the stay is registered again and the earlier entry is
// closed; another stay's entry stays listed.
TEST_F(TwoDeskRoad, ARegistrationClosesTheStaysEarlierAdmissionKilledInsideItsCall) {
    const int stay = admissionKilledInsideItsCall();
    // Another stay's admission of which nothing is known, from a desk gone.
    {
        const QString time =
            QDateTime::currentDateTime().addSecs(-journal::kInFlightSeconds - 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QDir().mkpath(businesslog::folder());
        QFile f(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(QStringLiteral(
                    "医保交易意图|untouched|入院登记|结帐ID=0|病人ID=1001|主页ID=99|流水号=|金额=|时间=%1|"
                    "主机=另一台电脑|进程=4242|进程启动=1\r\n")
                    .arg(time)
                    .toUtf8());
    }
    ASSERT_EQ(startUp().size(), 2);
    gint就诊类型 = 4;  // identified again for the admission

    // The centre holds the registration the hospital never learned; the
    // hospital tells it to cancel that one.
    QString held;
    for (const QString& row : centreRows({QStringLiteral("visits")}))
        if (row.section(u'\t', 2, 2) == QStringLiteral("0101000001") &&
            row.section(u'\t', -1) == QStringLiteral("未结算"))
            held = row.section(u'\t', 0, 0);
    ASSERT_FALSE(held.isEmpty());
    ui->clear();
    EXPECT_FALSE(admitCall(stay));  // refused by the centre while it holds the stay
    {
        centre::Client client;
        QString status, data, message;
        QStringList input{gstr医院编码, held, QStringLiteral("2"), QStringLiteral("0101000001")};
        while (input.size() < 13) input << QString();
        client.of_updatetreat(QStringLiteral("-1"), input.join(u'|'), status, data, message);
        ASSERT_TRUE(centre::isSuccess(status)) << message.toStdString();
    }
    ui->clear();
    EXPECT_TRUE(admitCall(stay)) << ui->prompts().join(u'\n').toStdString();
    EXPECT_FALSE(serialOf(stay).isEmpty());
    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, QStringLiteral("untouched"));
    EXPECT_TRUE(
        businessLog().contains(QStringLiteral("关闭：该次住院已重新登记（流水号：%1）").arg(serialOf(stay))));
}

// A registration the centre holds under a serial the hospital never
// learned, closed by hand once reconciled: no longer listed at start-up or
// when a member touches the stay; the log holds who, when and why.
TEST_F(TwoDeskRoad, AnEntryClosedByHandIsNoLongerListed) {
    const int stay = admissionKilledInsideItsCall();
    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    const long long rows = count(QStringLiteral("SELECT COUNT(*) FROM 就诊登记记录"));
    journal::closeByHand(open[0], QStringLiteral("王会计"), QStringLiteral("中心已撤销该登记"));

    EXPECT_TRUE(startUp().isEmpty());
    gint就诊类型 = 4;
    ui->clear();
    EXPECT_FALSE(admitCall(stay));  // a touch of the stay: the centre still holds it
    for (const QString& shown : ui->prompts())
        EXPECT_FALSE(shown.contains(QStringLiteral("发现未完成的医保交易"))) << shown.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 就诊登记记录")), rows);
    const QString log = businessLog();
    const QRegularExpression line(
        QStringLiteral("医保交易完成\\|%1\\|入院登记\\|人工核对：操作员=王会计，时间=\\d{4}-\\d\\d-\\d\\d "
                       "\\d\\d:\\d\\d:\\d\\d，说明=中心已撤销该登记\r\n")
            .arg(QRegularExpression::escape(open[0].id)));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

// The lock question of a desk whose call the centre accepted stands past
// the reply grace (this desk's own call is no longer in flight to itself,
// as a desk's is to every other once the grace has passed); meanwhile
// another desk's action on the checkout completes the call from the trace.
// The late desk's 重试 looks first in its unit: it writes nothing, says so
// and answers True (the checkout stands as the call meant); the entry keeps
// the one completion of the desk that wrote it; one record per serial
// stands.
class LateDesk : public AcceptedCallRoads {};

TEST_P(LateDesk, ARetryAfterAnotherDeskCompletedTheCallWritesNothingAndSaysSo) {
    prepare();
    lockAtFirstWrite();
    ui->answer(ui::vbRetry, QStringLiteral("是否重试"));
    int calls = 0;
    bool otherDeskDone = false;
    QStringList toldOtherDesk;
    StandingBox standing(*ui, QStringLiteral("是否重试"), [&] {
        release();
        calls = centreCalls();
        const qsizetype before = ui->prompts().size();
        otherDeskDone = act();
        toldOtherDesk = ui->prompts().mid(before);
    });
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(standing.times(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(otherDeskDone) << toldOtherDesk.join(u'\n').toStdString();
    ASSERT_EQ(toldOtherDesk.size(), 1) << toldOtherDesk.join(u'\n').toStdString();
    EXPECT_TRUE(toldOtherDesk[0].startsWith(QStringLiteral("医保中心已于"))) << toldOtherDesk[0].toStdString();
    EXPECT_EQ(centreCalls(), calls);
    EXPECT_TRUE(written());  // one record per serial: no second row
    ASSERT_NE(ui->last(), nullptr);
    const QString told = ui->last()->message.prompt;
    EXPECT_TRUE(told.startsWith(QStringLiteral("医保中心的%1（流水号：").arg(what()))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("）已由其他操作员补写了医院的记录，本次没有写入。"))) << told.toStdString();
    const QStringList completions = businessLog().split(QStringLiteral("\r\n")).filter(
        QRegularExpression(QStringLiteral("^医保交易完成\\|[^|]+\\|%1\\|").arg(what())));
    ASSERT_EQ(completions.size(), 1) << completions.join(u'\n').toStdString();
    EXPECT_TRUE(completions[0].contains(QStringLiteral("已按应答补写"))) << completions[0].toStdString();
    EXPECT_EQ(listed(what()), 0);
    EXPECT_TRUE(startUp().isEmpty());
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, LateDesk, ::testing::ValuesIn(settlementRoads()), RowName());

// The same through the real boxes, each answered by Return (the error
// centre's question by its first button, 重试): the late desk's words as
// shown, and nothing listed afterwards.
TEST_F(TwoDeskRoad, TheLateDesksWordsThroughTheRealBox) {
    const std::int32_t checkout = preSettledCheckout();
    lockAtFirstWrite();
    RealBoxes real;
    bool otherDeskDone = false;
    StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
        release();
        otherDeskDone = clinicSettle(checkout);
    });
    EXPECT_TRUE(clinicSettle(checkout));
    EXPECT_EQ(standing.times(), 1);
    EXPECT_TRUE(otherDeskDone);
    const QStringList shown = real.prompts();
    ASSERT_EQ(shown.size(), 3) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("医保中心已于"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("是否重试？"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("医保中心的门诊结算（流水号：MZ"))) << shown[2].toStdString();
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("）已由其他操作员补写了医院的记录，本次没有写入。"))) << shown[2].toStdString();
    EXPECT_EQ(records(checkout), 1);
    EXPECT_EQ(listed(QStringLiteral("门诊结算")), 0);
    EXPECT_TRUE(journal::rescan().empty());
}

// A settlement or reversal whose hospital write waits past midnight of 31
// December (another program's lock, the error centre's question, 重试), or
// whose call is completed from the trace after midnight: its record belongs
// to the year of its own write, whatever year it was when the record was
// built (a reversal's before its call).
class YearEnd : public AcceptedCallRoads {
protected:
    static QDateTime lastSeconds() { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 40)); }
    static QDateTime newYear() { return QDateTime(QDate(2027, 1, 1), QTime(0, 0, 6)); }
    // "<年度> <结算时间>" of the road's own record (a reversal's total is below zero).
    QString yearAndTime() {
        const bool reversal = what().endsWith(QStringLiteral("冲销"));
        RecordsetPtr rs = db->openRecordset(
            QStringLiteral("SELECT 年度, 结算时间 FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额 %2 0")
                .arg(QString::number(checkout), reversal ? QStringLiteral("<") : QStringLiteral(">")));
        if (rs->recordCount() != 1) return QStringLiteral("%1 records").arg(rs->recordCount());
        rs->moveFirst();
        return rs->value(0).toText() + u' ' +
               rs->value(1).toDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    static QString newYearRecord() { return QStringLiteral("2027 2027-01-01 00:00:06"); }
};

TEST_P(YearEnd, ARetryAfterMidnightWritesTheNewYear) {
    prepare();
    serverTime = lastSeconds();
    lockAtFirstWrite();
    ui->answer(ui::vbRetry, QStringLiteral("是否重试"));
    StandingBox standing(*ui, QStringLiteral("是否重试"), [this] {
        serverTime = newYear();
        release();
    });
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(standing.times(), 1);
    EXPECT_EQ(yearAndTime(), newYearRecord());
    EXPECT_EQ(listed(what()), 0);
}

TEST_P(YearEnd, ACompletionAfterMidnightWritesTheNewYear) {
    prepare();
    serverTime = lastSeconds();
    killedOnceTheReplyWasLogged();
    ASSERT_EQ(listed(what()), 1);
    // Midnight passes between this desk's reads and its first write.
    desk->atFirstWrite = [this] { serverTime = newYear(); };
    ui->clear();
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(yearAndTime(), newYearRecord());
    EXPECT_EQ(listed(what()), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, YearEnd, ::testing::ValuesIn(settlementRoads()), RowName());

// A desk's call the centre accepted whose hospital write failed at first:
// while its error centre's question stands, inside the reply grace, a second
// desk (a process of its own) acting on the same checkout or stay is refused
// before it calls the centre, naming it; 重试 then writes the first desk's
// side, once.  (The outpatient settlement's second desk would need a
// pre-settlement of its own: the table through the real boxes below covers
// that road.)
class AwaitedWrite : public AcceptedCallRoads {
protected:
    // Refuses the road's hospital write until dropped.
    QString refusingTrigger() const {
        const QString body = QStringLiteral(" BEGIN SELECT RAISE(ABORT, '写入暂停'); END;");
        if (what() == QStringLiteral("入院登记"))
            return QStringLiteral("CREATE TRIGGER held BEFORE INSERT ON 就诊登记记录") + body;
        if (what() == QStringLiteral("入院登记撤销"))
            return QStringLiteral("CREATE TRIGGER held BEFORE DELETE ON 就诊登记记录") + body;
        return QStringLiteral("CREATE TRIGGER held BEFORE INSERT ON 保险结算记录") + body;
    }
    QString awaitingText() const {
        if (what().startsWith(QStringLiteral("入院登记")))
            return QStringLiteral("病人[张三]第%1次住院的医保登记已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。")
                .arg(stay);
        return QStringLiteral("结帐单[%1]的医保结算或冲销已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。")
            .arg(checkout);
    }
    // The road's member at another desk, a process of its own.
    struct OtherDesk {
        int result = -1;  // 1 True, 0 False, -1 not heard from
        int calls = -1;   // the centre's calls when it ended
        QStringList told;
    };
    OtherDesk otherDeskActs() {
        const QString out = centreDir.filePath(QStringLiteral("other-desk.txt"));
        QFile::remove(out);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ScriptedUi own;
            const bool result = act();
            QFile f(out);
            if (f.open(QIODevice::WriteOnly))
                f.write((QString::number(result ? 1 : 0) + u'\n' + QString::number(centreCalls()) + u'\n' +
                         own->prompts().join(u'\n'))
                            .toUtf8());
            f.close();  // written before the process ends without its destructors
            std::_Exit(0);
        }
        ::waitpid(pid, nullptr, 0);
        OtherDesk other;
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly)) return other;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        other.result = lines.value(0).toInt();
        other.calls = lines.value(1).toInt();
        other.told = lines.mid(2);
        return other;
    }
};

TEST_P(AwaitedWrite, ASecondDeskIsRefusedBeforeItCallsWhileTheAcceptedCallWaitsForItsWrite) {
    prepare();
    db->execScript(refusingTrigger());
    int calls = -1;
    OtherDesk other;
    ui->answer(ui::vbRetry, QStringLiteral("是否重试"));
    StandingBox standing(*ui, QStringLiteral("是否重试"), [&] {
        calls = centreCalls();
        other = otherDeskActs();
        db->execScript(QStringLiteral("DROP TRIGGER held;"));
    });
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(standing.times(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(other.result, 0);
    EXPECT_EQ(other.told, QStringList{awaitingText()});
    EXPECT_EQ(other.calls, calls);  // nothing sent by the second desk
    EXPECT_TRUE(written());
    EXPECT_EQ(listed(what()), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}
std::vector<Road> awaitedRoads() {
    std::vector<Road> rows;
    for (const Road& r : kRoads)
        if (QString::fromUtf8(r.what) != QStringLiteral("门诊结算")) rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Table, AwaitedWrite, ::testing::ValuesIn(awaitedRoads()), RowName());

// The refusals and the outcome above as the operator sees them: the real
// boxes, each answered by Return (the error centre's question by its first
// button, 重试): the text shown last, the member's answer, and the entries
// of the road listed afterwards.
TEST_F(TwoDeskRoad, TheRefusalsAndTheOtherDesksRecordThroughTheRealBox) {
    struct Row {
        const char* name;
        const char* what;
        // Sets up and runs the member; gives the text expected last.
        std::function<bool(QString& expected)> run;
        bool result;
        int listedAfter;
    };
    std::int32_t checkout = 0;
    int stay = 0;
    int callsBefore = -1;  // the centre's calls when the member was called
    const Row rows[] = {
        {"another machine's accepted settlement waits for its write", "门诊结算",
         [&](QString& expected) {
             checkout = preSettledCheckout();
             // Its intent and accepted reply, a few seconds old, from a desk
             // of another machine (in flight there within the grace).
             const QString at =
                 QDateTime::currentDateTime().addSecs(-5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
             QDir().mkpath(businesslog::folder());
             QFile f(businesslog::dayFile(businesslog::today()));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
             f.write(QStringLiteral("医保交易意图|awaited|门诊结算|结帐ID=%1|病人ID=1001|主页ID=0|流水号=MZ9|金额=1.00|"
                                    "时间=%2|主机=另一台电脑|进程=4242|进程启动=1\r\n"
                                    "医保交易应答|awaited|门诊结算|流水号=MZ9|状态=1；返回=1.00｜0｜1.00｜0｜0；时间=%2\r\n")
                         .arg(QString::number(checkout), at)
                         .toUtf8());
             f.close();
             expected = QStringLiteral("结帐单[%1]的医保结算或冲销已被医保中心接受，正等待其他操作员写入医院的记录，"
                                       "请稍后刷新再试。")
                            .arg(checkout);
             callsBefore = centreCalls();
             return clinicSettle(checkout);
         },
         false, 0},
        {"a retried registration finds another desk's", "入院登记",
         [&](QString& expected) {
             gint就诊类型 = 4;
             stay = hs::admitPatient(*db, kZhang);
             knob(W({"of_registertreat", "unavailable", "--times", "1"}));
             StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
                 const pid_t other = ::fork();
                 if (other == 0) {
                     ScriptedUi own;
                     std::_Exit(admitCall(stay) ? 0 : 1);
                 }
                 int status = -1;
                 ::waitpid(other, &status, 0);
                 EXPECT_EQ(status, 0) << "the other desk did not register the stay";
             });
             expected = QStringLiteral("病人[张三]第%1次住院的医保业务已由其他操作员办理，本次没有调用医保中心，请刷新后查看。")
                            .arg(stay);
             return admitCall(stay);
         },
         false, 0},
        {"another desk wrote this reversal's record", "住院结算冲销",
         [&](QString& expected) {
             checkout = checkedOutStay(stay);
             EXPECT_TRUE(staySettle(checkout));
             lockAtFirstWrite();
             QString serial;
             StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
                 release();
                 ScriptedUi own;  // the other desk's boxes
                 EXPECT_TRUE(stayReverse(checkout));
                 serial = scalar(QStringLiteral("SELECT 支付顺序号 FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额<0")
                                     .arg(checkout))
                              .toText();
             });
             const bool result = stayReverse(checkout);
             expected = QStringLiteral("医保中心的住院结算冲销（流水号：%1）已由其他操作员补写了医院的记录，本次没有写入。")
                            .arg(serial);
             return result;
         },
         true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (&r != rows) {  // a fresh centre and desk for each row; the host file goes on
            TearDown();
            SetUp();
        }
        ui->clear();
        callsBefore = -1;
        QString expected;
        bool result = !r.result;
        QStringList shown;
        {
            RealBoxes real;
            result = r.run(expected);
            shown = real.prompts();
        }
        EXPECT_EQ(result, r.result) << shown.join(u'\n').toStdString();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), expected) << shown.join(u'\n').toStdString();
        EXPECT_EQ(listed(QString::fromUtf8(r.what)), r.listedAfter);
        if (callsBefore >= 0) {
            EXPECT_EQ(centreCalls(), callsBefore);  // refused before the centre was called
            EXPECT_EQ(records(checkout), 0);
        }
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// A desk of its own (a forked process) whose call on the checkout stands
// at the centre: this desk is refused before it calls, naming the
// checkout; once that attempt has ended (its desk gone) this desk's same
// action goes through.
class StandingDesk : public AcceptedCallRoads {
protected:
    void TearDown() override {
        endOtherDesk();
        AcceptedCallRoads::TearDown();
    }
    void startOtherDesk(const std::function<void()>& work) { ASSERT_TRUE(other_.start(work)); }
    void endOtherDesk() { other_.end(); }
    // The other desk has met the centre's one-time knob: it stands inside
    // that call.
    bool otherDeskInsideTheCall() {
        return waitUntil([] { return !centre::simulatorControl({QStringLiteral("knobs")}).trimmed().contains(u'\n'); },
                         30000);
    }
    test::ForkedDesk other_;
};

TEST_P(StandingDesk, AnotherDesksStandingCallRefusesThisDeskBeforeItCallsUntilItsAttemptEnds) {
    prepare();
    knob(W({"of_balancefee", "hang", "--times", "1"}));
    startOtherDesk([this] { act(); });
    ASSERT_TRUE(otherDeskInsideTheCall());
    ASSERT_TRUE(waitUntil([&] { return businessLog().contains(QStringLiteral("|%1|结帐ID=%2|").arg(what()).arg(checkout)); },
                          30000));

    const int calls = centreCalls();
    ui->clear();
    EXPECT_FALSE(act());
    EXPECT_EQ(ui->prompts(),
              QStringList{QStringLiteral("结帐单[%1]正由其他操作员进行医保结算或冲销，请稍后再试。").arg(checkout)});
    EXPECT_EQ(centreCalls(), calls);
    EXPECT_FALSE(written());
    EXPECT_EQ(db->transactionLevel(), 0);

    endOtherDesk();
    ui->clear();
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(written());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, StandingDesk, ::testing::ValuesIn(settlementRoads()), RowName());

// The centre call of a road fails before the centre accepted it and the
// error centre's question stands (no claim held then); meanwhile another
// desk does the same business on the checkout or stay.  重试 claims again,
// finds what the other desk did and sends nothing again; one record stands.
// Where the other desk's record carries this call's serial (the desks share
// the pre-settlement, the stay's registration, the settlement reversed), the
// business stands done by the other desk: told so, and True; otherwise
// (a new registration) the stay is told as done by another desk, and False.
// The centre function of a road's call.
QString callOf(const QString& what) {
    if (what == QStringLiteral("入院登记")) return QStringLiteral("of_registertreat");
    if (what == QStringLiteral("入院登记撤销")) return QStringLiteral("of_updatetreat");
    return QStringLiteral("of_balancefee");
}

class RetriedCall : public AcceptedCallRoads {
protected:
    // The function whose call fails at this desk.
    QString failingFunction() const { return callOf(what()); }
    // Whether the other desk's business carries this desk's serial.
    bool sameSerial() const { return what() != QStringLiteral("入院登记"); }
};

TEST_P(RetriedCall, ARetryAfterAnotherDeskActedIsRefusedAndSendsNothing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    prepare();
    knob({failingFunction(), QStringLiteral("unavailable"), QStringLiteral("--times"), QStringLiteral("1")});
    int callsAfterOther = -1;
    long claimsAtQuestion = -1;
    int otherDeskEnded = -1;
    ui->answer(ui::vbRetry, QStringLiteral("是否重试"));
    StandingBox standing(*ui, QStringLiteral("是否重试"), [&] {
        claimsAtQuestion = count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用"));
        // The other desk: a process of its own doing the same business.
        const pid_t other = ::fork();
        if (other == 0) std::_Exit(act() ? 0 : 1);
        int status = -1;
        ::waitpid(other, &status, 0);
        otherDeskEnded = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        callsAfterOther = centreCalls();
    });
    EXPECT_EQ(act(), sameSerial()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(standing.times(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(claimsAtQuestion, 0);
    EXPECT_EQ(otherDeskEnded, 0) << "the other desk did not complete its business";
    const QString told = ui->prompts().last();
    if (sameSerial()) {
        // This desk's own call never reached the centre: the other desk's
        // record is the other desk's business.
        EXPECT_EQ(told, QStringLiteral("医保中心的%1已由其他操作员办理，本次没有调用医保中心，也没有写入。").arg(what()));
    } else {
        EXPECT_EQ(told, QStringLiteral("病人[张三]第%1次住院的医保业务已由其他操作员办理，本次没有调用医保中心，请刷新后查看。")
                            .arg(stay));
    }
    EXPECT_EQ(centreCalls(), callsAfterOther);  // nothing sent again
    EXPECT_TRUE(written());                     // one record, the other desk's
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
    EXPECT_EQ(listed(what()), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}
std::vector<Road> retriedCallRoads() {
    std::vector<Road> rows;
    // The outpatient reversal's call is not retried by the error centre.
    for (const Road& r : kRoads)
        if (QString::fromUtf8(r.what) != QStringLiteral("门诊冲销")) rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Table, RetriedCall, ::testing::ValuesIn(retriedCallRoads()), RowName());

// The business log cannot be written when a road would write its call's
// intent: the call is not made, and the box that says so shows with the
// road's claim already released.
class UnwritableLog : public AcceptedCallRoads {
protected:
    // The centre's calls of the road's own kind so far.
    int roadCalls() const {
        int n = 0;
        // The listing of the calls has no header line.
        for (const QString& row : centre::simulatorControl({QStringLiteral("calls")}).split(u'\n'))
            n += row.startsWith(callOf(what()) + u'\t');
        return n;
    }
};

TEST_P(UnwritableLog, TheBoxShowsWithNoClaimHeld) {
    prepare();
    const QString blocker = centreDir.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString app = QString::fromUtf8(businesslog::kSettingsApp),
                  section = QString::fromUtf8(businesslog::kSettingsSection);
    registry::SaveSetting(app, section, QString::fromUtf8(businesslog::kSettingsKey), blocker + QStringLiteral("/NHLOG"));
    // The road's own call (the inpatient settlement sends the discharge
    // data before it).
    const int calls = roadCalls();
    long claimsAtBox = -1;
    bool result = true;
    {
        StandingBox standing(*ui, QStringLiteral("业务日志无法写入"), [&] {
            claimsAtBox = count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用"));
        });
        result = act();
        EXPECT_EQ(standing.times(), 1) << ui->prompts().join(u'\n').toStdString();
    }
    registry::DeleteSetting(app, section);
    EXPECT_FALSE(result);
    EXPECT_EQ(claimsAtBox, 0);
    EXPECT_EQ(roadCalls(), calls);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// The business log takes the intent, then nothing more once the centre was
// called: every box telling so (the accepted reply not kept, the record's
// completion not kept) shows with the road's claim released, and the
// hospital's side is written all the same.
TEST_P(UnwritableLog, AfterTheCallEveryBoxShowsWithNoClaimHeld) {
    prepare();
    const int calls = roadCalls();
    // From the call on, the day's file is a folder: nothing can be appended.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    QDir().mkpath(businesslog::dayFile(tomorrow));
    businesslog::setDateSource([&] { return roadCalls() > calls ? tomorrow : QDate::currentDate(); });
    long claimsAtBoxes = 0;
    bool result = false;
    int boxes = 0;
    {
        StandingBox standing(*ui, QStringLiteral("业务日志无法写入"), [&] {
            claimsAtBoxes += count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用"));
        });
        result = act();
        boxes = standing.times();
    }
    businesslog::setDateSource({});
    EXPECT_TRUE(result) << ui->prompts().join(u'\n').toStdString();
    EXPECT_GE(boxes, 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(claimsAtBoxes, 0);
    EXPECT_TRUE(written());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, UnwritableLog, ::testing::ValuesIn(kRoads), RowName());

// A desk whose business on the stay stands (its claim of the stay held)
// refuses the stay's inpatient reversal before the call, naming the
// patient and the stay; nothing of the reversal's claim is left.
TEST_F(TwoDeskRoad, AStayClaimedByAnotherDeskRefusesItsReversalByName) {
    int stay = 0;
    const std::int32_t checkout = checkedOutStay(stay);
    ASSERT_TRUE(staySettle(checkout));
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        callclaims::Claim claim;
        callclaims::claim(claim, callclaims::stay(kZhang, stay), {});
        for (;;) ::pause();
    }
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")) == 1; }, 30000));
    const int calls = centreCalls();
    ui->clear();
    EXPECT_FALSE(stayReverse(checkout));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(ui->prompts(),
              QStringList{QStringLiteral("病人[张三]第%1次住院正由其他操作员办理医保业务，请稍后再试。").arg(stay)});
    EXPECT_EQ(centreCalls(), calls);
    EXPECT_EQ(records(checkout), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用 WHERE 对象类别='结帐单'")), 0);
}

// A reversal killed inside its call after the centre reversed (no reply
// logged): the centre refuses the next one as already done, and the desk
// asks whether to write the hospital's side on the operator's word.
class AlreadyDoneReversal : public AcceptedCallRoads {
protected:
    void killedInsideTheCallAfterTheCentreActed() {
        GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the host file, the centre and the log
        EXPECT_EXIT(
            {
                knob(W({"of_balancefee", "exit", "--times", "1"}));
                act();
            },
            ::testing::ExitedWithCode(137), "");
        ASSERT_EQ(listed(what()), 1);
        ASSERT_FALSE(written());
    }
    static QString question() { return QStringLiteral("是否按已办理补写医院的记录"); }
    QStringList questions() {
        QStringList asked;
        for (const QString& p : ui->prompts())
            if (p.contains(question())) asked << p;
        return asked;
    }
};

TEST_P(AlreadyDoneReversal, YesWritesTheHospitalsSideOnceAndClosesTheEntry) {
    prepare();
    killedInsideTheCallAfterTheCentreActed();
    ui->clear();
    ui->answer(ui::vbYes, question());
    EXPECT_TRUE(act()) << ui->prompts().join(u'\n').toStdString();
    const QStringList asked = questions();
    ASSERT_EQ(asked.size(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("医保中心称%1（流水号：").arg(what()))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("）已经办理：该结算已经冲销。本院"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("的同一业务未收到应答，医保中心可能已经办理。请与医保中心核对后，"
                                                 "是否按已办理补写医院的记录？")))
        << asked[0].toStdString();
    EXPECT_TRUE(written());
    EXPECT_EQ(listed(what()), 0);
    EXPECT_TRUE(businessLog().contains(QStringLiteral("|%1|按操作员确认补写：操作员=").arg(what())));
    EXPECT_EQ(db->transactionLevel(), 0);

    // A later reversal is refused by the hospital's records, without a call.
    const int calls = centreCalls();
    ui->clear();
    EXPECT_FALSE(act());
    ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(ui->prompts()[0].contains(QStringLiteral("已经冲销"))) << ui->prompts()[0].toStdString();
    EXPECT_EQ(centreCalls(), calls);
    EXPECT_TRUE(written());
    EXPECT_TRUE(startUp().isEmpty());
}

TEST_P(AlreadyDoneReversal, NoWritesNothingAndTheEntryStaysListed) {
    prepare();
    killedInsideTheCallAfterTheCentreActed();
    ui->clear();
    ui->answer(ui::vbNo, question());
    EXPECT_FALSE(act());
    EXPECT_EQ(questions().size(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_FALSE(written());
    EXPECT_EQ(listed(what()), 1);
    EXPECT_FALSE(businessLog().contains(QStringLiteral("按操作员确认补写")));
    EXPECT_EQ(db->transactionLevel(), 0);
}

// The centre's "already done" without an open entry of this hospital (the
// reversal was made at the centre by other means): the plain refusal, no
// question, nothing written.
TEST_P(AlreadyDoneReversal, ARefusalWithoutAnOpenEntryAsksNothing) {
    prepare();
    {
        const Variant serial = scalar(
            QStringLiteral("SELECT 支付顺序号 FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额>0").arg(checkout));
        ASSERT_FALSE(serial.isNothing());
        centre::Client client;
        QString status, data, message;
        client.of_balancefee(QStringLiteral("-1"), gstr医院编码 + u'|' + serial.toText() + QStringLiteral("|王会计"),
                             status, data, message);
        ASSERT_TRUE(centre::isSuccess(status)) << message.toStdString();
    }
    ui->clear();
    EXPECT_FALSE(act());
    EXPECT_TRUE(questions().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_TRUE(ui->last()->message.prompt.trimmed().endsWith(QStringLiteral("该结算已经冲销")))
        << ui->last()->message.prompt.toStdString();
    EXPECT_FALSE(written());
    EXPECT_EQ(listed(what()), 0);
}

std::vector<Road> reversalRoads() {
    std::vector<Road> rows;
    for (const Road& r : kRoads)
        if (QString::fromUtf8(r.what).endsWith(QStringLiteral("冲销"))) rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Table, AlreadyDoneReversal, ::testing::ValuesIn(reversalRoads()), RowName());

}  // namespace
