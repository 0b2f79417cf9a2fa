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

// Outpatient settlements today: 5001 (the demo's), 5091, 5092 (a reversal)
// and 5093, each with its payments.
inline const char* kFourOutpatientRecords = R"SQL(
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 901, 'M0000091', 1, 1, 1, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 20, 20, 20, 5091, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 902, 'M0000092', 1, 1, 2, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 100, 100, 100, 5092, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 903, 'M0000093', 1, 1, 1, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 100, 100, 100, 5093, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 个人帐户支付, 进入统筹金额, 校正) VALUES
  (1, 5091, 697, 1003, 20, 0, 20, 0), (1, 5092, 697, 1003, -100, -5, -100, 0), (1, 5093, 697, 1003, 100, 0, 100, 0);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) VALUES
  (91, 'M0000091', 1003, 3, 1, '现金', 20, 5091), (92, 'M0000092', 1003, 3, 2, '现金', -100, 5092),
  (93, 'M0000093', 1003, 3, 1, '现金', 100, 5093);
)SQL";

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
