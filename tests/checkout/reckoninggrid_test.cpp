// Opening, deposits, totals and editing of the inpatient correction dialog.
#include "checkout/frmMedicareReckoning.h"

#include "platform/ui/limitedtext.h"
#include "reckoning_fixture.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

// Adds three helpers to ReckoningTest: one seeds a second deposit, one opens the dialog with a
// scripted driver, and one reads the dialog's sheet once ShowMeFromOut has returned.
class ReckoningGrid : public ReckoningTest {
protected:
    // The "two deposits" fixture: checkout 1000.47, 统筹金额 600, deposits
    // 300 (bill 0001) and 200 (bill 0002) of which the checkout holds 300
    // and 100.47, cash 0.50 held, cent mode 1.
    void twoDeposits() {
        // The new deposit row 80 carries 结帐ID 1234, the checkout that open() uses by default, so
        // the dialog lists it as held by this checkout.
        db->execScript(QStringLiteral(
            "UPDATE 住院费用记录 SET 结帐金额=949.97 WHERE ID=1;"
            "UPDATE 病人预交记录 SET 金额=300, 冲预交=300 WHERE ID=77;"
            "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) "
            "  VALUES (80, '0002', 9, 1, 1, 1, '支票', 200, 100.47, 1234, '2026-03-02 08:00:00');"
            "UPDATE 系统参数表 SET 参数值='001' WHERE 参数号=14;"));
    }
    // The handler is registered before ShowMeFromOut is called, because the dialog is driven while
    // that call runs. Without it the test would have no way to reach the dialog.
    void open(const std::function<void(ReckoningControls&)>& drive, long checkout = 1234) {
        ui->dialog(QString(), [&](QDialog& d) {
            ReckoningControls c(shownActive(d));
            drive(c);
            // drive may already have closed the dialog, for example through 确定. Only a dialog that
            // is still shown is closed through 取消, so that ShowMeFromOut can return.
            if (c.dialog.isVisible() && c.cancel->isVisible()) c.cancel->click();
            return 0;
        });
        frmMedicareReckoning::v10().ShowMeFromOut(nullptr, checkout);
    }
    // Reads the sheet of the dialog returned by v10(), so after open() it holds the values the
    // last opening read.
    const correction::ReckoningSheet& sheet() { return frmMedicareReckoning::v10().sheet(); }
};

TEST_F(ReckoningGrid, OpeningReadsTheCheckout) {
    struct Case {
        const char* what;
        const char* sql;
        const char* insurance;  // mstr保险结算
        const char* unit;       // mstr保险信息
        const char* amount;     // mcur结帐金额
        int insure;
    };
    const Case cases[] = {
        {"as set up", "", "统筹金额|600", "某机械厂,农业银行,6228000300", "750.5", 697},
        {"a cash check row is left out", "INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1234, '现金', 20)",
         "统筹金额|600", "某机械厂,农业银行,6228000300", "750.5", 697},
        // In the order the database returns them.
        {"two check rows", "INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1234, '医保帐户', 12.5)",
         "医保帐户|12.5||统筹金额|600", "某机械厂,农业银行,6228000300", "750.5", 697},
        {"unit data partly empty", "UPDATE 病人预交记录 SET 缴款单位=NULL, 单位帐号=NULL WHERE ID=78", "统筹金额|600",
         " ,农业银行, ", "750.5", 697},
        {"no insurance line", "UPDATE 病人预交记录 SET 结算方式='支票' WHERE ID=78", "统筹金额|600", "", "750.5", 697},
        {"rounding lines only", "UPDATE 住院费用记录 SET 附加标志=9", "统筹金额|600", "某机械厂,农业银行,6228000300", "0",
         697},
        {"no stay", "DELETE FROM 病案主页", "统筹金额|600", "某机械厂,农业银行,6228000300", "750.5", 0},
    };
    for (const Case& k : cases) {
        // Resets the database for each case, so that a case never sees the statement of the case
        // before it.
        SetUp();
        // An empty sql string means the fixture is used as set up.
        if (*k.sql) db->execScript(QString::fromUtf8(k.sql));
        open([](ReckoningControls&) {});
        EXPECT_EQ(sheet().mstr保险结算, u8(k.insurance)) << k.what;
        EXPECT_EQ(sheet().mstr保险信息, u8(k.unit)) << k.what;
        EXPECT_EQ(sheet().mcur结帐金额.toShortString(), QString::fromLatin1(k.amount)) << k.what;
        EXPECT_EQ(sheet().mintInsure, k.insure) << k.what;
    }
}

