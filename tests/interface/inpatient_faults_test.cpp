// The inpatient road under faults: a stay whose pre-settlement failed can
// still be settled and holds each line once at the centre; outcomes the
// centre leaves unknown, a failed undo and a failing business log leave a
// known state in the host's rows, the business log and the centre.
#include "inpatient_fixture.h"

#include "platform/settings/registry.h"
#include "shared/trace/journal.h"

#include <QDir>
#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

class InpatientFaultRoad : public InpatientRoad {
protected:
    void TearDown() override {
        businesslog::setDateSource({});
        InpatientRoad::TearDown();
    }
    QString errorLog() {
        QFile f(comlib::errLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    long settledRecords(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1 AND 性质=2 AND 发生费用金额 > 0")
                         .arg(checkout));
    }
    QString centreState(const QString& serial) {
        for (const QString& row : centreRows({QStringLiteral("settlements")}))
            if (row.startsWith(serial + u'\t')) return row.section(u'\t', -1);
        return QString();
    }
    void setLogFolder(const QString& folder) {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), folder);
    }
    // A folder the business log cannot be created in.
    QString blockedFolder() {
        const QString blocker = centreDir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return blocker + QStringLiteral("/NHLOG");
    }
};

// ------------------------------------------- a failed virtual settlement

struct Retry {
    const char* name;
    QStringList knob;     // for the first virtual settlement only
    const char* trigger;  // dropped before the retries
    const char* firstAnswer;  // "" = the empty answer, else its start
};
std::ostream& operator<<(std::ostream& os, const Retry& r) { return os << r.name; }

const char* const kFailMarks =
    "CREATE TRIGGER t_fail BEFORE UPDATE OF 是否上传 ON 住院费用记录 BEGIN SELECT RAISE(ABORT, '记录被锁定'); END;";

const Retry kRetries[] = {
    {"pre-settlement refused", W({"of_balancefee", "refuse", "网络中断"}), "", ""},
    {"pre-settlement status no number", W({"of_balancefee", "badstatus"}), "", ""},
    {"pre-settlement short reply", W({"of_balancefee", "short"}), "", ""},
    {"totals differ: the centre dropped a line", W({"of_insertfor_vb", "drop"}), "", "False"},
    {"upload status no number", W({"of_insertfor_vb", "badstatus"}), "", "统筹支付;"},
    {"centre accepted, marks fail", {}, kFailMarks, ""},
};

class InpatientRetries : public InpatientFaultRoad, public ::testing::WithParamInterface<Retry> {};

