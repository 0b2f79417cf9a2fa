// The outpatient road under faults: each row a fault injected at the
// centre, in the business log or by a killed host, and the state it leaves
// in the host's rows, the business log and the simulated centre.
#include "outpatient_fixture.h"

#include "platform/hostdb/sqlite_connection.h"
#include "platform/settings/registry.h"
#include "shared/trace/journal.h"

#include <QDir>
#include <QRegularExpression>
#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

class OutpatientFaultRoad : public OutpatientRoad {
public:
    // What the rows of the fault table drive.
    using OutpatientRoad::checkOut;
    using OutpatientRoad::preSettle;
    using OutpatientRoad::preSettledCharge;
    using OutpatientRoad::records;
    using OutpatientRoad::settle;
    using OutpatientRoad::visits;
    using OutpatientRoad::writeBill;
    using RoadFixture::armFault;
    using RoadFixture::centreDir;
    using RoadFixture::cls;
    SqliteConnection* hostDb() { return db.get(); }

protected:
    void TearDown() override {
        businesslog::setDateSource({});
        OutpatientRoad::TearDown();
    }

    long centreSettlements() { return long(centreRows({QStringLiteral("settlements")}).size()); }
    // Settled records (a positive total) of a checkout.
    long settledRecords(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额 > 0").arg(checkout));
    }
    QString errorLog() {
        QFile f(comlib::errLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Pre-settles the three bills again, as the host does when it sends the
    // whole charge again.
public:
    bool preSettleAgain(const QStringList& nos) {
        bool ok = preSettle(nos[0], QStringLiteral("3|1"));
        ok = preSettle(nos[1], QStringLiteral("3|2")) && ok;
        return preSettle(nos[2], QStringLiteral("3|3")) && ok;
    }
    // The business log's day file is written from now on into a folder
    // standing where tomorrow's file should be, once the centre has been
    // asked to settle: every write after the acceptance fails.
    void failLogAfterSettlementCall() {
        const QDate tomorrow = QDate::currentDate().addDays(1);
        QDir().mkpath(businesslog::dayFile(tomorrow));
        businesslog::setDateSource([tomorrow] {
            const bool settling = gstr交易类型 == QLatin1String("1") && gstr入参.startsWith(QStringLiteral("HOSP001|MZ"));
            return settling ? tomorrow : QDate::currentDate();
        });
    }
};

struct Fault {
    const char* name;
    // Runs the road up to the last bill's settlement under the fault, and
    // returns the checkout of the last bill.
    std::function<std::int32_t(OutpatientFaultRoad&, bool& result)> run;
    bool result;
    const char* message;  // start of the last message shown
    long centreSettlements;
    long settledRecords;  // of the last bill's checkout
    long openIntents;
    const char* errorLog;  // "" = nothing expected in the error log
};
// message "" = whatever was shown last
std::ostream& operator<<(std::ostream& os, const Fault& f) { return os << f.name; }

// The checkouts of the three bills: the first two settled as placeholders.
std::int32_t settleLast(OutpatientFaultRoad& t, const QStringList& nos, bool& result) {
    for (int b = 0; b < 2; ++b)
        t.settle(t.checkOut(nos[b]), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData());
    const std::int32_t last = t.checkOut(nos[2]);
    result = t.settle(last, "3|3");
    return last;
}

// A failed re-send of the last bill after a pre-settlement that succeeded.
std::function<std::int32_t(OutpatientFaultRoad&, bool&)> failedResend(QStringList knob) {
    return [knob](OutpatientFaultRoad& t, bool& result) {
        const QStringList nos = t.preSettledCharge();
        t.armFault(knob, "");
        EXPECT_FALSE(t.preSettle(nos[2], QStringLiteral("3|3")));
        return settleLast(t, nos, result);
    };
}

const Fault kFaults[] = {
    {"whole charge sent again for a settled checkout",
     [](OutpatientFaultRoad& t, bool& result) {
         QStringList nos;
         for (int b = 1; b <= 3; ++b) nos << t.writeBill(b);
         EXPECT_TRUE(t.preSettleAgain(nos));
         std::vector<std::int32_t> checkouts;
         for (int b = 0; b < 3; ++b) {
             checkouts.push_back(t.checkOut(nos[b]));
             EXPECT_TRUE(t.settle(checkouts.back(), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData()));
         }
         EXPECT_TRUE(t.preSettleAgain(nos));
         for (int b = 0; b < 2; ++b)
             EXPECT_FALSE(t.settle(checkouts[b], QStringLiteral("3|%1").arg(b + 1).toUtf8().constData()));
         result = t.settle(checkouts[2], "3|3");
         return checkouts[2];
     },
     false, "门诊结算失败：该结帐单已经进行过医保结算", 1, 1, 0, ""},
    {"re-sent last bill refused", failedResend(W({"of_balancefee", "refuse", "网络中断"})), false,
     "门诊结算失败：本次收费没有完成医保预结算", 0, 0, 0, ""},
    {"re-sent last bill status no number", failedResend(W({"of_balancefee", "badstatus"})), false,
     "门诊结算失败：本次收费没有完成医保预结算", 0, 0, 0, ""},
    {"re-sent last bill short reply", failedResend(W({"of_balancefee", "short"})), false,
     "门诊结算失败：本次收费没有完成医保预结算", 0, 0, 0, ""},
    {"first bill's registration refused",
     [](OutpatientFaultRoad& t, bool& result) {
         QStringList nos;
         for (int b = 1; b <= 3; ++b) nos << t.writeBill(b);
         t.armFault(W({"of_registertreat", "refuse", "网络中断"}), "");
         EXPECT_FALSE(t.preSettle(nos[0], QStringLiteral("3|1")));
         EXPECT_FALSE(t.preSettle(nos[1], QStringLiteral("3|2")));
         EXPECT_FALSE(t.preSettle(nos[2], QStringLiteral("3|3")));
         const std::int32_t first = t.checkOut(nos[0]);
         EXPECT_FALSE(t.settle(first, "3|1"));
         EXPECT_EQ(t.records(first), 0);  // no placeholder under an empty serial
         EXPECT_EQ(t.visits(), 0);
         const std::int32_t last = t.checkOut(nos[2]);
         result = t.settle(last, "3|3");
         return last;
     },
     false, "门诊结算失败：本次收费没有完成医保登记", 0, 0, 0, ""},
    {"business log unwritable after the centre settled",
     [](OutpatientFaultRoad& t, bool& result) {
         const QStringList nos = t.preSettledCharge();
         t.failLogAfterSettlementCall();
         return settleLast(t, nos, result);
     },
     true, "医保门诊结算（流水号：MZ", 1, 1, 1, "无法"},
    {"business log unwritable before the settlement",
     [](OutpatientFaultRoad& t, bool& result) {
         const QStringList nos = t.preSettledCharge();
         const QString blocker = t.centreDir.filePath(QStringLiteral("blocker"));
         QFile f(blocker);
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                               QString::fromUtf8(businesslog::kSettingsSection),
                               QString::fromUtf8(businesslog::kSettingsKey), blocker + QStringLiteral("/NHLOG"));
         const std::int32_t last = settleLast(t, nos, result);
         registry::DeleteSetting(QString::fromUtf8(businesslog::kSettingsApp),
                                 QString::fromUtf8(businesslog::kSettingsSection));
         return last;
     },
     false, "业务日志无法写入，医保门诊结算没有执行", 0, 0, 0, "无法创建日志目录"},
    {"settlement entry unavailable, then settled on a retry",
     [](OutpatientFaultRoad& t, bool& result) {
         const QStringList nos = t.preSettledCharge();
         for (int b = 0; b < 2; ++b)
             t.settle(t.checkOut(nos[b]), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData());
         const std::int32_t last = t.checkOut(nos[2]);
         t.armFault(W({"of_balancefee", "unavailable"}), "");
         EXPECT_FALSE(t.settle(last, "3|3"));
         result = t.settle(last, "3|3");
         return last;
     },
     true, "", 1, 1, 0, "找不到 DLL 入口点 of_balancefee"},
    {"registration entry unavailable, then registered on a retry",
     [](OutpatientFaultRoad& t, bool& result) {
         QStringList nos;
         for (int b = 1; b <= 3; ++b) nos << t.writeBill(b);
         t.armFault(W({"of_registertreat", "unavailable"}), "");
         EXPECT_FALSE(t.preSettle(nos[0], QStringLiteral("3|1")));
         EXPECT_TRUE(t.preSettleAgain(nos));
         return settleLast(t, nos, result);
     },
     true, "", 1, 1, 0, "找不到 DLL 入口点 of_registertreat"},
    {"the charge's registration replaced by an admission",
     [](OutpatientFaultRoad& t, bool& result) {
         const QStringList nos = t.preSettledCharge();
         std::int32_t patient = kZhang, page = std::int32_t(hs::admitPatient(*t.hostDb(), kZhang));
         QString no, advance;
         EXPECT_TRUE(t.cls.ComeInSwap(patient, page, no, 697, advance));
         return settleLast(t, nos, result);
     },
     false, "门诊结算失败：本次收费的医保登记已被其后的入院登记替换", 0, 0, 0, ""},
};

class OutpatientCrashFaults : public OutpatientFaultRoad, public ::testing::WithParamInterface<Fault> {};

TEST_P(OutpatientCrashFaults, EachFaultLeavesAKnownState) {
    const Fault& f = GetParam();
    bool result = !f.result;
    const std::int32_t last = f.run(*this, result);
    businesslog::setDateSource({});
    EXPECT_EQ(result, f.result);
    if (*f.message) {
        ASSERT_NE(ui->last(), nullptr);
        EXPECT_TRUE(ui->last()->message.prompt.startsWith(QString::fromUtf8(f.message)))
            << ui->last()->message.prompt.toStdString();
    }
    EXPECT_EQ(centreSettlements(), f.centreSettlements);
    EXPECT_EQ(settledRecords(last), f.settledRecords);
    EXPECT_EQ(long(journal::rescan().size()), f.openIntents);
    if (*f.errorLog) {
        EXPECT_TRUE(errorLog().contains(QString::fromUtf8(f.errorLog))) << errorLog().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutpatientCrashFaults, ::testing::ValuesIn(kFaults), RowName());

// Every call that moves money leaves an intent and its completion in the
// business log, in that order, and the reply between them.
TEST_F(OutpatientFaultRoad, IntentBeforeTheCallAndCompletionAfterTheRecord) {
    const std::vector<std::int32_t> checkouts = settledCharge();
    ASSERT_TRUE(reverse(checkouts[2]));
    const QString log = businessLog();
    for (const char* what : {"门诊登记", "门诊结算", "门诊冲销"}) {
        const QString intent = QStringLiteral("医保交易意图|");
        const qsizetype at = log.indexOf(QRegularExpression(QStringLiteral("医保交易意图\\|[^|]+\\|") + QString::fromUtf8(what)));
        ASSERT_GE(at, 0) << what;
        const QString id = log.mid(at + intent.size()).section(u'|', 0, 0);
        const qsizetype done = log.indexOf(QStringLiteral("医保交易完成|") + id + u'|');
        EXPECT_GT(done, at) << what;
    }
    EXPECT_LT(log.indexOf(QStringLiteral("|门诊结算|结帐ID=%1").arg(checkouts[2])),
              log.indexOf(QStringLiteral("门诊结算：结帐ID=%1").arg(checkouts[2])));
    EXPECT_TRUE(journal::rescan().empty());
}

// A host killed right after the centre accepted the settlement: the next
// start-up reports the open intent with its serial, and so does the next
// touch of the same checkout.
TEST_F(OutpatientFaultRoad, KilledAfterTheCentreSettledIsReportedAtTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the centre file and the log folder
    const QStringList nos = preSettledCharge();
    const QString serial = gstr就诊流水号;
    std::vector<std::int32_t> checkouts;
    for (int b = 0; b < 2; ++b) {
        checkouts.push_back(checkOut(nos[b]));
        ASSERT_TRUE(settle(checkouts.back(), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData()));
    }
    const std::int32_t last = checkOut(nos[2]);
    EXPECT_EXIT(
        {
            knob(W({"of_balancefee", "exit", "--times", "1"}));
            settle(last, "3|3");
        },
        ::testing::ExitedWithCode(137), "");
    // The centre settled; the hospital holds no record.
    EXPECT_EQ(settlementState(serial), QStringLiteral("已结算"));
    EXPECT_EQ(settledRecords(last), 0);

    test::ResetTransactionState();
    journal::forget();
    ui->clear();
    std::int16_t insure = 697;
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    ASSERT_EQ(ui->shown().size(), 1u);
    const QString shown = ui->shown()[0].message.prompt;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("发现未完成的医保交易"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(serial)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("结帐ID %1").arg(last))) << shown.toStdString();
    EXPECT_TRUE(errorLog().contains(serial));

    // Touching the checkout again shows it again; the settlement is not sent twice.
    ui->clear();
    EXPECT_FALSE(settle(last, "3|3"));
    ASSERT_FALSE(ui->shown().empty());
    EXPECT_TRUE(ui->shown()[0].message.prompt.contains(serial));
    EXPECT_EQ(centreSettlements(), 1);
}

}  // namespace

