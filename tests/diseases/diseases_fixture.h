/*
 * Sets up a test base for the disease windows. SetUp opens a database through the virtual
 * openDatabase, loads kDiseaseCatalogue, and points the global connection, comlib's error
 * handling, print output and the operator globals at values the fixture owns. TearDown closes the
 * catalogue window and resets those hooks. Derived fixtures can override openDatabase for another
 * database, call open() to show the catalogue window, and then read the window with listed() and
 * the database with rows(). ConnectedRuralService ties the simulated rural service to the thread's
 * SOAP client for as long as it lives.
 */
#pragma once
// The disease windows over a seeded host database with a catalogue of class
// 697 of our own, the operator's rights, a scripted message service and a
// private settings store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include "diseases/frm保险病种.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/print/printmode.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/webservice.h"
#include "support/test_support.h"

namespace kv::test {

// Class 697: five diseases (kinds, caps, a null kind), special items of
// disease 11; class 901: one disease that must never show under 697.
inline const char* kDiseaseCatalogue = R"SQL(
DELETE FROM 保险病种; DELETE FROM 保险特准项目; DELETE FROM 疾病病种对应;
INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别, 特殊封顶线, 封顶线金额) VALUES
  (11, 697, 'A01', '慢性肾衰', 'MXSS', 1, 1, NULL),
  (12, 697, 'A02', '恶性肿瘤', 'EXZL', 2, 1, 12345.6),
  (13, 697, 'A03', '感冒', 'GM', 0, 0, 5000),
  (14, 697, 'B01', '高血压', NULL, NULL, NULL, NULL),
  (15, 697, 'B02', '糖尿病', 'TNB', 1, 0, NULL),
  (21, 901, 'A01', '别类病种', 'BLBZ', 0, 0, NULL);
INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 规格, 服务对象, 建档时间) VALUES
  (8101, 9001, 1, 'C', 'C0101', '胸部摄片', '14*17', 1, '2026-01-01'),
  (8102, 9001, 1, 'C', 'C0102', '头颅CT', NULL, 1, '2026-01-01');
INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 规格, 服务对象, 建档时间, 撤档时间) VALUES
  (8103, 9001, 1, 'C', 'C0103', '撤档检查', NULL, 1, '2026-01-01', '2026-02-01'),
  (8110, NULL, 0, 'C', 'C09', '停用组', NULL, 1, '2026-01-01', '2026-02-01'),
  (8111, 8110, 1, 'C', 'C0901', '组下项目】附', NULL, 1, '2026-01-01', NULL);
INSERT INTO 收费别名 (收费细目ID, 名称, 简码) VALUES
  (8101, '胸部摄片', 'XBSP'), (8101, '胸片', 'XP'), (8101, 'X光胸片', 'XGXP'), (8102, '头颅CT', 'TLCT'),
  (8103, '撤档检查', 'CDJC');
INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES
  (11, 2, 1, 1), (11, 1, 1, 2), (11, 8102, 0, 0), (11, 8101, 0, 1), (11, 3, 1, 7);
)SQL";

// The simulated rural-scheme service, the web-service client of the test's
// thread while it lives.
struct ConnectedRuralService {
    // Sets the hospital and area code globals and aims the thread's SOAP client at the simulated
    // service's own address, so web-service calls made while this object lives reach that service.
    ConnectedRuralService() {
        gstr医院编码 = QStringLiteral("HOSP001");
        gstr区域代码 = QStringLiteral("100000");
        SetSoapClient(std::make_shared<soap::HttpClient>(service.address().toString()));
    }
    // Clearing the client here leaves no client aimed at the service member, which is destroyed
    // right after this body runs.
    ~ConnectedRuralService() { SetSoapClient(nullptr); }
    ruralsim::RuralService service;
};

class DiseasesTest : public ::testing::Test {
protected:
    // The seeded host database the windows work on (this desk's connection).
    virtual std::shared_ptr<SqliteConnection> openDatabase() {
        hostschema::registerAll();
        SqliteConnection::Options o;
        o.user = QStringLiteral("demo");
        o.serverClock = serverClock();
        auto opened = SqliteConnection::open(o);
        hostschema::createDatabase(*opened, QStringLiteral("10.20"), false);
        return opened;
    }
    // This is static so that fixtures overriding openDatabase, such as the shared-file one, can
    // give their connections the same fixed clock.
    static std::function<QDateTime()> serverClock() {
        return [] { return makeDateTime(2026, 3, 10, 10, 0, 0); };
    }

