#pragma once
// The rural-scheme windows and tools over a seeded host database, the
// operator's rights, a scripted message service and a private settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "shared/webservice.h"
#include "platform/settings/registry.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

namespace kv::test {

// A test client's tree (Tree.xml): the inpatient group (住院业务) with a
// node of each code and text of `inpatient`, then `more` at the root.
inline QByteArray clientTree(const QList<std::pair<QString, QString>>& inpatient, const QString& more = {}) {
    QString xml = u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <group code=\"\" text=\"住院业务\">\n");
    for (const auto& [code, text] : inpatient) xml += u8("    <node code=\"%1\" text=\"%2\"/>\n").arg(code, text);
    xml += u8("  </group>\n") + more + u8("</root>\n");
    return xml.toUtf8();
}

// The tree of the inpatient fee calls, 404 and 405.
inline QByteArray feeCallsTree() { return clientTree({{u8("404"), u8("上传明细")}, {u8("405"), u8("删除明细")}}); }

class RuralSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        SqliteConnection::Options o;
        o.user = QStringLiteral("demo");
        o.serverClock = serverClock;
        db = SqliteConnection::open(o);
        hostschema::createDatabase(*db, QStringLiteral("10.20"), false);
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setConnection(nullptr);
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        comlib::setErrLogFolder(logDir.path());
        glngSys = 100;
        gstrSysName = QStringLiteral("医保测试");
        gstrPrivs = QStringLiteral("增删改");
        gstrUserName = QStringLiteral("张三");
        gintInsure = 697;
    }
    void TearDown() override {
        comlib::setErrPolicy({});
        comlib::setErrLogFolder(QString());
        gcnOracle.reset();
    }
    // The demo hospital's patients and catalogues, and its codes at the scheme.
    void useDemoHospital() {
        hostschema::insertDemoData(*db);
        gstr医院编码 = QStringLiteral("HOSP001");
        gstr区域代码 = QStringLiteral("100000");
    }
    static QDateTime serverClock() { return makeDateTime(2026, 3, 10, 10, 0, 0); }
    // The test client's folder, named in the settings, with `tree` as its
    // Tree.xml.
    void useTestClientFolder(const QByteArray& tree) {
        writeClientFile(QStringLiteral("Tree.xml"), tree);
        registry::SaveSetting(u8("KAVLOR"), u8("公共全局"), u8("医保测试目录"), clientFolder.path());
    }
    // A file of the test client's folder written afresh.
    void writeClientFile(const QString& name, const QByteArray& content) {
        QFile f(QDir(clientFolder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void exec(const QString& sql) { db->execute(sql); }
    QStringList rows(const QString& sql) {
        QStringList out;
        RecordsetPtr rs = db->openRecordset(sql);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f)
                cells << (rs->value(f).isNull() ? QStringLiteral("NULL") : rs->value(f).toText());
            out << cells.join(u'|');
        }
        return out;
    }

    // `n` charged inpatient fee lines of a stay, unsent, IDs from `firstId`:
    // item 201 (matched, a drug), 37.00 each.
    void addFeeLines(int patient, int stay, int firstId, int n) {
        for (int i = 0; i < n; ++i)
            exec(QStringLiteral("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID,"
                                " 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 记帐费用, 开单部门ID, 开单人,"
                                " 发生时间, 附加标志, 是否上传) VALUES (%1, 'C%2', %3, 2, 1, 2, %2, %4, 201, '盒',"
                                " NULL, 2, 18.5, 37, 1, 20, '李医生', '2026-02-03 09:30:00', 0, NULL)")
                     .arg(firstId + i)
                     .arg(patient)
                     .arg(i + 1)
                     .arg(stay));
    }
    // A business-log folder of its own from now on (each case of a table
    // sees only what it wrote): the in-doubt records the folder left before
    // go with it, as they would name another machine's log from now on.
    void freshBusinessLog() {
        if (db) db->execute(QStringLiteral("DELETE FROM 医保交易待核"));
        logs.push_back(std::make_unique<QTemporaryDir>());
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), logs.back()->path());
    }

    ScriptedUi ui;
    TempSettings settings;
    std::vector<std::unique_ptr<QTemporaryDir>> logs;
    QTemporaryDir logDir;
    QTemporaryDir clientFolder;
    std::shared_ptr<SqliteConnection> db;
};

// The demo hospital with the simulated rural service and a client for it
// handed in.
class SimulatedRuralTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
    // The calls of a business code the service has journalled.
    long calls(int code) {
        long n = 0;
        for (const auto& e : rural.journal()) n += e.code == code;
        return n;
    }
    // This desk's connection becomes one of several on a host file with the
    // demo hospital: `host->openDesk()` gives another desk's.
    void onSharedHostFile() {
        host = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock);
        db = host->first;
        gcnOracle = db;
        CreateServiceComponents();
        useDemoHospital();
    }

    ruralsim::RuralService rural;
    std::unique_ptr<SharedHostFile> host;
};

// The test client's folder, and one stay (patient 12, stay 10, 住院号
// 300012) with three fee lines not yet uploaded.
class StayFeesTest : public SimulatedRuralTest {
protected:
    void SetUp() override {
        SimulatedRuralTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useTestClientFolder(feeCallsTree()));
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 10, '2026-02-01');"));
        addFeeLines(12, 10, 9001, 3);
    }
    // The lines' upload marks, in order.
    QStringList marks() { return rows(u8("SELECT nvl(是否上传,0) FROM 住院费用记录 WHERE 病人ID=12 ORDER BY ID")); }
    // How many of the stay's details the scheme holds.
    std::size_t held() {
        return rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("1210")).size(); });
    }
};

}  // namespace kv::test
