#pragma once
// A host database with the host schema and its seed (classes 697 and 901),
// the service components, a scripted operator and a private settings store,
// and helpers to open the insurance class window and drive its dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "classes/classwindow.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "shared/globals.h"
#include "support/test_support.h"

namespace kv::test {

class ClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), false);
        gcnOracle = db;
        CreateServiceComponents();
        gobjComLib->initCommon(gcnOracle);
        comlib::setErrPolicy([this](const kv::Error& e) {
            errors.push_back(e.description());
            return 0;  // give up at once
        });
        comlib::traceSink().clear();
        gstrSysName = QStringLiteral("医保测试");
        gstrPrivs.clear();
        glngSys = 100;
        gintInsure = 697;
    }
    void TearDown() override {
        delete classes::frm医保类别::instance();
        classes::frm医保类别::setTestClientOpener({});
        comlib::setErrPolicy({});
        gcnOracle.reset();
    }

    void exec(const QString& sql, const std::vector<Variant>& binds = {}) { db->execNative(sql, binds); }
    Variant scalar(const QString& sql, const std::vector<Variant>& binds = {}) {
        RecordsetPtr rs = db->queryNative(sql, binds);
        if (rs->recordCount() == 0) return Variant();
        rs->moveFirst();
        return rs->value(0);
    }
    long count(const QString& sql, const std::vector<Variant>& binds = {}) {
        return long(scalar(sql, binds).toLong());
    }
    // The stored-procedure calls traced since the last clear, in order.
    QStringList calls() const {
        QStringList out;
        for (const auto& e : comlib::traceSink().statements())
            if (e.statement.startsWith(QLatin1String("kv_"))) out << e.statement;
        return out;
    }

    classes::frm医保类别* open(int cls) {
        classes::frm医保类别::ShowForm(nullptr, cls);
        auto* w = classes::frm医保类别::instance();
        w->resize(760, 520);
        QApplication::processEvents();
        return w;
    }

    // The next modal dialog named `name` is driven by `drive` (shown first,
    // as exec() would); its result is what drive leaves.
    template <class D>
    void onDialog(const QString& name, std::function<void(D&)> drive) {
        ui->dialog(name, [drive](QDialog& d) {
            d.show();
            QApplication::processEvents();
            auto* dlg = dynamic_cast<D*>(&d);
            if (!dlg) throw std::logic_error("unexpected dialog class");
            drive(*dlg);
            return d.result();
        });
    }

    TempSettings settings;
    ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    std::vector<QString> errors;
};

}  // namespace kv::test