namespace {

// Texts of the host holding the centre's separator: each reaches its own
// field of the registration and of the upload, with "｜" in place of "|",
// and the business log says so.
TEST_F(OutpatientFaultRoad, HostTextsWithTheSeparatorNeverShiftAField) {
    db->execScript(QStringLiteral("UPDATE 收费项目目录 SET 名称='胸片|20' WHERE ID=101;"));
    const QString first = writeBill(1), second = writeBill(2);
    db->execScript(QStringLiteral("UPDATE 门诊费用记录 SET 开单人='王|医生' WHERE NO='%1';").arg(first));
    ASSERT_TRUE(preSettle(first, QStringLiteral("2|1")));
    const QStringList registration = gstr入参.split(u'|');
    ASSERT_EQ(registration.size(), 13);
    EXPECT_EQ(registration[7], QStringLiteral("王｜医生"));
    EXPECT_EQ(registration[9], QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    QString methods;
    ASSERT_TRUE(preSettle(second, QStringLiteral("2|2"), &methods));
    // 65 + 37 = 102, all covered: the X-ray is priced as the catalogue says.
    EXPECT_EQ(methods, QStringLiteral("统筹支付;51;0|医保帐户;51;0|公务员补偿;0;0|大病补助;0;0"));
    bool xray = false;
    for (const QString& row : centreRows({QStringLiteral("lines"), gstr就诊流水号})) {
        const QStringList f = row.split(u'\t');
        ASSERT_EQ(f.size(), 7) << row.toStdString();
        if (f[2] == QStringLiteral("胸片｜20")) xray = true;
    }
    EXPECT_TRUE(xray);
    const QString log = businessLog();
    EXPECT_TRUE(log.contains(QStringLiteral("已替换为“｜”：项目名称=胸片｜20")));
    EXPECT_TRUE(log.contains(QStringLiteral("已替换为“｜”：医生=王｜医生")));
}

}  // namespace

namespace {

// Files that can hold patient data are created readable by their owner only:
// the error log and its folder, the business log, the host database and
// the centre's file the stand-ins create.
TEST_F(OutpatientFaultRoad, FilesHoldingPatientDataAreTheOwnersOnly) {
    const QStringList nos = preSettledCharge();
    armFault({}, "CREATE TRIGGER t_fail BEFORE INSERT ON 保险结算记录 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;");
    settle(checkOut(nos[0]), "3|1");  // the failure goes to the error log
    QTemporaryDir hostDir;
    SqliteConnection::Options o;
    o.path = hostDir.filePath(QStringLiteral("host.db"));
    o.kvtoolsPath = hostDir.filePath(QStringLiteral("host.kvtools.db"));
    SqliteConnection::open(o)->execScript(QStringLiteral("CREATE TABLE t (x INTEGER);"));

    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    struct Case {
        QString path;
        bool folder;
    };
    const Case cases[] = {
        {comlib::errLogFile(), false},
        {comlib::errLogFolder(), true},
        {businesslog::dayFile(businesslog::today()), false},
        {businesslog::folder(), true},
        {o.path, false},
        {o.kvtoolsPath, false},
        {centreDir.filePath(QStringLiteral("centre.db")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(QFileInfo::exists(c.path));
        const QFileDevice::Permissions p = QFile::permissions(c.path);
        EXPECT_EQ(p & owner, owner);
        EXPECT_EQ(p & others, QFileDevice::Permissions());
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.folder);
    }
}

}  // namespace