// Worked from the rows. 0002 lists its 300 less the 100 that checkout 999 holds, which is 200.
// 0005 lists 90 less 30, which is 60. 0001 lists its full 500. 0003's 50 and −50 cancel, so it is
// not listed, and neither is 0004. Column 0 carries the record ID only for 0001, the one deposit
// not tied to any checkout.
TEST_F(ReckoningGrid, DepositsUsableInTheCheckout) {
    db->execScript(QStringLiteral(
        "DELETE FROM 病人预交记录 WHERE ID=77;"
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) VALUES "
        "  (81, '0001', 9, 1, 1, 1, '现金', 500, NULL, NULL, '2026-03-01 08:00:00'),"
        "  (82, '0002', 9, 1, 1, 1, '支票', 300, 100, 999, '2026-03-02 08:00:00'),"
        "  (83, '0003', 9, 1, 1, 1, '现金', 50, NULL, NULL, '2026-03-03 08:00:00'),"
        "  (84, '0003', 9, 1, 1, 2, '现金', -50, NULL, NULL, '2026-03-04 08:00:00'),"
        "  (85, '0004', 9, 1, 1, 1, '转帐', 70, NULL, NULL, '2026-03-05 08:00:00'),"
        "  (86, '0005', 9, 1, 1, 1, '转帐', 90, 30, 998, '2026-03-06 08:00:00');"));
    open([](ReckoningControls& c) {
        QStringList rows;
        // Row 0 is the header, so the loop starts at 1.
        for (int r = 1; r < c.deposit->Rows(); ++r)
            rows << c.deposit->TextMatrix(r, 0) + u'|' + c.deposit->TextMatrix(r, 1) + u'|' + c.deposit->TextMatrix(r, 4) +
                        u'|' + QString::number(c.deposit->RowData(r));
        EXPECT_EQ(rows, (QStringList{"0|0002|200.00|1", "0|0005|60.00|1", "81|0001|500.00|1"}));
    });
}

TEST_F(ReckoningGrid, TwoDepositsTotalsAndLabels) {
    twoDeposits();
    open([](ReckoningControls& c) {
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QStringLiteral("300.00"));
        EXPECT_EQ(c.deposit->TextMatrix(2, 5), QStringLiteral("100.47"));
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("0.00"));
        // 500.00 is the two deposits 300 + 200, and 冲预交 400.47 is their offsets 300 + 100.47.
        EXPECT_EQ(c.label("lbl预交余额"), u8("预交余额:500.00"));
        EXPECT_EQ(c.label("lbl冲预交"), u8("冲预交:400.47"));
        EXPECT_EQ(c.label("lbl医保支付"), u8("医保支付:600.00"));
        EXPECT_EQ(c.label("lbl应缴"), u8("应缴:0.00"));
        auto* l1 = c.dialog.findChild<QLabel*>(QStringLiteral("lbl预交余额"));
        auto* l2 = c.dialog.findChild<QLabel*>(QStringLiteral("lbl冲预交"));
        EXPECT_EQ(l1->toolTip(), u8("本次未冲预交之前的预交余额"));
        EXPECT_EQ(l1->x(), c.deposit->x());
        // The 冲预交 label starts 40 pixels past the last pixel of the 预交余额 label; right() + 1 is the
        // first column after that label.
        EXPECT_EQ(l2->x(), l1->geometry().right() + 1 + 40);
        EXPECT_EQ(c.margin->toolTip(), u8("误差金额:0.00"));
        saveScreenshot(&c.dialog, QStringLiteral("frmMedicareReckoning"));
        // The offset of row 2 set to 50 while the settlement grid stands on the default row.
        c.money->setRow(1);
        // Lowering row 2 from 100.47 to 50 frees 50.47. The default cash row takes it as 50.50
        // under the fixture's cent mode, and the 0.03 between the two shows as 误差金额 in the
        // margin's tooltip.
        c.typeCell(c.deposit, 2, 5, QStringLiteral("50"));
        EXPECT_EQ(c.deposit->TextMatrix(2, 5), QStringLiteral("50.00"));
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("50.50"));
        EXPECT_EQ(c.margin->toolTip(), u8("误差金额:0.03"));
        EXPECT_EQ(c.label("lbl冲预交"), u8("冲预交:350.00"));
        EXPECT_TRUE(c.money->hasFocus());  // the last deposit row passes to the settlement grid
    });
}

