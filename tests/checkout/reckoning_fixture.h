#pragma once
// The host database of the inpatient correction tests: checkout 1234 of
// patient 9 (stay 1, class 697), 750.50 of fee lines, deposit 77 (bill 0001,
// 100.00) tied to it, settlement lines 统筹支付 650 (paying unit 某机械厂,
// 农业银行, 6228000300) and 现金 0.50, the centre settled 统筹金额 600; cent
// mode 0; the service components and a scripted operator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <ostream>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "checkout/frmMedicareReckoning.h"
#include "platform/ui/flexgrid.h"
#include "shared/globals.h"
#include "support/test_support.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

struct ReckoningControls;

class ReckoningTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), false);
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        gstrSysName = QStringLiteral("医保测试");
        glngSys = 100;
        db->execScript(QStringLiteral(R"SQL(
INSERT INTO 病人信息 (病人ID, 姓名, 险类) VALUES (9, '孙九', 697);
INSERT INTO 病案主页 (病人ID, 主页ID, 险类) VALUES (9, 1, 697);
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 主页ID, 操作员姓名, 收费时间, 记录状态) VALUES (1234, 'J0000100', 9, 1, '操作员', '2026-03-10 09:00:00', 1);
INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 收费细目ID, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 附加标志)
  VALUES (1, 'Z0000100', 1, 2, 1, 2, 9, 1, 106, 1, 700, 700, 700, 1234, 0),
         (2, 'Z0000100', 2, 2, 1, 2, 9, 1, 109, 1, 50.5, 50.5, 50.5, 1234, NULL);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间, 缴款单位, 单位开户行, 单位帐号) VALUES
  (77, '0001', 9, 1, 1, 1, '现金', 100, 100, 1234, '2026-03-01 08:00:00', NULL, NULL, NULL),
  (78, 'J0000100', 9, 1, 2, 1, '统筹支付', NULL, 650, 1234, '2026-03-10 09:00:00', '某机械厂', '农业银行', '6228000300'),
  (79, 'J0000100', 9, 1, 2, 1, '现金', NULL, 0.5, 1234, '2026-03-10 09:00:00', NULL, NULL, NULL);
INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1234, '统筹金额', 600);
)SQL"));
    }
    void TearDown() override {
        comlib::setErrPolicy({});
        gcnOracle.reset();
    }

    QStringList rows(const QString& sql) {
        QStringList out;
        RecordsetPtr rs = db->queryNative(sql);
        if (rs->recordCount() > 0) {
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                QStringList f;
                for (int i = 0; i < rs->fieldCount(); ++i)
                    f << (rs->value(i).isNothing() ? QStringLiteral("NULL") : rs->value(i).toText());
                out << f.join(u'|');
            }
        }
        return out;
    }

    // Opens checkout 1234 in the version-10 dialog; `drive` works it with
    // the real message service (the boxes' texts go to `prompts`), and the
    // dialog is cancelled when it is still open afterwards.  True when the
    // correction was saved.
    bool openWithRealBoxes(const std::function<void(ReckoningControls&)>& drive);

    TempSettings settings;
    ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    QStringList prompts;
};

struct ReckoningControls {
    explicit ReckoningControls(QDialog& d)
        : dialog(d),
          deposit(d.findChild<ui::FlexGrid*>(QStringLiteral("mshDeposit"))),
          money(d.findChild<ui::FlexGrid*>(QStringLiteral("mshMoney"))),
          total(box("txtTotal")),
          margin(box("txtMargin")),
          cash(box("txt缴款")),
          change(box("txt找补")),
          editor(box("txtMoney")),
          ok(d.findChild<QPushButton*>(QStringLiteral("cmdOK"))),
          cancel(d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))) {}
    QLineEdit* box(const char* name) const { return dialog.findChild<QLineEdit*>(QString::fromUtf8(name)); }
    QString label(const char* name) const {
        return dialog.findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
    // Types into a cell of a grid (first character on the grid) and presses Enter.
    void typeCell(ui::FlexGrid* grid, int r, int c, const QString& text) const {
        grid->setFocus();
        grid->setRow(r);
        grid->setCol(c);
        QTest::keyClicks(grid, text.left(1));
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    void typeInto(QLineEdit* b, const QString& text) const {
        b->setFocus();
        b->selectAll();
        QTest::keyClicks(b, text);
    }

    QDialog& dialog;
    ui::FlexGrid *deposit, *money;
    QLineEdit *total, *margin, *cash, *change, *editor;
    QPushButton *ok, *cancel;
};

inline bool ReckoningTest::openWithRealBoxes(const std::function<void(ReckoningControls&)>& drive) {
    driveWithRealBoxes(
        ui,
        [&](QDialog& d) {
            ReckoningControls c(d);
            drive(c);
        },
        prompts, QStringLiteral("cmdCancel"));
    return checkout::frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234);
}

inline QDialog& shownActive(QDialog& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    return dialog;
}

}  // namespace kv::test