// The host passes its old recordset again on both retries (its 是否上传 as
// read before the first attempt).
TEST_P(InpatientRetries, StaySettlesAndTheCentreHoldsEachLineOnce) {
    const Retry& r = GetParam();
    const int stay = admit();
    const QString serial = serialOf(stay);
    addFees(stay, firstFees());
    RecordsetPtr old = feeLines();
    armFault(r.knob, r.trigger);
    const QString first = wipeoff(old);
    const QString expected = QString::fromUtf8(r.firstAnswer);
    EXPECT_TRUE(expected.isEmpty() ? first.isEmpty() : first.startsWith(expected)) << first.toStdString();
    db->execScript(QStringLiteral("DROP TRIGGER IF EXISTS t_fail;"));
    centre::simulatorControl({QStringLiteral("clear")});
    for (int retry = 0; retry < 2; ++retry) {
        SCOPED_TRACE(retry);
        old->setFilter(QString());
        EXPECT_TRUE(wipeoff(old).startsWith(QStringLiteral("统筹支付;")));
        EXPECT_EQ(centreLines(serial), 2);
        EXPECT_EQ(markedLines(stay), 2);
    }
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    EXPECT_TRUE(settle(checkout));
    EXPECT_EQ(settledRecords(checkout), 1);
    EXPECT_EQ(centreState(serial), QStringLiteral("已结算"));
    EXPECT_EQ(centreLines(serial), 2);
    EXPECT_TRUE(journal::rescan().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, InpatientRetries, ::testing::ValuesIn(kRetries), RowName());

// Lines of an upload the centre refused are not marked sent.
TEST_F(InpatientFaultRoad, LinesOfARefusedUploadStayUnmarked) {
    const int stay = admit();
    addFees(stay, firstFees());
    armFault(W({"of_insertfor_vb", "refuse"}), "");
    EXPECT_TRUE(wipeoff().isEmpty());
    EXPECT_EQ(markedLines(stay), 0);
    EXPECT_EQ(centreLines(serialOf(stay)), 0);
}

// ------------------------------------------------ faults of the centre calls

enum class Stage { Admission, Cancel, Settlement, Reversal };

struct Fault {
    const char* name;
    Stage stage;
    QStringList knob;
    const char* trigger;
    std::function<void(InpatientFaultRoad&)> before;  // right before the call
    bool result;
    const char* message;  // start of one of the messages shown
    bool registered;      // the stay's registration row
    long settled;         // settled records of the checkout
    const char* centre;   // the centre's state of the stay's settlement ("" = none)
    long openIntents;
    const char* errorLog;
    bool retry = false;      // the same call again once the fault has passed
    long accountState = -1;  // the account's 当前状态 afterwards (-1: not looked at)
    const char* listed = "";  // what the listing of every open intent names
};
std::ostream& operator<<(std::ostream& os, const Fault& f) { return os << f.name; }

const char* const kFailVisitDelete =
    "CREATE TRIGGER t_fail BEFORE DELETE ON 就诊登记记录 BEGIN SELECT RAISE(ABORT, '记录被锁定'); END;";

const char* const kFailStayRevoke =
    "CREATE TRIGGER t_fail BEFORE UPDATE OF 险类 ON 病案主页 WHEN NEW.险类 IS NULL BEGIN SELECT RAISE(ABORT, '病案被锁定'); END;";

class InpatientCallFaults : public InpatientFaultRoad, public ::testing::WithParamInterface<Fault> {
public:
    using InpatientFaultRoad::blockedFolder;
    using InpatientFaultRoad::setLogFolder;
};

// Every write after the centre's acceptance fails: the day file's place
// holds a folder from the moment the settlement ("1") or reversal ("-1")
// was asked.
std::function<void(InpatientFaultRoad&)> failLogAfterCall(const char* type) {
    return [type](InpatientFaultRoad&) {
        const QDate tomorrow = QDate::currentDate().addDays(1);
        QDir().mkpath(businesslog::dayFile(tomorrow));
        businesslog::setDateSource([tomorrow, type] {
            const bool moved = gstr交易类型 == QLatin1String(type) && gstr入参.startsWith(QStringLiteral("HOSP001|ZY"));
            return moved ? tomorrow : QDate::currentDate();
        });
    };
}
void blockLog(InpatientFaultRoad& t) {
    auto& c = static_cast<InpatientCallFaults&>(t);
    c.setLogFolder(c.blockedFolder());
}

const Fault kFaults[] = {
    {"admission status no number", Stage::Admission, W({"of_registertreat", "badstatus"}), "", {}, false,
     "医保中心的入院登记应答无法识别（流水号：ZY", false, 0, "", 1, "", false, -1, "流水号 ZY"},
    {"admission with the business log unwritable", Stage::Admission, {}, "", blockLog, false,
     "业务日志无法写入，医保入院登记没有执行", false, 0, "", 0, "无法创建日志目录"},
    {"cancel status no number", Stage::Cancel, W({"of_updatetreat", "badstatus"}), "", {}, false,
     "医保中心的入院登记撤销应答无法识别（流水号：ZY", true, 0, "", 1, ""},
    {"cancel: a write after the centre cancelled fails, none applied", Stage::Cancel, {}, kFailVisitDelete, {}, false,
     "医保中心已完成入院登记撤销（流水号：ZY", true, 0, "", 1, "", false, 1, "流水号 ZY"},
    {"settlement entry unavailable, then settled on a retry", Stage::Settlement, W({"of_balancefee", "unavailable"}), "",
     {}, true, "", true, 1, "已结算", 0, "", true},
    {"reversal entry unavailable, then reversed on a retry", Stage::Reversal, W({"of_balancefee", "unavailable"}), "",
     {}, true, "", false, 1, "已冲销", 0, "", true},
    {"settlement status no number", Stage::Settlement, W({"of_balancefee", "badstatus"}), "", {}, false,
     "医保中心的住院结算应答无法识别（流水号：ZY", true, 0, "已结算", 1, ""},
    {"settlement with the business log unwritable", Stage::Settlement, {}, "", blockLog, false,
     "业务日志无法写入，医保住院结算没有执行", true, 0, "", 0, "无法创建日志目录"},
    {"business log unwritable after the centre settled", Stage::Settlement, {}, "", failLogAfterCall("1"), true,
     "医保中心已受理交易（流水号：ZY", true, 1, "已结算", 1, "无法打开日志文件"},
    {"reversal status no number", Stage::Reversal, W({"of_balancefee", "badstatus"}), "", {}, false,
     "医保中心的住院结算冲销应答无法识别（流水号：ZY", true, 1, "已冲销", 1, ""},
    {"reversal undo: last step fails, none applied", Stage::Reversal, {}, kFailStayRevoke, {}, false,
     "医保中心已完成住院结算冲销（流水号：ZY", true, 1, "已冲销", 1, ""},
    {"business log unwritable after the centre reversed", Stage::Reversal, {}, "", failLogAfterCall("-1"), true,
     "医保中心已受理交易（流水号：ZY", false, 1, "已冲销", 1, "无法打开日志文件"},
};

TEST_P(InpatientCallFaults, EachFaultLeavesAKnownState) {
    const Fault& f = GetParam();
    auto arm = [&] {
        armFault(f.knob, f.trigger);
        if (f.before) f.before(*this);
    };
    const int stay = hs::admitPatient(*db, kZhang);
    std::int32_t patient = kZhang, page = stay;
    QString no, adv;
    bool result = false;
    std::int32_t checkout = 0;
    if (f.stage == Stage::Admission) {
        arm();
        result = cls.ComeInSwap(patient, page, no, 697, adv);
    } else {
        ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
        if (f.stage == Stage::Cancel) {
            arm();
            result = cls.ComeInDelSwap(patient, page, 697, adv);
        } else {
            addFees(stay, firstFees());
            ASSERT_FALSE(wipeoff().isEmpty());
            checkout = dischargeAndCheckOut(stay);
            if (f.stage == Stage::Settlement) {
                arm();
                result = settle(checkout);
                if (f.retry) result = settle(checkout);
            } else {
                ASSERT_TRUE(settle(checkout));
                arm();
                result = reverse(checkout);
                if (f.retry) result = reverse(checkout);
            }
        }
    }
    businesslog::setDateSource({});
    registry::DeleteSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection));
    EXPECT_EQ(result, f.result);
    if (*f.message) {
        bool shown = false;
        for (const auto& s : ui->shown()) shown = shown || s.message.prompt.startsWith(QString::fromUtf8(f.message));
        EXPECT_TRUE(shown) << (ui->last() ? ui->last()->message.prompt.toStdString() : std::string("nothing shown"));
    }
    EXPECT_EQ(!serialOf(stay).isEmpty(), f.registered);
    if (f.accountState >= 0) {
        EXPECT_EQ(accountState(), f.accountState);
    }
    if (checkout) {
        EXPECT_EQ(settledRecords(checkout), f.settled);
    }
    const QStringList visits = centreRows({QStringLiteral("visits")});
    const QString centreSerial = visits.isEmpty() ? QString() : visits.last().section(u'\t', 0, 0);
    EXPECT_EQ(centreSerial.isEmpty() ? QString() : centreState(centreSerial), QString::fromUtf8(f.centre));
    const std::vector<journal::Intent> open = journal::rescan();
    EXPECT_EQ(long(open.size()), f.openIntents);
    for (const journal::Intent& i : open)
        EXPECT_TRUE(journal::describe(i).contains(QString::fromUtf8(f.listed))) << journal::describe(i).toStdString();
    if (*f.errorLog) {
        EXPECT_TRUE(errorLog().contains(QString::fromUtf8(f.errorLog))) << errorLog().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InpatientCallFaults, ::testing::ValuesIn(kFaults), RowName());

