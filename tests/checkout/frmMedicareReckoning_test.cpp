/*
 * Drives the Medicare checkout correction dialog on the fixture's checkout 1234 and checks what a
 * confirmed or refused correction leaves in the host database. Each test registers a handler with
 * the scripted UI and then calls ShowMeFromOut. The handler runs while the dialog is shown, works
 * its grids, boxes and buttons through ReckoningControls, and the dialog is cancelled if it is
 * still open so that the call can return. Results are read back through rows(), the SQL left in
 * gstrSQL and the prompts the scripted UI collected. Some tests first alter the schema, system
 * parameter 14 or the version to reach other paths.
 */
#include "checkout/frmMedicareReckoning.h"

#include "platform/comlib/report.h"
#include "platform/ui/forms.h"
#include "reckoning_fixture.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

// Adds to the shared fixture a driver for the dialog with scripted prompts and a reader for the
// checkout's settlement lines.
class MedicareReckoning : public ReckoningTest {
protected:
    // The handler is registered before ShowMeFromOut and runs inside that call once the dialog is
    // shown and made active. The method returns ShowMeFromOut's result, which the tests expect to
    // be true only when the correction was saved.
    bool open(const std::function<void(ReckoningControls&)>& drive, long checkout = 1234) {
        ui->dialog(QString(), [&](QDialog& d) {
            ReckoningControls c(shownActive(d));
            drive(c);
            // After OK the dialog is already hidden, so cancel is clicked only when drive left the
            // dialog open; without this click the modal call would not return.
            if (c.dialog.isVisible() && c.cancel->isVisible()) c.cancel->click();
            return 0;
        });
        return frmMedicareReckoning::v10().ShowMeFromOut(nullptr, checkout);
    }
    // Lists the checkout's settlement lines (记录性质=2) in ID order, with NULL fields shown as '-',
    // so lines added by a save follow the original ones.
    QStringList settlementLines() {
        return rows(QStringLiteral("SELECT 结算方式,冲预交,IFNULL(结算号码,'-'),IFNULL(缴款单位,'-'),IFNULL(单位开户行,'-'),"
                                   "IFNULL(单位帐号,'-') FROM 病人预交记录 WHERE 结帐ID=1234 AND 记录性质=2 ORDER BY ID"));
    }
};

TEST_F(MedicareReckoning, ConfirmationWritesTheCorrectedCheckout) {
    const bool ok = open([](ReckoningControls& c) {
        EXPECT_EQ(c.dialog.windowTitle(), u8("医保病人结帐校对"));
        ASSERT_EQ(c.deposit->Rows(), 2);
        EXPECT_EQ(c.deposit->TextMatrix(1, 0), QStringLiteral("77"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 1), QStringLiteral("0001"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 2), QStringLiteral("2026-03-01"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 4), QStringLiteral("100.00"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QStringLiteral("100.00"));
        EXPECT_EQ(c.money->TextMatrix(1, 0), u8("现金"));
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("50.50"));
        EXPECT_EQ(c.total->text(), QStringLiteral("750.50"));
        EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
        EXPECT_EQ(c.cancel->text(), u8("取 消 (&C)"));
        EXPECT_TRUE(c.cash->hasFocus());
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    // The cash due is 750.50 less deposit 100 and centre 600, which gives 50.50. The saved lines
    // then add 现金 50 (50.50 less the 0.50 already held), 统筹金额 600 carrying 统筹支付's unit, bank and
    // account, and -650 undoing 统筹支付.
    EXPECT_EQ(gstrSQL, u8("kv_住院收费结算_Update(1234,'现金|50.5| ||统筹金额|600|某机械厂,农业银行,6228000300',"
                          "'77|0001|100|1',0,'')"));
    // The lines paid at the checkout stay; each change is a line of its own.
    EXPECT_EQ(settlementLines(),
              (QStringList{u8("统筹支付|650|-|某机械厂|农业银行|6228000300"), u8("现金|0.5|-|-|-|-"), u8("现金|50|-|-|-|-"),
                           u8("统筹金额|600|-|某机械厂|农业银行|6228000300"), u8("统筹支付|-650|-|某机械厂|农业银行|6228000300")}));
    // Deposit 77 stays tied to the checkout with its full 100 offset.
    EXPECT_EQ(rows(QStringLiteral("SELECT 结帐ID,冲预交 FROM 病人预交记录 WHERE ID=77")), QStringList{QStringLiteral("1234|100")});
    // The centre's settled rows for the checkout are gone once the correction is saved.
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM 医保核对表 WHERE 结帐ID=1234")).isEmpty());
}

TEST_F(MedicareReckoning, CloseWindowsUnloadsTheKeptDialogs) {
    // The deposits cannot be read: the set-up gives up and no dialog shows.
    db->execNative(QStringLiteral("ALTER TABLE 病人预交记录 RENAME COLUMN 收款时间 TO 收款日期"));
    EXPECT_FALSE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234));
    // v10() keeps its instance after the failed open; the QPointer watches it so the test can show
    // that unloadAll destroys it.
    QPointer<frmMedicareReckoning> first(&frmMedicareReckoning::v10());
    EXPECT_TRUE(ui::Forms::unloadAll());
    EXPECT_TRUE(first.isNull());
}

