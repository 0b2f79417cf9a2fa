// A charge the centre may already have settled is not settled again, on
// this desk, another desk of the same log or another settings store: the
// first desk's settlement reached the centre and its reply was lost (the
// desk killed) or unreadable.
#include "outpatient_fixture.h"

#include "platform/core/process.h"
#include "platform/settings/registry.h"
#include "shared/trace/doubts.h"
#include "shared/trace/journal.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

using namespace kv;
using namespace kv::test;

namespace {

enum class Fault { KilledAfterForwarding, UnreadableReply };
enum class Store { SameLog, AnotherSettingsStore };

struct Case {
    const char* name;
    Fault fault;
    Store store;
};

class RechargeInDoubt : public OutpatientRoad, public ::testing::WithParamInterface<Case> {
protected:
    // The host database is a file: a desk killed in its call leaves what it
    // committed for the next desk.
    void SetUp() override {
        OutpatientRoad::SetUp();
        db = file.first;
        cn = db;
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"
                                      "UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"));
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
        ui->clear();
    }
    void TearDown() override {
        registry::setStorePath(firstStore);
        journal::forget();
        OutpatientRoad::TearDown();
    }
    long centreSettlements() { return long(centreRows({QStringLiteral("settlements")}).size()); }
    long settledRecords(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额 > 0").arg(checkout));
    }
    // A charge of bills 1 and 2 on one checkout, pre-settled.
    std::int32_t preSettledTwoBills() {
        nos = {writeBill(1), writeBill(2)};
        EXPECT_TRUE(preSettle(nos[0], QStringLiteral("2|1")));
        EXPECT_TRUE(preSettle(nos[1], QStringLiteral("2|2")));
        return std::int32_t(hs::checkOutOutpatientBills(*db, {nos[0], nos[1]},
                                                        {{QStringLiteral("现金"), Currency::fromInt(1), QString()}}));
    }
    // The other settings store (its own business log): machine 2.
    void toMachine2() {
        registry::setStorePath(secondStore.filePath(QStringLiteral("registry.ini")));
        journal::forget();
    }
    void toMachine1() {
        registry::setStorePath(firstStore);
        journal::forget();
    }
    // The last box shown.
    QString lastBox() { return ui->shown().empty() ? QString() : ui->shown().back().message.prompt; }

    SharedHostFile file;
    QStringList nos;
    const QString firstStore = settings.path();
    QTemporaryDir secondStore;
};

