#pragma once
// A host database with the host schema and its seed (classes 697 and 901),
// the service components, a scripted operator and a private settings store,
// and helpers to open the insurance class window and drive its dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>

#include "classes/classwindow.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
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

// Two desks on one host file: the window's connection (`db`) and `other`,
// a second connection playing another desk.  Class 903 (省医保, several
// centres) has centres 01.dong and 02.xi, insured group 在职 and two bands
// of centre 2; a test adds what else it needs.
class TwoDesksTest : public ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        host = std::make_unique<SharedHostFile>(false);
        db = host->first;
        gcnOracle = db;
        gobjComLib->initCommon(gcnOracle);
        other = host->openDesk();
        exec(u8("INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES "
                "(903,'省医保','说明','H903',0,1,0)"));
        exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,1,'01','dong'),(903,2,'02','xi')"));
        exec(u8("INSERT INTO 保险人群 (险类,序号,名称) VALUES (903,1,'在职')"));
        exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (903,2,1,'低',0,1000),(903,2,2,'高',1000,0)"));
    }
    void TearDown() override {
        ClassesTest::TearDown();
        db.reset();
        other.reset();
        host.reset();
    }

    // The other desk acts, one line after another: a call text runs as its
    // stored procedure, anything else as a statement.
    void otherDesk(const char* action) {
        for (const QString& a : u8(action).split(u'\n', Qt::SkipEmptyParts)) {
            if (a.startsWith(QLatin1String("kv_")))
                other->executeProcedure(a);
            else
                other->execute(a);
        }
    }
    // The class window on class 903 with centre 02.xi chosen as the operator
    // chooses it (the window shows its details), its parameter P current.
    classes::frm医保类别* openAtXi() {
        classes::frm医保类别* w = open(903);
        w->show();
        QComboBox* centres = w->cmb中心();
        centres->setFocus();
        while (centres->currentText() != QStringLiteral("02.xi") && centres->currentIndex() + 1 < centres->count())
            QTest::keyClick(centres, Qt::Key_Down);
        EXPECT_EQ(w->chosenCentre(), 2);
        EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), QStringLiteral("P"));
        return w;
    }

    std::unique_ptr<SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace kv::test
