/*
 * Tests three start-up routines for insurance class 697: the monthly refresh of common-disease
 * marks, the scheme's initialisation, and the identification cancel. Each fixture opens a host
 * database, creates the service components and points the globals the routines read (gcnOracle,
 * gintInsure, gobjSoapClient) at test objects. The tests then check the 类别 marks, the stored
 * refresh stamp, what the scripted UI showed and what the loopback SOAP service received. TearDown
 * resets the globals that a test changes, so later tests do not inherit them.
 */
#include "interface/startup.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "platform/soap/loopback_service.h"
#include "road_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/webservice.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The monthly refresh of common diseases (class 697).
class CommonDiseaseRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        // The database clock is fixed at 09:00 on 6 March 2026, so the seeded diagnoses are 7 days
        // old (2026-02-27) and 400 days old (2025-01-30, that is 365 + 35).
        db = test::openHostDb(false, "10", [] { return makeDateTime(2026, 3, 6, 9, 0, 0); });
        // The refresh reads the global connection, so it must be this same database.
        gcnOracle = db;
        CreateServiceComponents();
        gintInsure = 697;
        // Row 9203 starts marked 1, which makes a clearing step visible. Row 9201 matches a
        // catalogue code under another name, 9202 matches a name under another code, and 9204
        // shares code T01 but belongs to class 901.
        db->execScript(QStringLiteral(
            "INSERT INTO 疾病编码目录 (ID, 编码, 名称) VALUES (9101, 'T01', '测试病甲'), (9102, 'T02', '测试病乙'), (9103, 'T03', '测试病丙');"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 类别) VALUES (9201, 697, 'T01', '别名甲', NULL),"
            "  (9202, 697, 'X02', '测试病乙', NULL), (9203, 697, 'T03', '测试病丙', 1), (9204, 901, 'T01', '测试病甲', NULL);"
            // 甲 by code last week, 乙 by name 400 days ago, 丙 through a diagnosis without a stay.
            "INSERT INTO 病人诊断记录 (病人ID, 主页ID, 疾病ID, 记录日期) VALUES (1, 1, 9101, '2026-02-27 10:00:00'),"
            "  (1, 1, 9102, '2025-01-30 10:00:00'), (1, NULL, 9103, '2026-03-01 10:00:00');"));
    }
    // Restores the default workstation date, so a fixed day does not leak into later tests.
    void TearDown() override { SetWorkstationDateSource({}); }

    // Returns the literal "null" for a NULL 类别, so a NULL mark can be told apart from empty text.
    QString mark(int id) {
        RecordsetPtr rs = db->queryNative(QStringLiteral("SELECT 类别 FROM 保险病种 WHERE ID=?"), {id});
        return rs->value(0).isNull() ? QStringLiteral("null") : rs->value(0).toText();
    }
    // Reads the 更新常用疾病 parameter of class 697 with an empty default. An empty result means no
    // stamp was written.
    QString stamp() { return GetInsurePara(QStringLiteral("更新常用疾病"), QString(), 697); }

    test::TempSettings settings;
    test::ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
};

TEST_F(CommonDiseaseRefresh, RunsOnTheSixthOnlyAndStampsTheDay) {
    // Days 5 and 7 on either side of the sixth must leave 9203 marked and write no stamp.
    for (int day : {5, 7}) {
        SetWorkstationDateSource([day] { return QDate(2026, 3, day); });
        Update常用疾病();
        EXPECT_EQ(mark(9203), QStringLiteral("1")) << day;
        EXPECT_EQ(stamp(), QString()) << day;
    }
    // The workstation date decides whether the refresh runs, separately from the database clock
    // set in SetUp.
    SetWorkstationDateSource([] { return QDate(2026, 3, 6); });
    Update常用疾病();
    EXPECT_EQ(mark(9201), QStringLiteral("1"));      // same code, diagnosed last week
    EXPECT_EQ(mark(9202), QStringLiteral("null"));   // same name, but 400 days ago
    EXPECT_EQ(mark(9203), QStringLiteral("null"));   // a diagnosis without a stay does not count
    EXPECT_EQ(mark(9204), QStringLiteral("null"));   // another class is left alone
    EXPECT_EQ(stamp(), QStringLiteral("20260306"));

    // A second start-up the same day changes nothing, whatever the current class.
    gintInsure = 901;
    // Marks 9202 by hand. If the refresh ran again, this mark would be cleared.
    db->execNative(QStringLiteral("UPDATE 保险病种 SET 类别=1 WHERE ID=9202"));
    Update常用疾病();
    EXPECT_EQ(mark(9202), QStringLiteral("1"));
}

TEST_F(CommonDiseaseRefresh, AFailedMarkingWritesNoStampAndKeepsTheMarks) {
    SetWorkstationDateSource([] { return QDate(2026, 3, 6); });
    // Without the diagnosis table, the marking query fails after the clearing step.
    db->execNative(QStringLiteral("DROP TABLE 病人诊断记录"));
    Update常用疾病();
    EXPECT_EQ(mark(9203), QStringLiteral("1"));  // the clearing step was undone with the rest
    EXPECT_EQ(stamp(), QString());
    EXPECT_TRUE(ui->shown().empty());          // passed over without a message
}