// Desk A's settlement of checkout X reached the centre and its outcome is
// in doubt; desk B (the same log, or another settings store) charges again:
// the same bills (pre-settlement, the same checkout) are refused before a
// visit is registered and the centre holds one settlement; the patient's
// other bill settles; once the entry is closed by hand with the database
// from machine 2, the same bills settle once more, and machine 1's log
// holds the close as the entry's completion.
TEST_P(RechargeInDoubt, TheSameBillsAreNeverSettledTwice) {
    const Case c = GetParam();
    const std::int32_t checkout = preSettledTwoBills();
    const QString serial = gstr就诊流水号;
    if (c.fault == Fault::KilledAfterForwarding) {
        GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the host file, the centre and the log
        EXPECT_EXIT(
            {
                knob(W({"of_balancefee", "exit", "--times", "1"}));
                settle(checkout, "1|1");
            },
            ::testing::ExitedWithCode(137), "");
    } else {
        knob(W({"of_balancefee", "badstatus", "--times", "1"}));
        EXPECT_FALSE(settle(checkout, "1|1"));
    }
    ASSERT_EQ(centreSettlements(), 1);
    ASSERT_EQ(settledRecords(checkout), 0);
    const std::vector<doubts::Record> held = doubts::all();
    ASSERT_EQ(held.size(), 1u);
    const QString entry = held.front().entry;
    EXPECT_EQ(held.front().bills, nos);

    if (c.store == Store::AnotherSettingsStore) toMachine2();
    const long visitsBefore = visits();
    const QString words =
        QStringLiteral("本次收费的票据（%1）此前的医保结算（流水号：%2）已发往医保中心而结果不明，本次没有调用医保中心。"
                       "请由管理员向医保中心核对（业务日志项 %3，工作站 %4）：中心已结算的，请中心冲销该笔结算；"
                       "核对后关闭该项（kvhost intents --close %3 --db …），再重新收费。")
            .arg(nos[0], serial, entry, currentProcess().host);
    // The same bills again: refused before a visit is registered.
    ui->clear();
    EXPECT_FALSE(preSettle(nos[0], QStringLiteral("2|1")));
    EXPECT_EQ(lastBox(), words);
    EXPECT_EQ(visits(), visitsBefore);
    // The same checkout: refused before the centre.
    ui->clear();
    EXPECT_FALSE(settle(checkout, "1|1"));
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("本次收费的票据（%1、%2）此前的医保结算").arg(nos[0], nos[1])))
        << lastBox().toStdString();
    EXPECT_EQ(centreSettlements(), 1);

    // The patient's other bill is no record's: settled.
    const QString third = writeBill(3);
    ASSERT_TRUE(preSettle(third, QStringLiteral("1|1")));
    EXPECT_TRUE(settle(checkOut(third), "1|1"));
    EXPECT_EQ(centreSettlements(), 2);

    // Reconciled at the centre and closed by hand from machine 2.
    toMachine2();
    ASSERT_TRUE(doubts::closeByHand(entry, QStringLiteral("王五"), QStringLiteral("中心已冲销该笔结算")));
    if (c.store == Store::SameLog) toMachine1();
    ui->clear();
    ASSERT_TRUE(preSettle(nos[0], QStringLiteral("2|1"))) << lastBox().toStdString();
    ASSERT_TRUE(preSettle(nos[1], QStringLiteral("2|2"))) << lastBox().toStdString();
    const std::int32_t again = std::int32_t(hs::checkOutOutpatientBills(
        *db, {nos[0], nos[1]}, {{QStringLiteral("现金"), Currency::fromInt(1), QString()}}));
    EXPECT_TRUE(settle(again, "1|1")) << lastBox().toStdString();
    EXPECT_EQ(centreSettlements(), 3);
    EXPECT_EQ(settledRecords(again), 1);

    // Machine 1's log, once read, closes the entry by hand.
    toMachine1();
    doubts::reconcileOwn();
    EXPECT_TRUE(doubts::all().empty());
    const QRegularExpression close(QStringLiteral("医保交易完成\\|%1\\|门诊结算\\|人工核对：操作员=王五，.*工作站=%2，说明=中心已冲销该笔结算")
                                       .arg(QRegularExpression::escape(entry), QRegularExpression::escape(currentProcess().host)));
    EXPECT_TRUE(close.match(businessLog()).hasMatch()) << businessLog().toStdString();
    for (const journal::Intent& i : journal::rescan()) EXPECT_NE(i.id, entry);
}