// ------------------------------------------------------------- the rest

// The undo after a reversal is all or none: with its last step failing,
// the registration its middle step deletes is still there.
TEST_F(InpatientFaultRoad, ReversalUndoIsOneUnit) {
    int stay = 0;
    const std::int32_t checkout = settledStay(&stay);
    db->execScript(QString::fromUtf8(kFailStayRevoke));
    EXPECT_FALSE(reverse(checkout));
    EXPECT_FALSE(serialOf(stay).isEmpty());  // the middle step was rolled back
    db->execScript(QStringLiteral("DROP TRIGGER t_fail;"));
    EXPECT_FALSE(ui->shown().empty());
}

// A virtual settlement of a stay whose lines the centre holds already still
// makes its upload call, with a batch of empty slots only, and pre-settles.
TEST_F(InpatientFaultRoad, EveryLineHeldStillMakesTheUploadCall) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    centre::simulatorControl({QStringLiteral("calls"), QStringLiteral("clear")});
    EXPECT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    QStringList uploads;
    for (const QString& call : centre::simulatorControl({QStringLiteral("calls")}).split(u'\n'))
        if (call.startsWith(QStringLiteral("of_insertfor_vb"))) uploads << call;
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_FALSE(uploads[0].contains(QStringLiteral("HOSP001|"))) << uploads[0].toStdString();
    EXPECT_EQ(centreLines(serialOf(stay)), 2);
    EXPECT_EQ(markedLines(stay), 2);
}