TEST_F(MedicareReckoning, CashTenderedAndChange) {
    const bool ok = open([this](ReckoningControls& c) {
        // The checkout holds 0.50 of cash already: 50.00 is to take now.
        EXPECT_EQ(c.label("lbl本次现金"), u8("本次现金应收：50.00"));
        // Tendering 100 against the 50.00 due gives 50.00 of change, and leaving the box formats
        // the amount to two decimals.
        c.typeInto(c.cash, QStringLiteral("100"));
        EXPECT_EQ(c.change->text(), QStringLiteral("50.00"));
        c.money->setFocus();
        EXPECT_EQ(c.cash->text(), QStringLiteral("100.00"));
        c.typeInto(c.cash, QStringLiteral("49"));
        // Enter with 49, below the 50.00 due, raises the shortfall prompt and selects the typed
        // amount for re-entry.
        QTest::keyClick(c.cash, Qt::Key_Return);
        EXPECT_EQ(ui->prompts(), QStringList{u8("缴款金额不足,请补足应缴金额！")});
        EXPECT_EQ(c.cash->selectedText(), QStringLiteral("49"));
        ui->clear();
        c.typeInto(c.cash, QStringLiteral("-x."));  // only digits and one point
        EXPECT_EQ(c.cash->text(), QStringLiteral("."));
        c.cash->clear();
        // An empty box becomes 0.00 on Enter without a prompt.
        QTest::keyClick(c.cash, Qt::Key_Return);
        EXPECT_EQ(c.cash->text(), QStringLiteral("0.00"));
        EXPECT_TRUE(ui->prompts().isEmpty());
        c.typeInto(c.cash, QStringLiteral("100"));
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    // The tail of the update call carries margin 0, no bill number, tendered 100 and change 50.
    EXPECT_TRUE(gstrSQL.endsWith(QStringLiteral(",0,'',100,50)"))) << gstrSQL.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT 缴款,找补 FROM 病人结帐记录 WHERE ID=1234")), QStringList{QStringLiteral("100|50")});
}

// Tab and Shift+Tab leave the cash box and the cell editor of both grids,
// whose keys are filtered; Delete still deletes in the cash box.
TEST_F(MedicareReckoning, TabAndShiftTabLeaveTheFilteredBoxes) {
    open([](ReckoningControls& c) {
        // Selects the given cell of row 1 and types a digit, which opens the shared in-cell editor
        // over that cell; the editor is then the widget Tab must leave.
        const auto inCell = [&c](ui::FlexGrid* grid, int col) {
            grid->setFocus();
            grid->setRow(1);
            grid->setCol(col);
            QTest::keyClick(grid, Qt::Key_1);
            return c.editor;
        };
        // Each entry names a box and how to put the focus into it; for the deposit grid the last
        // column, the offset, is edited.
        const std::vector<BoxEntry> boxes = {
            {"现金缴款", [&]() -> QWidget* { QTest::mouseClick(c.cash, Qt::LeftButton); return c.cash; }},
            {"冲预交", [&]() -> QWidget* { return inCell(c.deposit, c.deposit->Cols() - 1); }},
            {"结算金额", [&]() -> QWidget* { return inCell(c.money, 1); }},
        };
        expectTabLeavesEachBox(boxes);
        expectDeleteEdits(c.cash);
    });
}

TEST_F(MedicareReckoning, ErrorDrawsABillNumber) {
    // Settling fee 2 at 50.45 makes the checkout 750.45, so the cash due before rounding is 50.45.
    db->execScript(QStringLiteral("UPDATE 系统参数表 SET 参数值='001' WHERE 参数号=14;"  // third character: mode 1
                                  "UPDATE 住院费用记录 SET 结帐金额=50.45 WHERE ID=2;"));
    const bool ok = open([](ReckoningControls& c) {
        // Cent mode 1 rounds the 50.45 due to 50.50, and the 0.05 difference becomes the margin.
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("50.50"));
        EXPECT_EQ(c.margin->toolTip(), u8("误差金额:0.05"));
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    // The drawn bill number is read back from the number control of item 14, where exactly one row
    // is expected.
    const QStringList no = rows(QStringLiteral("SELECT 最大号码 FROM 号码控制表 WHERE 项目序号=14"));
    ASSERT_EQ(no.size(), 1);
    // The update call ends with the margin and that number, and a fee line flagged 9 records the
    // 0.05 under it.
    EXPECT_TRUE(gstrSQL.endsWith(QStringLiteral(",0.05,'%1')").arg(no[0]))) << gstrSQL.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT NO,实收金额 FROM 住院费用记录 WHERE 附加标志=9")),
              QStringList{no[0] + QStringLiteral("|0.05")});
}

TEST_F(MedicareReckoning, TheRoundingLinePrintsAsTheErrorInTheRecordsReport) {
    db->execScript(QStringLiteral("UPDATE 系统参数表 SET 参数值='001' WHERE 参数号=14;"  // third character: mode 1
                                  "UPDATE 住院费用记录 SET 结帐金额=50.45 WHERE ID=2;"));
    EXPECT_TRUE(open([](ReckoningControls& c) { c.ok->click(); }));
    EXPECT_EQ(rows(QStringLiteral("SELECT IFNULL(收费细目ID,'-'),IFNULL(收费类别,'-'),实收金额 FROM 住院费用记录 "
                                  "WHERE 结帐ID=1234 AND 附加标志=9")),
              QStringList{QStringLiteral("-|-|0.05")});
    // Builds the checkout report for class 697 and checkout 1234 and keeps the last table block of
    // the document.
    const print::PrintDocument doc = comlib::buildReport(*db, u8("KV1_INSIDE_1605"), {u8("险类=697"), u8("ID=1234")});
    const print::PrintTable* table = nullptr;
    for (const auto& b : doc.blocks)
        if (b.kind == print::PrintBlock::Table) table = &b.table;
    ASSERT_NE(table, nullptr);
    QStringList lines;
    // Columns 0, 1 and 6 hold the error label, the item name and the amount.
    for (const auto& row : table->rows) lines << QStringList{row[0], row[1], row[6]}.join(u'|');
    // The rounding line has no item and no class, so it prints as 误差; 合计 750.55 is 700.00 + 50.50
    // + 0.05.
    EXPECT_EQ(lines, (QStringList{u8("|阑尾切除术|700.00"), u8("|普通病房床位费|50.50"), u8("误差||0.05"),
                                  u8("合计||750.55")}));
}

TEST_F(MedicareReckoning, BalanceCheckCancelAndFailure) {
    const QStringList before = settlementLines();
    struct Case {
        const char* cash;
        const char* message;
    };
    // One cent below or above the 50.50 due is refused with a prompt, and the dialog stays open.
    for (const Case& k : {Case{"50.49", "病人支付金额不足,请按所显示的差额补款。"},
                          Case{"50.51", "病人支付金额过多,请按所显示的差额退款。"}}) {
        ui->clear();
        const bool ok = open([&](ReckoningControls& c) {
            c.typeCell(c.money, 1, 1, QString::fromLatin1(k.cash));
            c.ok->click();
            EXPECT_TRUE(c.dialog.isVisible());
            c.dialog.close();
            // Neither close(), Escape nor Alt+F4 shuts the dialog while the balance is off; only
            // the helper's cancel ends it, so the call returns false.
            EXPECT_TRUE(c.dialog.isVisible());
            QTest::keyClick(&c.dialog, Qt::Key_Escape);
            QTest::keyClick(&c.dialog, Qt::Key_F4, Qt::AltModifier);
            EXPECT_TRUE(c.dialog.isVisible());
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(ui->prompts(), QStringList{u8(k.message)}) << k.cash;
    }
    // The trigger makes deleting the centre's rows fail during the save; the call returns false
    // and the settlement lines are as they were before any attempt.
    db->execNative(QStringLiteral("CREATE TRIGGER t_fail BEFORE DELETE ON 医保核对表 BEGIN SELECT RAISE(ABORT, '拒绝'); END;"));
    EXPECT_FALSE(open([](ReckoningControls& c) { c.ok->click(); }));
    EXPECT_EQ(settlementLines(), before);
}

TEST_F(MedicareReckoning, OpeningFailuresShowNoDialog) {
    struct Case {
        const char* what;
        const char* sql;
        const char* prompt;  // "" = none
    };
    const Case cases[] = {
        {"no payment line", "DELETE FROM 病人预交记录 WHERE 结帐ID=1234", ""},
        {"cent mode 7", "UPDATE 系统参数表 SET 参数值='7' WHERE 参数号=14",
         "系统参数14（分币方式）的值[7]无效，只能是0到5，不能校正此次结算！"},
        {"deposits unreadable", "ALTER TABLE 病人预交记录 RENAME COLUMN 收款时间 TO 收款日期", ""},
    };
    for (const Case& k : cases) {
        // Rebuilds the fixture database so that each case starts from the untouched checkout.
        SetUp();
        db->execScript(QString::fromUtf8(k.sql));
        ui->clear();
        EXPECT_FALSE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234)) << k.what;
        // A failure must never show the dialog; only the cent-mode case prompts, and that prompt
        // names the valid range 0 to 5.
        for (const auto& s : ui->shown()) EXPECT_NE(s.kind, ui::ScriptedMessages::Shown::Dialog) << k.what;
        EXPECT_EQ(ui->prompts(), std::string(k.prompt).empty() ? QStringList() : QStringList{u8(k.prompt)}) << k.what;
    }
}

TEST_F(MedicareReckoning, VersionNineTwinAndItsFocus) {
    // Version 9.35.0 of system 100, the fixture's glngSys, makes v10() open the version-9 twin.
    db->execScript(QStringLiteral("UPDATE kvSystems SET 版本号='9.35.0' WHERE 编号=100;"
                                  "UPDATE 系统参数表 SET 参数值='120' WHERE 参数号=14;"));
    // Version 9 reads the whole text: 120 is refused.
    EXPECT_FALSE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234));
    // With mode 0 the twin opens. It is then cancelled, so the call returns false; its object name
    // and the focus on the settlement grid tell it apart from the version-10 dialog.
    db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    QString name;
    EXPECT_FALSE(open([&](ReckoningControls& c) {
        name = c.dialog.objectName();
        EXPECT_TRUE(c.money->hasFocus());
    }));
    EXPECT_EQ(name, QStringLiteral("frmMedicareReckoning9"));
}

TEST_F(MedicareReckoning, DemoCheckoutPaidFromBothFunds) {
    // Replaces the fixture database with one built with createDatabase's last argument true and
    // points gcnOracle at it, so the form reads checkout 6001 from there.
    db = SqliteConnection::open({});
    hostschema::createDatabase(*db, QStringLiteral("10"), true);
    gcnOracle = db;
    db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    open(
        [](ReckoningControls& c) {
            QStringList rows;
            // Collects each settlement row below the header as its method and amount.
            for (int r = 1; r < c.money->Rows(); ++r) rows << c.money->TextMatrix(r, 0) + u' ' + c.money->TextMatrix(r, 1);
            // 2210 of fees less 1450 pooled and 200 from the account; the deposits take their part first.
            EXPECT_TRUE(rows.contains(u8("医保帐户 200"))) << rows.join(u',').toStdString();
            EXPECT_TRUE(rows.contains(u8("统筹金额 1450"))) << rows.join(u',').toStdString();
            EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
            saveScreenshot(&c.dialog, QStringLiteral("frmMedicareReckoning-demo"));
        },
        6001);
}

}  // namespace
}  // namespace kv::test
