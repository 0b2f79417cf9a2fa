// The in-doubt records: written before a money or stay call may leave,
// updated by its reply, gone with its completion; read by every machine,
// never swept as a claim.
#include "shared/trace/doubts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/core/process.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/settings/registry.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"
#include "support/test_support.h"
#include "support/two_desks_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

class DoubtsTest : public test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), logDir.path());
        journal::forget();
        // The database's clock three hours from this desk's: an age judged by
        // the desk's clock instead comes out wrong.
        dbNow = QDateTime::currentDateTime().addSecs(-3 * 3600);
        const auto clock = [this] { return dbNow; };
        host->first->setServerClock(clock);
        std::static_pointer_cast<SqliteConnection>(other)->setServerClock(clock);
    }
    void TearDown() override {
        journal::forget();
        TwoDesksTest::TearDown();
    }

    static journal::Intent call(const QString& what) {
        journal::Intent i;
        i.what = what;
        i.checkout = 6003;
        i.patient = 1001;
        i.stay = what.startsWith(u8("门诊")) ? 0 : 2;
        i.serial = u8("MZ00000001");
        i.bills = u8("A0000001,A0000002");
        return i;
    }
    QStringList rows(const QString& columns = u8("业务日志项||':'||状态||':'||已应答")) {
        RecordsetPtr rs = other->openRecordset(u8("select %1 from 医保交易待核 order by 业务日志项").arg(columns));
        QStringList out;
        for (rs->eof() ? void() : rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }
    QByteArray logText() {
        QFile f(businesslog::dayFile(businesslog::today()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A row as another machine (or settings store) writes it, `age` seconds
    // old by the database's clock.
    void plant(const QString& entry, const QString& state, bool replied, int age, const QString& machine,
               const QString& log = u8("/elsewhere/NHLOG"), long long pid = 4242) {
        other->execute(u8("insert into 医保交易待核 (业务日志项,对象类别,对象,交易,结帐ID,病人ID,主页ID,票据,流水号,主机,日志,进程,"
                          "进程启动,状态,已应答,时间) values ('%1','结帐单','6003','门诊结算',6003,1001,0,'A0000001',"
                          "'MZ00000001','%2','%3',%4,'1','%5','%6','%7')")
                           .arg(entry, machine, log, QString::number(pid), state, replied ? u8("1") : u8("0"),
                                dbNow.addSecs(-age).toString(u8("yyyy-MM-dd HH:mm:ss"))));
    }
    const doubts::Record* recordOf(const std::vector<doubts::Record>& all, const QString& entry) {
        held = all;
        for (const doubts::Record& r : held)
            if (r.entry == entry) return &r;
        return nullptr;
    }

    QTemporaryDir logDir;
    QDateTime dbNow;
    std::vector<doubts::Record> held;
};

// Which calls keep a record, and what each step of the call leaves of it:
// the intent writes it (object, bills, serial, the holding log), the reply
// sets its state, and every way an entry is completed removes it.
TEST_F(DoubtsTest, TheRecordFollowsItsCallFromIntentToCompletion) {
    struct Row {
        const char* name;
        const char* what;
        const char* answer;            // the reply ("" none)
        const char* stateAfterReply;   // "" when the kind keeps no record
        std::function<void(journal::Intent&)> end;
    };
    const Row table[] = {
        {"settlement accepted, then recorded", "门诊结算", "状态=1；返回=12.00|1.00", doubts::kAcceptedAwaitingWrite,
         [](journal::Intent& i) { journal::recorded(i); }},
        {"settlement with an unreadable status, closed by hand", "门诊结算", "状态=x；返回=", doubts::kOutcomeUnknown,
         [](journal::Intent& i) { journal::closeByHand(i, u8("王五"), u8("中心无此结算")); }},
        {"reversal refused by the centre", "门诊冲销", "状态=-1；返回=", doubts::kOutcomeUnknown,
         [](journal::Intent& i) { journal::complete(i, u8("拒绝：无此结算")); }},
        {"inpatient settlement never sent", "住院结算", "", doubts::kOutcomeUnknown,
         [](journal::Intent& i) { journal::notSent(i, u8("动态库不存在")); }},
        {"admission cancel accepted", "入院登记撤销", "状态=1；返回=", doubts::kAcceptedAwaitingWrite,
         [](journal::Intent& i) { journal::recorded(i); }},
        {"rural clearing", "农合明细清空", "detail=ok", doubts::kOutcomeUnknown,
         [](journal::Intent& i) { journal::complete(i, u8("已清空")); }},
        {"outpatient registration keeps none", "门诊登记", "状态=1；返回=MZ1", "",
         [](journal::Intent& i) { journal::recorded(i); }},
        {"item match keeps none", "项目匹配上传", "status=true", "",
         [](journal::Intent& i) { journal::complete(i, u8("已保存")); }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        journal::Intent i = call(u8(row.what));
        journal::begin(i);
        const bool kept = *row.stateAfterReply != 0;
        EXPECT_EQ(doubts::recordsKind(i.what), kept);
        if (!kept) {
            EXPECT_TRUE(rows().isEmpty());
        } else {
            const std::vector<doubts::Record> all = doubts::all();
            ASSERT_EQ(all.size(), 1u);
            const doubts::Record& r = all.front();
            EXPECT_EQ(r.entry, i.id);
            EXPECT_EQ(r.state, u8(doubts::kOutcomeUnknown));
            EXPECT_FALSE(r.replied);
            EXPECT_EQ(r.bills, (QStringList{u8("A0000001"), u8("A0000002")}));
            EXPECT_EQ(r.serial, u8("MZ00000001"));
            EXPECT_TRUE(r.ownLog());
            EXPECT_EQ(r.host, currentProcess().host);
            // Its time is the database's clock.
            ASSERT_TRUE(r.ageSeconds);
            EXPECT_LE(std::abs(*r.ageSeconds), 5);
            EXPECT_EQ(r.family, i.what.startsWith(u8("农合"))     ? u8("费用明细")
                                : i.what.startsWith(u8("入院登记")) ? u8("住院")
                                                                   : u8("结帐单"));
        }
        if (*row.answer) {
            i.serial = u8("MZ00000009");
            journal::replied(i, u8(row.answer));
            if (kept) {
                EXPECT_EQ(rows(u8("状态||':'||已应答||':'||流水号")),
                          QStringList{u8(row.stateAfterReply) + u8(":1:MZ00000009")});
            }
        }
        row.end(i);
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(doubts::keptCount(), 0);
    }
}

// The record is no claim: no claim sweep removes it, whatever its age.
TEST_F(DoubtsTest, NoClaimSweepRemovesARecord) {
    plant(u8("old-1"), u8(doubts::kOutcomeUnknown), false, 3 * 86400, u8("另一台电脑"));
    callclaims::removeDeadClaims();
    callclaims::Claim claim;
    ASSERT_EQ(callclaims::claim(claim, callclaims::checkout(6003), {}), callclaims::Outcome::Claimed);
    claim.release();
    EXPECT_EQ(rows(), QStringList{u8("old-1:结果不明:0")});
}

// A removal that meets another program's write lock is kept, never waited
// for, and goes once the lock is free.
TEST_F(DoubtsTest, ARemovalMeetingALockIsKeptAndTriedAgain) {
    journal::Intent i = call(u8("门诊结算"));
    journal::begin(i);
    other->beginTrans();
    other->execute(u8("update 医保交易待核 set 时间=时间 where 1=0"));
    journal::complete(i, u8("拒绝：余额不足"));
    EXPECT_EQ(doubts::keptCount(), 1);
    doubts::removeKept();
    EXPECT_EQ(doubts::keptCount(), 1);
    other->commitTrans();
    EXPECT_EQ(rows().size(), 1);
    doubts::removeKept();
    EXPECT_EQ(doubts::keptCount(), 0);
    EXPECT_TRUE(rows().isEmpty());
}

// A record that cannot be written stops the call, as an intent does: the
// entry is completed as not sent.
TEST_F(DoubtsTest, ARecordThatCannotBeWrittenStopsTheCall) {
    std::static_pointer_cast<SqliteConnection>(other)->execNative(u8("DROP TABLE 医保交易待核"));
    journal::Intent i = call(u8("门诊结算"));
    EXPECT_THROW(journal::begin(i), kv::Error);
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(logText().contains(u8("未发送：医保交易待核记录无法写入数据库").toUtf8()));
}

// Reading this machine's log for the records it holds: an entry its log
// shows closed (never sent, refused, recorded) loses its record; one closed
// by hand from another machine gets the close as its completion line; an
// open one, and every record of another log, stands.
TEST_F(DoubtsTest, TheHoldingLogSettlesItsOwnRecordsWhenRead) {
    journal::Intent open = call(u8("门诊结算"));
    journal::begin(open);
    journal::Intent closedByHand = call(u8("门诊冲销"));
    journal::begin(closedByHand);
    journal::Intent notSent = call(u8("住院结算"));
    journal::begin(notSent);
    const QString notSentId = notSent.id;
    // The process ended between its completion and the record's removal.
    const QString me = currentProcess().host, log = QDir::cleanPath(QDir(businesslog::folder()).absolutePath());
    journal::notSent(notSent, u8("入参有误"));
    plant(notSentId, u8(doubts::kOutcomeUnknown), false, 10, me, log);
    // Closed by hand where its log is: written at once.
    ASSERT_TRUE(doubts::closeByHand(closedByHand.id, u8("王五"), u8("中心已冲销")));
    plant(u8("elsewhere-1"), u8(doubts::kOutcomeUnknown), false, 10, u8("另一台电脑"));
    plant(u8("elsewhere-2"), u8(doubts::kClosedByHand), true, 10, u8("另一台电脑"));

    const std::vector<doubts::Record> standing = doubts::standing();
    QStringList entries;
    for (const doubts::Record& r : standing) entries << r.entry;
    entries.sort();
    QStringList expected{open.id, u8("elsewhere-1")};
    expected.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(logText().contains((closedByHand.id + u8("|门诊冲销|人工核对：操作员=王五")).toUtf8()));
    // Only another machine's close stays marked until its log is read.
    EXPECT_EQ(rows(u8("业务日志项")).size(), 3);
}

// A day file another program holds cannot be read: the log then proves
// nothing about its entries, and their records stand as every other
// machine sees them until the log is read whole.
TEST_F(DoubtsTest, ALogReadInPartRemovesNoRecord) {
    journal::Intent open = call(u8("门诊结算"));
    journal::begin(open);
    const QStringList days = QDir(businesslog::folder()).entryList({u8("*.log")}, QDir::Files);
    ASSERT_EQ(days.size(), 1);
    QProcess holder;
    holder.start(u8("flock"), {u8("-x"), QDir(businesslog::folder()).filePath(days[0]), u8("sh"), u8("-c"),
                               u8("echo locked; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "the second process did not take the lock";
    businesslog::setLockWait(std::chrono::milliseconds(200));
    struct Restore {
        ~Restore() { businesslog::setLockWait(std::chrono::seconds(120)); }
    } restore;

    journal::forget();
    ASSERT_FALSE(journal::rescanAll().unreadable.isEmpty());
    journal::forget();
    EXPECT_EQ(doubts::standing().size(), 1u);
    EXPECT_EQ(rows(u8("业务日志项")), QStringList{open.id});

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    journal::forget();
    EXPECT_EQ(doubts::standing().size(), 1u);
    journal::recorded(open, u8("已写入"));
    EXPECT_TRUE(doubts::standing().empty());
    EXPECT_TRUE(rows().isEmpty());
}

// A close by hand made at another machine is marked on the record (it
// refuses nothing from then on) and written by the holding log when read.
TEST_F(DoubtsTest, ACloseByHandElsewhereIsWrittenByTheHoldingLog) {
    journal::Intent i = call(u8("门诊结算"));
    journal::begin(i);
    // The other machine: another settings store, so another log.
    const QString machine1Log = logDir.path();
    QTemporaryDir machine2;
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), machine2.path());
    journal::forget();
    ASSERT_TRUE(doubts::closeByHand(i.id, u8("王五"), u8("中心无此结算")));
    EXPECT_EQ(rows(), QStringList{i.id + u8(":人工核对:0")}) << rows(u8("日志")).join(u8(",")).toStdString() << " "
                                                             << businesslog::folder().toStdString();
    EXPECT_TRUE(doubts::standing().empty());
    EXPECT_FALSE(doubts::closeByHand(u8("no-such-entry"), u8("王五"), u8("x")));
    // Machine 1 reads its log.
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), machine1Log);
    journal::forget();
    doubts::reconcileOwn();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(logText().contains((i.id + u8("|门诊结算|人工核对：操作员=王五")).toUtf8()));
    EXPECT_TRUE(logText().contains(u8("说明=中心无此结算").toUtf8()));
}

// In flight by the log's rule, on the database's clock: a call not yet
// answered within the call's bound, an answered one within the grace; a
// record whose desk on this machine is gone is never in flight.
TEST_F(DoubtsTest, ARecordIsInFlightByTheLogsRuleOnTheDatabasesClock) {
    struct Row {
        const char* name;
        const char* machine;
        bool replied;
        int age;
        long long pid;
        bool inFlight;
    };
    const long long gone = 999999;
    const Row table[] = {
        {"another machine, inside its call", "另一台电脑", false, 10, 4242, true},
        {"another machine, past the call's bound", "另一台电脑", false, journal::kInFlightSeconds + 5, 4242, false},
        {"another machine, within the reply's grace", "另一台电脑", true, 5, 4242, true},
        {"another machine, past the reply's grace", "另一台电脑", true, journal::kReplyGraceSeconds + 5, 4242, false},
        {"this machine, its process gone", nullptr, false, 10, gone, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        other->execute(u8("delete from 医保交易待核"));
        plant(u8("e-1"), u8(doubts::kOutcomeUnknown), row.replied, row.age,
              row.machine ? u8(row.machine) : currentProcess().host, u8("/elsewhere/NHLOG"), row.pid);
        const std::vector<doubts::Record> all = doubts::all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(doubts::inFlight(all.front()), row.inFlight);
    }
}

}  // namespace