// An outpatient pre-settlement between the virtual settlement and the
// settlement does not change the figure the settlement compares.
TEST_F(InpatientFaultRoad, SettlementComparesItsOwnPreSettledFigure) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    gdbl预结算金额 = 32.5;  // what an outpatient pre-settlement leaves behind
    QString advance = QStringLiteral("keep");
    EXPECT_TRUE(settle(checkout, advance));
    EXPECT_EQ(advance, QStringLiteral("keep"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout)), 0);
}

// A host killed right after the centre settled the stay: the next start-up
// reports the open intent with its serial.
TEST_F(InpatientFaultRoad, KilledAfterTheCentreSettledIsReportedAtTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the centre file and the log folder
    const int stay = admit();
    const QString serial = serialOf(stay);
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    EXPECT_EXIT(
        {
            knob(W({"of_balancefee", "exit", "--times", "1"}));
            settle(checkout);
        },
        ::testing::ExitedWithCode(137), "");
    EXPECT_EQ(centreState(serial), QStringLiteral("已结算"));
    EXPECT_EQ(settledRecords(checkout), 0);

    test::ResetTransactionState();
    journal::forget();
    ui->clear();
    std::int16_t insure = 697;
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    ASSERT_EQ(ui->shown().size(), 1u);
    const QString shown = ui->shown()[0].message.prompt;
    EXPECT_TRUE(shown.contains(QStringLiteral("住院结算"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(serial)) << shown.toStdString();
    EXPECT_TRUE(errorLog().contains(serial));
}

}  // namespace

namespace {

// Texts of the host holding the centre's separator reach their own fields
// of the upload and the discharge data, with "｜" in place of "|".
TEST_F(InpatientFaultRoad, HostTextsWithTheSeparatorNeverShiftAField) {
    int stay = 0;
    {
        // The same stay without the separators: the figures to expect (the
        // balance after it differs).
        const std::int32_t plain = settledStay(&stay);
        ASSERT_GT(plain, 0);
    }
    const QString expected = centreRows({QStringLiteral("settlements")}).last().section(u'\t', 2, 7);

    db->execScript(QStringLiteral("UPDATE 收费项目目录 SET 名称='胸片|20' WHERE ID=106;"));
    const int next = hs::admitPatient(*db, kZhang);
    std::int32_t patient = kZhang, page = next;
    QString no, adv;
    ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
    addFees(next, firstFees());
    db->execScript(QStringLiteral("UPDATE 住院费用记录 SET 开单人='王|医生' WHERE 病人ID=1001 AND 主页ID=%1;"
                                  "UPDATE 病案主页 SET 住院医师='王|医生' WHERE 病人ID=1001 AND 主页ID=%1;")
                       .arg(next));
    EXPECT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    const std::int32_t checkout = dischargeAndCheckOut(next);
    ASSERT_TRUE(settle(checkout));
    EXPECT_EQ(centreRows({QStringLiteral("settlements")}).last().section(u'\t', 2, 7), expected);
    bool xray = false;
    for (const QString& row : centreRows({QStringLiteral("lines"), serialOf(next)})) {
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
