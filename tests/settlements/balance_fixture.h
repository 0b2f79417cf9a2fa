#pragma once
// The host database of the outpatient correction tests: the worked fixture
// (checkout 1001 of patient 7, charged 100.03, paid 现金 40.03 and 统筹支付
// 60.00, the centre settled 58, deposit balance 50 held by a free cash
// deposit, default 现金, cent mode 3), the service components and a
// scripted operator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <ostream>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/flexgrid.h"
#include "settlements/frmMedicareBalance.h"
#include "shared/globals.h"
#include "support/test_support.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

struct BalanceControls;

class BalanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), false);
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });  // give up at once
        gstrSysName = QStringLiteral("医保测试");
        glngSys = 100;
        db->execScript(QStringLiteral(R"SQL(
UPDATE 系统参数表 SET 参数值='3' WHERE 参数号=14;
INSERT INTO 病人信息 (病人ID, 姓名, 险类) VALUES (7, '周八', 697);
INSERT INTO 病人余额 (病人ID, 性质, 费用余额, 预交余额) VALUES (7, 1, 0, 50);
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) VALUES (1001, 'A0001', 7, '操作员', '2026-03-10 09:00:00', 1);
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 收费细目ID, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 附加标志)
  VALUES (1, 'A0001', 1, 1, 1, 1, 7, 101, 1, 60, 60, 60, 1001, 0),
         (2, 'A0001', 2, 1, 1, 1, 7, 103, 1, 40.03, 40.03, 40.03, 1001, 0);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) VALUES
  (1, 'A0001', 7, 3, 1, '现金', 40.03, 1001),
  (2, 'A0001', 7, 3, 1, '统筹支付', 60, 1001);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 金额) VALUES (30, 'Y0001', 7, 1, 1, '现金', 50);
INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1001, '统筹金额', 58);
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

    // Opens checkout `checkout` in the version-10 dialog; `drive` works it
    // with the real message service (the boxes' texts go to `prompts`), and
    // the dialog is cancelled when it is still open afterwards.  True when
    // the correction was written.
    bool openWithRealBoxes(const std::function<void(BalanceControls&)>& drive, long checkout = 1001);

    TempSettings settings;
    ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    QStringList prompts;
};

// Controls of a loaded dialog by their names.
struct BalanceControls {
    explicit BalanceControls(QDialog& d)
        : dialog(d),
          grid(d.findChild<ui::FlexGrid*>(QStringLiteral("mshBalance"))),
          total(box("txtTotal")),
          margin(box("txtMargin")),
          pay(box("txtPay")),
          deposit(box("txt预交冲款")),
          cash(box("txt缴款")),
          change(box("txt找补")),
          editor(box("txtTmp")),
          ok(d.findChild<QPushButton*>(QStringLiteral("cmdOK"))),
          cancel(d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))) {}
    QLineEdit* box(const char* name) const { return dialog.findChild<QLineEdit*>(QString::fromUtf8(name)); }

    QString cell(int r, int c) const { return grid->TextMatrix(r, c); }
    // Types into a box that has the focus and leaves it for the grid.
    void typeInto(QLineEdit* b, const QString& text) const {
        b->setFocus();
        QApplication::processEvents();
        b->selectAll();
        if (text.isEmpty())
            QTest::keyClick(b, Qt::Key_Delete);
        else
            QTest::keyClicks(b, text);
        grid->setFocus();
        QApplication::processEvents();
    }
    // Types into the amount or number cell of a row and presses Enter.
    void typeCell(int r, int c, const QString& text) const {
        grid->setFocus();
        grid->setRow(r);
        grid->setCol(c);
        QTest::keyClicks(grid, text.left(1));
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    QDialog& dialog;
    ui::FlexGrid* grid;
    QLineEdit *total, *margin, *pay, *deposit, *cash, *change, *editor;
    QPushButton *ok, *cancel;
};

inline bool BalanceTest::openWithRealBoxes(const std::function<void(BalanceControls&)>& drive, long checkout) {
    driveWithRealBoxes(
        ui,
        [&](QDialog& d) {
            BalanceControls c(d);
            drive(c);
        },
        prompts, QStringLiteral("cmdCancel"));
    return settlements::frmMedicareBalance::v10().ShowMeFromOut(nullptr, checkout);
}

// The scripted handler shows the dialog as exec() would and activates it.
inline QDialog& shownActive(QDialog& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    return dialog;
}

}  // namespace kv::test
