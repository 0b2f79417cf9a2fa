#pragma once
// A host database on the test's thread, the service components, a scripted
// operator and a private settings store for the dialog tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "shared/globals.h"
#include "support/test_support.h"

namespace kv::test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), false);
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });  // give up at once
        gstrSysName = QStringLiteral("医保测试");
    }
    void TearDown() override {
        comlib::setErrPolicy({});
        gcnOracle.reset();
    }

    // Native statements on the test database.
    void exec(const QString& sql, const std::vector<Variant>& binds = {}) { db->execNative(sql, binds); }
    Variant scalar(const QString& sql, const std::vector<Variant>& binds = {}) {
        RecordsetPtr rs = db->queryNative(sql, binds);
        if (rs->recordCount() == 0) return Variant();
        rs->moveFirst();
        return rs->value(0);
    }

    TempSettings settings;
    ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
};

// The scripted dialog handler shows the dialog as exec() would, so that
// keys, clicks and the close box behave as on screen.
template <class D>
D& shown(QDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
    auto* d = qobject_cast<D*>(&dialog);
    if (!d) throw std::logic_error("unexpected dialog class");
    return *d;
}

// How an operator leaves a dialog without choosing.
enum class Leave { CancelButton, Escape, CloseBox };
inline const char* leaveName(Leave l) {
    return l == Leave::CancelButton ? "cancel button" : l == Leave::Escape ? "Esc" : "close box";
}

}  // namespace kv::test
