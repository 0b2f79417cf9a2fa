// A settlement method's name is the key the write-back finds it by.  A
// name holding "|" (the strings' separator) cannot travel: a correction
// that would send it is refused before anything is written, whether the
// cashier typed onto it or the checkout held it.  Names holding the
// full-width bar or an apostrophe are written as stored, a correction using
// none of them saves as before, and no stored name changes.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <ostream>

#include "checkout/frmMedicareReckoning.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "settlements/frmMedicareBalance.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {
namespace {

// Three methods of nature 2 offered for charging and for checkouts.
const char* kMethods = R"SQL(
INSERT INTO 结算方式 (编码, 名称, 性质) VALUES ('21', '老''卡|x', 2), ('22', '老''卡｜x', 2), ('23', '老''卡', 2);
INSERT INTO 结算方式应用 (应用场合, 结算方式, 缺省标志)
  SELECT o.场合, m.名称, 0 FROM (SELECT '收费' AS 场合 UNION ALL SELECT '结帐') o, 结算方式 m WHERE m.编码 IN ('21','22','23');
)SQL";

class CorrectionMethodNames : public ::testing::Test {
protected:
    void SetUp() override {
        db = openHostDb(true);
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        gstrSysName = QStringLiteral("医保测试");
        glngSys = 100;
        db->execScript(QString::fromUtf8(kMethods) + QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14;"));
    }
    void TearDown() override {
        ui::Forms::unloadAll();
        QApplication::processEvents();
        comlib::setErrPolicy({});
        gcnOracle.reset();
    }
    QStringList rows(const QString& sql) {
        QStringList out;
        RecordsetPtr rs = db->queryNative(sql);
        if (rs->recordCount() > 0)
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                QStringList f;
                for (int i = 0; i < rs->fieldCount(); ++i)
                    f << (rs->value(i).isNothing() ? QStringLiteral("NULL") : rs->value(i).toText());
                out << f.join(u'|');
            }
        return out;
    }
    // The checkout's lines and check rows.
    QStringList written(long checkout) {
        return rows(QStringLiteral("SELECT 记录性质,结算方式,冲预交,结帐ID FROM 病人预交记录 WHERE 结帐ID=%1 UNION ALL "
                                   "SELECT 0,结算方式,金额,结帐ID FROM 医保核对表 WHERE 结帐ID=%1 ORDER BY 1,2,3")
                        .arg(checkout));
    }

    TempSettings settings;
    ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
};

// Types an amount into the amount cell of the method's row of the
// settlement grid: the first key on the grid opens the editor, Enter commits.
void typeOnMethod(QDialog& d, const char* gridName, const char* editorName, const QString& method,
                  const QString& amount) {
    auto* grid = d.findChild<ui::FlexGrid*>(QString::fromUtf8(gridName));
    auto* editor = d.findChild<QLineEdit*>(QString::fromUtf8(editorName));
    for (int r = 1; r < grid->Rows(); ++r) {
        if (grid->TextMatrix(r, 0) != method) continue;
        clickCell(grid, r, 1);
        typeText(grid, amount.left(1));
        typeText(editor, amount.mid(1));
        press(editor, Qt::Key_Return);
        EXPECT_EQ(grid->TextMatrix(r, 1), amount + QStringLiteral(".00"));
        return;
    }
    ADD_FAILURE() << "no row " << method.toStdString();
}