    void SetUp() override {
        db = openDatabase();
        // The script first empties the three disease tables, so tests see exactly its rows: IDs 11
        // to 15 of class 697 and ID 21 of class 901. That is why freshly stored diseases start at
        // ID 22.
        db->execScript(QString::fromUtf8(kDiseaseCatalogue));
        // gcnOracle is the connection the windows use; a derived SetUp may replace it afterwards,
        // as the work-input test does with a slow wrapper.
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setConnection(nullptr);
        // Every reported error gets 0 from this policy; tests that count errors or want a retry
        // install their own policy.
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        comlib::setErrLogFolder(logDir.path());
        print::setOutputFolder(outDir.path());
        // The opener only records the path in `opened` and reports success, so printing opens no
        // file and tests can check which one would have been opened.
        print::setOpener([this](const QString& path) {
            opened = path;
            return true;
        });
        gstrSysName = QStringLiteral("医保测试");
        gstrPrivs = QStringLiteral("增删改");
        gstrMatch = QStringLiteral("0");
        gUserInfo = UserInfo{};
        gstrUserName = QStringLiteral("张三");
        gintInsure = 697;
    }
    void TearDown() override {
        // The window goes first, while gcnOracle still holds the connection; the connection is
        // released last.
        closeWindow();
        print::setOpener({});
        comlib::setErrPolicy({});
        comlib::setErrLogFolder(QString());
        gcnOracle.reset();
    }

    // Processing events after ShowForm lets the window appear before instance() is read; w is that
    // single instance and the fixture does not own it.
    diseases::frm保险病种* open(int klass = 697) {
        diseases::frm保险病种::ShowForm(nullptr, klass);
        QApplication::processEvents();
        w = diseases::frm保险病种::instance();
        return w;
    }
    // The instance is deleted, not just closed, so the next open() builds a fresh window from the
    // database; w is cleared so it never points at the deleted window.
    void closeWindow() {
        if (auto* win = diseases::frm保险病种::instance()) {
            win->close();
            delete win;
        }
        w = nullptr;
    }
    // Each record becomes one string of its fields joined by '|', with a null field written as
    // NULL; for example, ID 14 read as 编码,简码 gives "B01|NULL".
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
    // n hospital diseases H<from>.. of class `klass` matched in the log to
    // insurance diseases N<from>.., each entry's operation `op`.
    void logMatches(int n, const char* op = "INSERT", int from = 1, int klass = 697) {
        // For n=2, from=1 and class 697, this writes hospital diseases 1001 and 1002 coded H1 and
        // H2, insurance diseases 5001 and 5002 coded N1 and N2, and log times with seconds 01 and
        // 02. Another class moves the insurance IDs up by 100, to 5101 and 5102, and the seconds
        // wrap at 60.
        QString sql;
        for (int i = from; i < from + n; ++i)
            sql += QStringLiteral("INSERT OR IGNORE INTO 疾病编码目录 (ID,编码,名称) VALUES (%1,'H%1','病%1');"
                                  "INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (%2,%3,'N%1','保%1');"
                                  "INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(%3,%1,%2,'2026-01-01 10:00:%4','%5','病种对码');")
                       .arg(1000 + i)
                       .arg(5000 + i + (klass == 697 ? 0 : 100))
                       .arg(klass)
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromUtf8(op));
        db->execScript(sql);
    }
    // The disease list as "code|name|short|kind|cap|amount" rows.
    QStringList listed() {
        // Reads the six columns as the list displays them, so kinds and caps come out as their
        // shown texts, not the stored numbers.
        QStringList out;
        for (int r = 0; r < w->lvwItem()->count(); ++r) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) cells << w->lvwItem()->text(r, c);
            out << cells.join(u'|');
        }
        return out;
    }

    ScriptedUi ui;
    TempSettings settings;
    QTemporaryDir logDir;
    QTemporaryDir outDir;
    QString opened;
    std::shared_ptr<SqliteConnection> db;
    diseases::frm保险病种* w = nullptr;
};

}  // namespace kv::test