TEST_F(ReckoningGrid, EditingCells) {
    twoDeposits();
    open([this](ReckoningControls& c) {
        // An offset above the balance takes the balance; a letter beeps.
        c.typeCell(c.deposit, 1, 5, QStringLiteral("500"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QStringLiteral("300.00"));
        EXPECT_EQ(c.deposit->Row(), 2);
        // Resets the beep count, so the counts below start from this point.
        ui->clear();
        c.deposit->setFocus();
        c.deposit->setRow(1);
        c.deposit->setCol(5);
        QTest::keyClicks(c.deposit, QStringLiteral("a"));
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 1);
        // Double-clicking 余额 does nothing; the offset cell opens with its text selected.
        c.deposit->setCol(4);
        emit c.deposit->DblClick();
        EXPECT_FALSE(c.editor->isVisible());
        c.deposit->setCol(5);
        emit c.deposit->DblClick();
        ASSERT_TRUE(c.editor->isVisible());
        EXPECT_EQ(c.editor->selectedText(), QStringLiteral("300.00"));
        QTest::keyClick(c.editor, Qt::Key_Escape);  // refused with a beep in an amount cell
        EXPECT_TRUE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 2);
        c.editor->setText(QStringLiteral("x1"));
        QTest::keyClick(c.editor, Qt::Key_Return);  // not a number: beep, editor stays, no message
        EXPECT_TRUE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 3);
        EXPECT_TRUE(ui->prompts().isEmpty());
        c.editor->setText(QStringLiteral("300"));
        // Puts the offset back to 300, so the settlement checks below start from the two-deposit
        // totals.
        QTest::keyClick(c.editor, Qt::Key_Return);

        // Settlement numbers on the 支票 row (kind 2): Enter goes from its amount to its number.
        c.money->setFocus();
        c.money->setRow(2);
        c.money->setCol(1);
        // On the 支票 row, Enter on the amount column moves the cursor to the number column instead
        // of leaving the row.
        QTest::keyClick(c.money, Qt::Key_Return);
        EXPECT_EQ(c.money->Col(), 2);
        QTest::keyClicks(c.money, QStringLiteral("a"));
        // A letter typed on the number cell opens the editor with that letter upper-cased, and the
        // editor's typing limit becomes 30.
        EXPECT_EQ(c.editor->text(), QStringLiteral("A"));
        EXPECT_EQ(ui::typingLimit(c.editor), 30);
        QTest::keyClicks(c.editor, QStringLiteral("b"));
        QTest::keyClick(c.editor, Qt::Key_Return);
        EXPECT_EQ(c.money->TextMatrix(2, 2), QStringLiteral("AB"));
        EXPECT_TRUE(c.money->hasFocus());
        // The shared editor keeps 30 when the deposit grid opens it next.
        c.deposit->setFocus();
        c.deposit->setRow(1);
        emit c.deposit->DblClick();
        EXPECT_EQ(ui::typingLimit(c.editor), 30);
        QTest::keyClick(c.editor, Qt::Key_Return);
        c.money->setFocus();
        c.money->setRow(2);
        c.money->setCol(2);
        emit c.money->DblClick();
        c.editor->setText(QStringLiteral("A,B"));
        // Clears the count just before Enter, so that beeps() == 0 shows this Enter refused "A,B"
        // without a beep.
        ui->clear();
        QTest::keyClick(c.editor, Qt::Key_Return);  // silently kept
        EXPECT_TRUE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 0);
        c.editor->setText(QStringLiteral("  "));
        QTest::keyClick(c.editor, Qt::Key_Return);
        // A number of blanks only is committed as an empty cell.
        EXPECT_EQ(c.money->TextMatrix(2, 2), QString());

        // 12.5 over 12.50 writes nothing and moves on.
        c.typeCell(c.money, 2, 1, QStringLiteral("12.5"));
        // The cash row goes from 0.00 to −12.50, so the total stays the same after 支票 takes 12.50.
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("-12.50"));
        c.typeCell(c.money, 2, 1, QStringLiteral("12.5"));
        // The second 12.5 equals the cell's 12.50: nothing changes, but the cursor still moves on
        // to the number column.
        EXPECT_EQ(c.money->Col(), 2);
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("-12.50"));
        // A letter on an amount cell beeps.
        ui->clear();
        c.money->setFocus();
        c.money->setRow(2);
        c.money->setCol(1);
        QTest::keyClicks(c.money, QStringLiteral("x"));
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 1);
        // Leaving the editor with a valid changed amount commits it.
        QTest::keyClicks(c.money, QStringLiteral("2"));
        c.deposit->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.money->TextMatrix(2, 1), QStringLiteral("2.00"));
        // 支票 drops from 12.50 to 2.00 and frees 10.50, so the cash row moves from −12.50 to −2.00.
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("-2.00"));
    });
}