class ChargeDoubtWords : public OutpatientRoad {
protected:
    // A record of a settlement of checkout 6003 naming `bill`, as another
    // desk wrote it `age` seconds ago by the database's clock.
    void plant(const QString& bill, const char* state, bool replied, int age, const QString& machine,
               const QString& log, long long pid = 4242) {
        db->execute(QStringLiteral("insert into 医保交易待核 (业务日志项,对象类别,对象,交易,结帐ID,病人ID,主页ID,票据,流水号,主机,日志,"
                                   "进程,进程启动,状态,已应答,时间) values ('E-7','结帐单','6003','门诊结算',6003,1001,0,'%1',"
                                   "'MZ00000007','%2','%3',%4,'1','%5','%6','%7')")
                        .arg(bill, machine, log, QString::number(pid), QString::fromUtf8(state),
                             replied ? QStringLiteral("1") : QStringLiteral("0"),
                             QDateTime::currentDateTime().addSecs(-age).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    long centreSettlements() { return long(centreRows({QStringLiteral("settlements")}).size()); }
    QString thisLog() const { return QDir::cleanPath(QDir(businesslog::folder()).absolutePath()); }
};

// Every refusal a record of a charge's bill gives, through the real box
// answered by a key; a record the log proves not sent, and one of another
// bill, refuse nothing.
TEST_F(ChargeDoubtWords, ARecordOfABillRefusesItsChargeInTheseWords) {
    struct Row {
        const char* name;
        const char* state;
        bool replied;
        int age;
        const char* machine;  // nullptr: this machine, this log, its process gone
        bool sameBill;
        const char* words;    // "%1" the bill; "" when nothing is refused
    };
    const int pastTheCall = journal::kInFlightSeconds + 10;
    const Row table[] = {
        {"outcome unknown on another machine", doubts::kOutcomeUnknown, true, pastTheCall, "另一台电脑", true,
         "本次收费的票据（%1）此前的医保结算（流水号：MZ00000007）已发往医保中心而结果不明，本次没有调用医保中心。"
         "请由管理员向医保中心核对（业务日志项 E-7，工作站 另一台电脑）：中心已结算的，请中心冲销该笔结算；"
         "核对后关闭该项（kvhost intents --close E-7 --db …），再重新收费。"},
        {"accepted on another machine, its write to come", doubts::kAcceptedAwaitingWrite, true, pastTheCall,
         "另一台电脑", true,
         "本次收费的票据（%1）此前的医保结算（流水号：MZ00000007）已被医保中心受理而医院的记录尚未写入，本次没有调用"
         "医保中心。医保中心的应答只记在工作站 另一台电脑 的业务日志中（业务日志项 E-7）：请在该工作站再次结算"
         "结帐单[6003]以补写医院的记录。"},
        {"inside another machine's call", doubts::kOutcomeUnknown, false, 5, "另一台电脑", true,
         "本次收费的票据（%1）正由其他操作员进行医保结算，请稍后再试。"},
        {"closed by hand", doubts::kClosedByHand, true, pastTheCall, "另一台电脑", true, ""},
        {"another bill's", doubts::kOutcomeUnknown, true, pastTheCall, "另一台电脑", false, ""},
        {"this log's entry, proven not sent", doubts::kOutcomeUnknown, false, 5, nullptr, true, ""},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        db->execute(QStringLiteral("delete from 医保交易待核"));
        const QString bill = writeBill(1);
        plant(row.sameBill ? bill : QStringLiteral("ZZ999999"), row.state, row.replied, row.age,
              row.machine ? QString::fromUtf8(row.machine) : currentProcess().host,
              row.machine ? QStringLiteral("/elsewhere/NHLOG") : thisLog(), row.machine ? 4242 : 999999);
        const long visitsBefore = visits();
        RealBoxes real(Qt::Key_Return);
        const bool charged = preSettle(bill, QStringLiteral("1|1"));
        if (*row.words == 0) {
            EXPECT_TRUE(charged) << real.prompts().join(u'\n').toStdString();
            EXPECT_EQ(visits(), visitsBefore + 1);
            continue;
        }
        EXPECT_FALSE(charged);
        EXPECT_EQ(real.prompts(), QStringList{QString::fromUtf8(row.words).arg(bill)});
        EXPECT_EQ(visits(), visitsBefore);
    }
    EXPECT_EQ(centreSettlements(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RechargeInDoubt,
    ::testing::Values(Case{"KilledSameLog", Fault::KilledAfterForwarding, Store::SameLog},
                      Case{"KilledAnotherStore", Fault::KilledAfterForwarding, Store::AnotherSettingsStore},
                      Case{"UnreadableSameLog", Fault::UnreadableReply, Store::SameLog},
                      Case{"UnreadableAnotherStore", Fault::UnreadableReply, Store::AnotherSettingsStore}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
