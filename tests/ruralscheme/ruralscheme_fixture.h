#pragma once
// The rural-scheme windows and tools over a seeded host database, the
// operator's rights, a scripted message service and a private settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/test_support.h"

namespace kv::test {

class RuralSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        SqliteConnection::Options o;
        o.user = QStringLiteral("demo");
        o.serverClock = [] { return makeDateTime(2026, 3, 10, 10, 0, 0); };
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

    ScriptedUi ui;
    TempSettings settings;
    QTemporaryDir logDir;
    std::shared_ptr<SqliteConnection> db;
};

}  // namespace kv::test