TEST_F(CorrectionMethodNames, ANameHoldingTheSeparatorIsRefusedOthersTravelAsStored) {
    const QString bar = u8("老'卡|x"), wideBar = u8("老'卡｜x"), apostrophe = u8("老'卡");
    const QString refusal = u8("结算方式[老'卡|x]的名称含有“|”，不能校正，请先修改结算方式名称。");
    // 王五's charge 5001 paying 3.00 of its cash under a method instead.
    const auto heldBy = [](const char* method) {
        return QStringLiteral("UPDATE 病人预交记录 SET 冲预交=20.5 WHERE ID=2;"
                              "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) "
                              "VALUES (50, 'M0000001', 1003, 3, 1, '%1', 3, 5001);")
            .arg(QString::fromUtf8(method).replace(u'\'', QStringLiteral("''")));
    };
    // 赵六's deposit bill Y0000009 paid 现金 and 老'卡|x, each used in part by
    // checkout 6000: two remainder rows, checkout 6001 holding 30 of the first.
    const QString remainderUnderBar = QStringLiteral(
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) VALUES "
        "(91, 'Y0000009', 1004, 1, 1, 1, '老''卡|x', 100, 50, 6000, '2000-01-01 00:00:00'),"
        "(92, 'Y0000009', 1004, 1, 1, 1, '现金', 100, 50, 6000, '2000-01-01 00:00:00'),"
        "(93, 'Y0000009', 1004, 1, 11, 1, '老''卡|x', NULL, 30, 6001, '2000-01-01 00:00:00');");
    struct Case {
        const char* what;
        long checkout;    // 5001 (收费) or 6001 (结算)
        QString before;   // native SQL
        QString typedOn;  // a method the cashier types 3 onto ("" = untouched)
        QString refused;  // the box, "" = saved
        QString line;     // a line the saved correction holds (method|amount)
    };
    const Case cases[] = {
        {"收费: typed on the name holding |", 5001, {}, bar, refusal, {}},
        {"收费: held by the charge, untouched", 5001, heldBy("老'卡|x"), {}, refusal, {}},
        {"收费: typed on the name holding ｜", 5001, {}, wideBar, {}, wideBar + u8("|3")},
        {"收费: held by the charge under ｜, beside the name holding |", 5001, heldBy("老'卡｜x"), {}, {},
         wideBar + u8("|3")},
        {"收费: typed on the name holding an apostrophe", 5001, {}, apostrophe, {}, apostrophe + u8("|3")},
        {"收费: none of them", 5001, {}, {}, {}, u8("现金|25.5")},
        {"结算: typed on the name holding |", 6001, {}, bar, refusal, {}},
        {"结算: typed on the name holding ｜", 6001, {}, wideBar, {}, wideBar + u8("|3")},
        {"结算: typed on the name holding an apostrophe", 6001, {}, apostrophe, {}, apostrophe + u8("|3")},
        {"结算: none of them", 6001, {}, {}, {}, u8("统筹金额|1450")},
        {"结算: a remainder under the name holding |", 6001, remainderUnderBar, {}, refusal, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        if (!k.before.isEmpty()) db->execScript(k.before);
        const QStringList methods = rows(QStringLiteral("SELECT 编码,名称 FROM 结算方式 ORDER BY 编码"));
        const QStringList before = written(k.checkout);
        const bool outpatient = k.checkout == 5001;
        QStringList prompts;
        bool stayedOpen = false;
        driveWithRealBoxes(
            ui,
            [&](QDialog& d) {
                if (!k.typedOn.isEmpty())
                    typeOnMethod(d, outpatient ? "mshBalance" : "mshMoney", outpatient ? "txtTmp" : "txtMoney",
                                 k.typedOn, QStringLiteral("3"));
                EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("txtMargin"))->text(), QStringLiteral("0.00"));
                click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
                stayedOpen = d.isVisible();
            },
            prompts, QStringLiteral("cmdCancel"));
        const bool saved = outpatient ? settlements::frmMedicareBalance::v10().ShowMeFromOut(nullptr, k.checkout)
                                      : checkout::frmMedicareReckoning::v10().ShowMeFromOut(nullptr, k.checkout);
        EXPECT_EQ(rows(QStringLiteral("SELECT 编码,名称 FROM 结算方式 ORDER BY 编码")), methods);
        if (!k.refused.isEmpty()) {
            EXPECT_EQ(prompts, QStringList{k.refused});
            EXPECT_TRUE(stayedOpen);  // the cashier may move the amount to another method
            EXPECT_FALSE(saved);
            EXPECT_EQ(written(k.checkout), before);
            continue;
        }
        EXPECT_EQ(prompts, QStringList());
        EXPECT_TRUE(saved);
        const QStringList lines = rows(
            QStringLiteral("SELECT 结算方式,ROUND(TOTAL(冲预交),2) FROM 病人预交记录 WHERE 结帐ID=%1 AND 记录性质 IN (2,3) "
                           "GROUP BY 结算方式").arg(k.checkout));
        EXPECT_TRUE(lines.contains(k.line)) << lines.join(u',').toStdString();
        // Every line names a method that exists.
        EXPECT_EQ(rows(QStringLiteral("SELECT 结算方式 FROM 病人预交记录 WHERE 结帐ID=%1 AND 记录性质 IN (2,3) "
                                      "AND 结算方式 NOT IN (SELECT 名称 FROM 结算方式)")
                           .arg(k.checkout)),
                  QStringList());
    }
}

}  // namespace
}  // namespace kv::test