// The scheme's start-up: a failed body shows its message, keeps gblnInit
// False and runs in full at the next call, building the recordset once.
class SchemeStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears any transaction state left by an earlier test.
        test::ResetTransactionState();
        db = test::openHostDb();
        CreateServiceComponents();
        // The system name goes into both the registry and the global, because the failure message
        // uses it as its title.
        registry::SaveSetting(QStringLiteral("KAVLOR"), QStringLiteral("注册信息"), QStringLiteral("GSTRSYSNAME"),
                              QStringLiteral("医院信息系统"));
        gstrSysName = QStringLiteral("医院信息系统");
    }
    void TearDown() override {
        gcnOracle.reset();
        gstrSysName.clear();
    }

    test::TempSettings settings;
    test::ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
};

TEST_F(SchemeStartUp, AFailedBodyShowsItsMessageAndRunsAgainNextTime) {
    // With no connection, the body's query fails.
    gcnOracle.reset();  // the query of the body fails
    EXPECT_FALSE(医保初始化_TAVRYB(697));
    EXPECT_FALSE(gblnInit);
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_EQ(ui->shown()[0].message.prompt, QStringLiteral("初始化失败，请检测服务器地址。"));
    EXPECT_EQ(ui->shown()[0].message.icon(), ui::Icon::Critical);
    EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("医院信息系统"));

    // Restoring the connection lets the second call run the whole body again, because gblnInit
    // stayed false.
    gcnOracle = db;
    ui->clear();
    EXPECT_TRUE(医保初始化_TAVRYB(697));
    EXPECT_TRUE(gblnInit);
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_EQ(gintInsure, 697);
    EXPECT_EQ(gstr区域代码, QStringLiteral("100000"));
    ASSERT_TRUE(grs门诊明细);
    // 23 fields and an open recordset show that the outpatient-detail recordset was built.
    EXPECT_EQ(grs门诊明细->fieldCount(), 23);
    EXPECT_TRUE(grs门诊明细->isOpen());
}

// The identification cancel: nothing to withdraw without a stay id; with
// one, business 302 "取消登记", a refusal shown with the reply's detail.
class IdentificationCancel : public SchemeStartUp {
protected:
    void SetUp() override {
        SchemeStartUp::SetUp();
        // Points the business log at a temporary folder, so the cancel's log writes stay inside
        // the test.
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), logDir.path());
        // The client talks to the loopback service, so every request is recorded and the reply can
        // be scripted.
        gobjSoapClient = std::make_shared<soap::HttpClient>(service.address().toString());
    }
    void TearDown() override {
        gobjSoapClient.reset();
        SchemeStartUp::TearDown();
    }
    QTemporaryDir logDir;
    soap::LoopbackService service;
};

TEST_F(IdentificationCancel, WithoutAStayIdNothingIsSent) {
    gstr结算附加 = QStringLiteral("附加");
    // Stay id 0 returns true at once: nothing is sent and gstr结算附加 keeps its value.
    EXPECT_TRUE(身份标识撤销_TAVRYB(0, 0, 697));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(gstr结算附加, QStringLiteral("附加"));  // returned at once
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(IdentificationCancel, WithoutAClientTheErrorReachesTheCallerAndNothingIsCleared) {
    // Without a client, error 91 reaches the caller before any global is cleared or any message is
    // shown.
    gobjSoapClient.reset();
    gstrHospId = QStringLiteral("77");
    gstr结算附加 = QStringLiteral("附加");
    try {
        身份标识撤销_TAVRYB(0, 0, 697);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
    EXPECT_EQ(gstrHospId, QStringLiteral("77"));
    EXPECT_EQ(gstr结算附加, QStringLiteral("附加"));
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_TRUE(service.requests().empty());
    gstrHospId.clear();
    gstr结算附加.clear();
}

TEST_F(IdentificationCancel, WithdrawsTheRegistrationAndShowsARefusal) {
    struct Case { const char* status; bool message; };
    // The accepted row expects no message, while the refusal row, spelt in capitals, expects the
    // reply's detail to be shown.
    for (const Case c : {Case{"true", false}, Case{"FALSE", true}}) {
        SCOPED_TRACE(c.status);
        service.clearRequests();
        ui->clear();
        service.setBusinessReply(302, soap::LoopbackService::statusReply(QString::fromUtf8(c.status), "无此住院"));
        gstrHospId = QStringLiteral("77");
        gstr结算附加 = QStringLiteral("附加");
        EXPECT_TRUE(身份标识撤销_TAVRYB(0, 0, 697));
        const auto reqs = service.requests();
        ASSERT_EQ(reqs.size(), 1u);
        // The business number travels in argument 4 and the hospId XML in argument 5 of the six.
        ASSERT_EQ(reqs[0].args.size(), 6u);
        EXPECT_EQ(reqs[0].args[4].toText(), QStringLiteral("302"));
        EXPECT_EQ(reqs[0].args[5].toText(), MakeXML(QStringLiteral("hospId"), QStringLiteral("77"), false));
        // Both globals are cleared whether the centre accepts or refuses.
        EXPECT_TRUE(gstrHospId.isEmpty());
        EXPECT_TRUE(gstr结算附加.isEmpty());
        if (!c.message) {
            EXPECT_TRUE(ui->shown().empty());
            continue;
        }
        ASSERT_EQ(ui->shown().size(), 1u);
        EXPECT_EQ(ui->shown()[0].message.prompt, QStringLiteral("取消登记时提示:无此住院"));
        EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("提示"));
        EXPECT_EQ(ui->shown()[0].message.icon(), ui::Icon::Information);
    }
}

}  // namespace
