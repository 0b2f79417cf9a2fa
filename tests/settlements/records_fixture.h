#pragma once
// The settlement records window on the demo host database: today's
// outpatient settlement 5001 of 王五, today's inpatient checkout 6001 of
// 赵六 and 王五's deposit 8 from the personal account, the service
// components, a scripted operator and outputs into a temporary folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTemporaryDir>
#include <ostream>

#include "platform/comlib/comlib.h"
#include "platform/print/printmode.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "settlements/frm医保结算.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = openHostDb(true, hostVersion());
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });  // give up at once
        gstrSysName = QStringLiteral("医保测试");
        glngSys = 100;
        gstrUserName.clear();
        print::setOutputFolder(out.path());
        print::setOpener([](const QString&) { return true; });
        print::outputLog().clear();
        comlib::traceSink().clear();
    }
    void TearDown() override {
        ui::Forms::unloadAll();
        QApplication::processEvents();
        comlib::setErrPolicy({});
        print::setOpener({});
        gcnOracle.reset();
    }
    virtual QString hostVersion() const { return QStringLiteral("10"); }

    // Opens the window for a class and lets its first activation run.
    settlements::frm医保结算* open(int insure = 697) {
        settlements::frm医保结算::ShowForm(nullptr, std::int16_t(insure));
        QApplication::processEvents();
        return settlements::frm医保结算::instance();
    }
    // Texts of a grid row by heading.
    static QString cell(ui::FlexGrid* g, int row, const QString& heading) {
        for (int c = 0; c < g->Cols(); ++c)
            if (g->TextMatrix(0, c) == heading) return g->TextMatrix(row, c);
        ADD_FAILURE() << "no column " << heading.toStdString();
        return QString();
    }
    static QStringList column(ui::FlexGrid* g, int col) {
        QStringList out;
        for (int r = 1; r < g->Rows(); ++r) out << g->TextMatrix(r, col);
        return out;
    }
    static QStringList headings(ui::FlexGrid* g) {
        QStringList out;
        for (int c = 0; c < g->Cols(); ++c) out << g->TextMatrix(0, c);
        return out;
    }
    // The statements run since the trace was last cleared.
    static QStringList statements() {
        QStringList out;
        for (const auto& e : comlib::traceSink().statements()) out << e.statement;
        return out;
    }
    // Selects the data row of a list whose column 0 holds the id.
    static void selectId(ui::FlexGrid* g, long id) {
        for (int r = 1; r < g->Rows(); ++r)
            if (g->TextMatrix(r, 0) == QString::number(id)) {
                g->setRow(r);
                g->setCol(1);
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no row " << id;
    }
    void exec(const QString& sql) { db->execScript(sql); }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir out;
    std::shared_ptr<SqliteConnection> db;
};

}  // namespace kv::test