TEST_F(ReckoningGrid, EnterOnTheLastSettlementRow) {
    struct Case {
        const char* what;
        const char* cash;  // the cash row's amount
        bool okHidden;
        const char* focus;
    };
    // Enter on the last settlement row's amount moves focus to 缴款 when cash is due and to 确定 when
    // it is not. In the third case, where a 支票 row of 1 is added to 医保核对表, focus stays on the
    // grid.
    const Case cases[] = {{"cash due", "12.50", false, "txt缴款"},
                          {"no cash due", "0", false, "cmdOK"},
                          {"no cash due, OK hidden", "0", true, "mshMoney"}};
    for (const Case& k : cases) {
        SetUp();
        // The amount is bound as a parameter and parsed from the case's text, so "12.50" and "0"
        // reach fee row 2 as numbers.
        db->execNative(QStringLiteral("UPDATE 住院费用记录 SET 结帐金额=? WHERE ID=2"),
                       {Variant(QString::fromLatin1(k.cash).toDouble())});
        if (k.okHidden) db->execNative(QStringLiteral("INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1234, '支票', 1)"));
        open([&](ReckoningControls& c) {
            c.money->setFocus();
            c.money->setRow(c.money->Rows() - 1);
            c.money->setCol(1);
            QTest::keyClick(c.money, Qt::Key_Return);
            QWidget* f = c.dialog.focusWidget();
            // focusWidget can be null; an empty name then fails the check instead of crashing.
            EXPECT_EQ(f ? f->objectName() : QString(), u8(k.focus)) << k.what;
            if (k.okHidden) c.cancel->click();
        });
    }
}

TEST_F(ReckoningGrid, NoSettlementMethodOpensWithWhatWasFilled) {
    db->execScript(QStringLiteral("DELETE FROM 结算方式应用; DELETE FROM 医保核对表;"));
    // Without this flag the test would pass with no checks at all if the dialog never opened.
    bool shown = false;
    open([&](ReckoningControls& c) {
        shown = true;
        // No method is offered: only the cash the checkout holds has its row.
        ASSERT_EQ(c.money->Rows(), 2);
        EXPECT_EQ(c.money->TextMatrix(1, 0), u8("现金"));
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("0.50"));
        EXPECT_EQ(c.deposit->TextMatrix(1, 0), QStringLiteral("77"));
    });
    EXPECT_TRUE(shown);
}

TEST_F(ReckoningGrid, PatientWithoutDeposits) {
    db->execNative(QStringLiteral("DELETE FROM 病人预交记录 WHERE ID=77"));
    open([](ReckoningControls& c) {
        // With no deposits the grid still keeps one empty row, which the edit below uses.
        ASSERT_EQ(c.deposit->Rows(), 2);
        EXPECT_EQ(c.deposit->TextMatrix(1, 0), QString());
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("150.50"));
        // The empty row still takes the editor; any offset is lowered to its balance 0.
        c.typeCell(c.deposit, 1, 5, QStringLiteral("5"));
        // The cell shows empty rather than 0.00, and the cash row keeps 150.50.
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QString());
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("150.50"));
    });
}

}  // namespace
}  // namespace kv::test
