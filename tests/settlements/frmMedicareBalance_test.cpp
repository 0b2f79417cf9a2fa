/*
 * Drives the medicare balance correction dialog end to end on the fixture database. Each test
 * registers a handler that runs once the dialog is shown and active, and it works the grid and
 * boxes through BalanceControls. The test then checks what ShowMeFromOut returned, the procedure
 * call left in gstrSQL, the rows written and the prompts raised. Checkout 1001 holds 40.03 of cash
 * and 58 of 统筹金额, so under cent mode 3 the dialog opens with 2.00 due. To reach the other paths,
 * tests change parameters, the version number, tables or the error policy before opening.
 */
#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"
#include "platform/settings/registry.h"
#include "platform/ui/forms.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

class MedicareBalance : public BalanceTest {
protected:
    // Opens checkout 1001 through the dialog's entry; `drive` works the loaded dialog.
    bool open(const std::function<void(BalanceControls&)>& drive, long checkout = 1001) {
        // The handler is registered before ShowMeFromOut so that it runs inside the modal loop. It
        // always returns 0, so the outcome follows the button the drive clicked: OK gives true and
        // Cancel false.
        ui->dialog(QString(), [&](QDialog& d) {
            BalanceControls c(shownActive(d));
            drive(c);
            return 0;
        });
        return frmMedicareBalance::v10().ShowMeFromOut(nullptr, checkout);
    }
    QStringList paymentLines(long checkout = 1001) {
        // What the checkout holds of each method: its lines summed.
        return rows(QStringLiteral("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),2),MAX(结算号码) FROM 病人预交记录 "
                                   "WHERE 结帐ID=%1 GROUP BY 记录性质,结算方式 HAVING ROUND(TOTAL(冲预交),2)<>0 "
                                   "ORDER BY 记录性质,MIN(ID)").arg(checkout));
    }
};

TEST_F(MedicareBalance, WorkedFixtureFromOpeningToConfirmation) {
    struct Step {
        const char* what;
        std::function<void(BalanceControls&)> act;
        const char* cash;
        const char* cheque;
        const char* error;
        const char* margin;
        const char* pay;
    };
    // The charge holds 40.03 of cash; the centre settled 2.00 less: 2.00 is
    // due, the rounding (mode 3) touching the difference only.
    const Step steps[] = {
        {"opened", [](BalanceControls&) {}, "42.03", "", "0", "0.00", "2.00"},
        {"deposit 20", [](BalanceControls& c) { c.typeInto(c.deposit, QStringLiteral("20")); }, "22.03", "", "0",
         "0.00", "0.00"},
        {"deposit emptied", [](BalanceControls& c) { c.typeInto(c.deposit, QString()); }, "42.03", "", "0", "0.00",
         "2.00"},
        {"cheque 12.5", [](BalanceControls& c) { c.typeCell(2, 1, QStringLiteral("12.5")); }, "29.53", "12.50", "0",
         "0.00", "0.00"},
        {"cash 30", [](BalanceControls& c) { c.typeCell(1, 1, QStringLiteral("30")); }, "30.00", "12.50", "0",
         "-0.47", "0.00"},
        {"cheque 12.03", [](BalanceControls& c) { c.typeCell(2, 1, QStringLiteral("12.03")); }, "30.00", "12.03", "0",
         "0.00", "0.00"},
    };
    const bool ok = open([&](BalanceControls& c) {
        // A header row, then cash, cheque and the insured fund row.
        ASSERT_EQ(c.grid->Rows(), 4);
        EXPECT_EQ(c.cell(1, 0), u8("现金"));
        EXPECT_EQ(c.cell(2, 0), u8("支票"));
        EXPECT_EQ(c.cell(3, 0), u8("统筹金额"));
        EXPECT_EQ(c.cell(3, 1), QStringLiteral("58"));
        c.grid->setRow(3);
        c.grid->setCol(2);
        EXPECT_EQ(c.grid->CellBackColor(), 15191994);
        c.grid->setRow(1);
        c.grid->setCol(0);
        EXPECT_TRUE(c.grid->CellFontBold());
        EXPECT_EQ(c.total->text(), QStringLiteral("100.03"));
        EXPECT_EQ(c.total->toolTip(), u8("预结算时,误差金额:0.00"));
        EXPECT_EQ(c.deposit->text(), QStringLiteral("0.00"));
        EXPECT_TRUE(c.deposit->isEnabled());
        EXPECT_TRUE(c.cancel->isVisible());
        // The steps run in order on one dialog, each starting from where the one before left it.
        for (const Step& st : steps) {
            st.act(c);
            EXPECT_EQ(c.cell(1, 1), QString::fromLatin1(st.cash)) << st.what;
            EXPECT_EQ(c.cell(2, 1), QString::fromLatin1(st.cheque)) << st.what;
            EXPECT_EQ(frmMedicareBalance::v10().sheet().mstr收费误差, QString::fromLatin1(st.error)) << st.what;
            EXPECT_EQ(c.margin->text(), QString::fromLatin1(st.margin)) << st.what;
            EXPECT_EQ(c.pay->text(), QString::fromLatin1(st.pay)) << st.what;
        }
        EXPECT_EQ(c.pay->toolTip(), u8("正式结算后,误差金额:0.00"));
        // The cheque number typed here is carried into the cheque part of the call and stored as
        // that line's 结算号码.
        c.typeCell(2, 2, QStringLiteral("0001234"));
        EXPECT_EQ(c.cell(2, 2), QStringLiteral("0001234"));
        saveScreenshot(&c.dialog, QStringLiteral("frmMedicareBalance"));
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    // The call lists each paid method as method|amount|number, joined by ||, then the deposit
    // taken (0 here), then the insured funds.
    EXPECT_EQ(gstrSQL, u8("kv_门诊收费结算_Update(1001,'现金|30| ||支票|12.03|0001234',0,'统筹金额|58',0)"));
    EXPECT_EQ(paymentLines(), (QStringList{u8("3|现金|30|NULL"), u8("3|支票|12.03|0001234"), u8("3|统筹金额|58|NULL")}));
    // After confirmation, no fee line of this checkout carries 附加标志 9 and the check rows are gone.
    EXPECT_EQ(rows(QStringLiteral("SELECT 实收金额 FROM 门诊费用记录 WHERE 结帐ID=1001 AND 附加标志=9")), QStringList());
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM 医保核对表 WHERE 结帐ID=1001")).isEmpty());
}

TEST_F(MedicareBalance, CloseWindowsUnloadsTheKeptDialogs) {
    // After Cancel the instance stays kept until unloadAll destroys it, and the next v10() builds
    // a fresh one that still opens and confirms.
    EXPECT_FALSE(open([](BalanceControls& c) { c.cancel->click(); }));
    QPointer<frmMedicareBalance> first(&frmMedicareBalance::v10());
    EXPECT_TRUE(ui::Forms::unloadAll());
    EXPECT_TRUE(first.isNull());  // unloaded; the next opening makes a new one
    EXPECT_TRUE(open([](BalanceControls& c) { c.ok->click(); }));
}

TEST_F(MedicareBalance, CashTenderedAndChange) {
    const bool ok = open([](BalanceControls& c) {
        // 2.00 of cash is due at this correction.
        struct Case {
            const char* tendered;
            const char* change;
        };
        // The change is the tender less the 2.00 due (50 gives 48.00), but a zero tender shows
        // 0.00 rather than -2.00.
        for (const Case& k : {Case{"50", "48.00"}, Case{"0", "0.00"}}) {
            c.typeInto(c.cash, QString::fromLatin1(k.tendered));
            EXPECT_EQ(c.change->text(), QString::fromLatin1(k.change)) << k.tendered;
        }
        EXPECT_EQ(c.cash->text(), QStringLiteral("0.00"));  // formatted on leaving
        c.cash->setFocus();
        c.cash->selectAll();
        // Enter with a short tender of 1 raises the shortage prompt. The later OK still confirms,
        // so 1 tendered and -1 as change are stored.
        QTest::keyClicks(c.cash, QStringLiteral("1"));
        QTest::keyClick(c.cash, Qt::Key_Return);
        EXPECT_EQ(c.change->text(), QStringLiteral("-1.00"));
        c.ok->click();  // a shortage is refused only by Enter
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ui->prompts(), QStringList{u8("缴款金额不足,请补足应缴金额！")});
    EXPECT_TRUE(gstrSQL.endsWith(QStringLiteral(",0,1,-1)"))) << gstrSQL.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT 缴款,找补 FROM 病人结帐记录 WHERE ID=1001")), QStringList{QStringLiteral("1|-1")});
}

TEST_F(MedicareBalance, DepositBoxThroughTheDialog) {
    struct Case {
        const char* typed;
        const char* message;  // "" = accepted
        const char* text;
    };
    // 42.03 equals the amount due and is accepted. 42.04 exceeds it and is refused, with the typed
    // text left in place. 50.01 exceeds the 50 balance and is cut back to 50. Each refusal keeps
    // the focus in the box.
    const Case cases[] = {
        {"42.03", "", "42.03"},
        {"42.04", "预交款冲款金额不能大于应付金额:42.03 ！", "42.04"},
        {"50.01", "预交款冲款金额不能超过病人的预交余额:50 ！", "50"},
    };
    open([&](BalanceControls& c) {
        for (const Case& k : cases) {
            ui->clear();
            c.typeInto(c.deposit, QString::fromLatin1(k.typed));
            EXPECT_EQ(ui->prompts(), std::string(k.message).empty() ? QStringList() : QStringList{u8(k.message)})
                << k.typed;
            EXPECT_EQ(c.deposit->text(), QString::fromLatin1(k.text)) << k.typed;
            if (!std::string(k.message).empty()) {
                EXPECT_TRUE(c.deposit->hasFocus()) << k.typed;
            }
        }
        // Pasted texts are checked too.
        for (const auto& [text, message] : {std::pair{"-5", "预交款冲款金额不能为负！"}, std::pair{"1a", "无效数值！"}}) {
            ui->clear();
            c.deposit->setFocus();
            c.deposit->setText(QString::fromLatin1(text));
            c.grid->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(ui->prompts(), QStringList{u8(message)}) << text;
        }
        // Keys: digits, one point and Backspace only.
        c.deposit->setFocus();
        c.deposit->setText(QStringLiteral("1.5"));
        // A second point, a letter and a minus are each dropped by the key filter.
        QTest::keyClicks(c.deposit, QStringLiteral(".a-"));
        EXPECT_EQ(c.deposit->text(), QStringLiteral("1.5"));
        c.deposit->setText(QStringLiteral("0.00"));
        c.grid->setFocus();
        c.cancel->click();
    });
}

TEST_F(MedicareBalance, DepositBoxDisabledWithoutBalance) {
    // With no deposit balance, the deposit box opens disabled.
    db->execNative(QStringLiteral("UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=7"));
    open([](BalanceControls& c) {
        EXPECT_FALSE(c.deposit->isEnabled());
        c.cancel->click();
    });
}

TEST_F(MedicareBalance, ConfirmationRefusedWhileTheMarginIsNotZero) {
    struct Case {
        const char* cash;
        const char* message;
    };
    for (const Case& k : {Case{"41.99", "病人支付金额不足,请按所显示的差额补款。"},
                          Case{"42.05", "病人支付金额过多,请按所显示的差额退款。"}}) {
        // Mode 0 keeps the typed cash exactly, so 41.99 is 0.04 short and 42.05 is 0.02 over
        // against 42.03. OK raises the prompt and leaves the dialog open.
        db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
        ui->clear();
        const bool ok = open([&](BalanceControls& c) {
            c.typeCell(1, 1, QString::fromLatin1(k.cash));
            c.ok->click();
            EXPECT_TRUE(c.dialog.isVisible()) << k.cash;
            c.cancel->click();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(ui->prompts(), QStringList{u8(k.message)}) << k.cash;
    }
}

TEST_F(MedicareBalance, CancelCloseBoxAndEscWriteNothing) {
    const QStringList before = paymentLines();
    const bool ok = open([](BalanceControls& c) {
        c.typeCell(2, 1, QStringLiteral("12.5"));
        // The close box and Esc are both refused; only Cancel hides the dialog.
        c.dialog.close();
        EXPECT_TRUE(c.dialog.isVisible());
        QTest::keyClick(&c.dialog, Qt::Key_Escape);
        EXPECT_TRUE(c.dialog.isVisible());
        c.cancel->click();
        EXPECT_FALSE(c.dialog.isVisible());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(paymentLines(), before);
}

// The dialog closes only through its buttons: every other close is refused
// with the in-cell editor left open, untouched, its text not committed.
TEST_F(MedicareBalance, EveryCloseButTheButtonsLeavesAnOpenEditorUntouched) {
    const QStringList before = paymentLines();
    const bool ok = open([](BalanceControls& c) {
        c.grid->setFocus();
        c.grid->setRow(2);
        c.grid->setCol(1);
        // Typing 1 on the grid opens the editor holding it, and the next keys extend it to 12.5.
        QTest::keyClicks(c.grid, QStringLiteral("1"));
        QTest::keyClicks(c.editor, QStringLiteral("2.5"));
        const QString cell = c.cell(2, 1);
        for (const auto& [name, attempt] : closeAttempts([&c] { return &c.dialog; })) {
            if (QByteArray(name) == "Esc") continue;  // Esc in the editor abandons what it holds
            SCOPED_TRACE(name);
            attempt();
            QApplication::processEvents();
            EXPECT_TRUE(c.dialog.isVisible());
            EXPECT_TRUE(c.editor->isVisible());
            // Each attempt must leave the editor's text uncommitted and the cell as it was.
            EXPECT_EQ(c.editor->text(), QStringLiteral("12.5"));
            EXPECT_EQ(c.cell(2, 1), cell);
        }
        c.cancel->click();
        EXPECT_FALSE(c.dialog.isVisible());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(paymentLines(), before);
    // None of the refused closes may raise a prompt.
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
}

// Tab and Shift+Tab leave every box whose keys are filtered, the cell
// editor included; Delete still deletes there.  A short tender's message is a
// real box answered with Enter, after which Tab leaves the cash box too.
TEST_F(MedicareBalance, TabAndShiftTabLeaveTheFilteredBoxes) {
    const bool ok = open([](BalanceControls& c) {
        // Each entry focuses its box and returns the widget that Tab must leave. For the grid
        // cell, that is the editor opened by typing 1.
        const std::vector<BoxEntry> boxes = {
            {"预交冲款", [&]() -> QWidget* { QTest::mouseClick(c.deposit, Qt::LeftButton); return c.deposit; }},
            {"现金缴款", [&]() -> QWidget* { QTest::mouseClick(c.cash, Qt::LeftButton); return c.cash; }},
            {"金额", [&]() -> QWidget* {
                 c.grid->setFocus();
                 c.grid->setRow(2);
                 c.grid->setCol(1);
                 QTest::keyClick(c.grid, Qt::Key_1);
                 return c.editor;
             }},
        };
        expectTabLeavesEachBox(boxes);
        expectDeleteEdits(c.cash);

        // From here on, message boxes are real modal boxes rather than scripted ones, so the
        // shortage prompt has to be answered by a queued Return.
        ui::ServiceGuard realBoxes(nullptr);
        c.cash->selectAll();
        QTest::keyClicks(c.cash, QStringLiteral("0.5"));  // 1.00 is due
        // The answer is queued before Enter, because the prompt blocks until it is dismissed.
        const auto answer = pressOnNextModal(Qt::Key_Return);
        QTest::keyClick(c.cash, Qt::Key_Return);
        EXPECT_TRUE(answer->answered);
        EXPECT_EQ(answer->text, u8("缴款金额不足,请补足应缴金额！"));
        // The box keeps the focus for when the dialog is active again (the
        // offscreen platform leaves the activation to the test).
        EXPECT_EQ(c.dialog.focusWidget(), c.cash);
        shownActive(c.dialog);
        ASSERT_TRUE(c.cash->hasFocus());
        QTest::keyClick(c.cash, Qt::Key_Tab);
        EXPECT_FALSE(c.cash->hasFocus());
        c.cancel->click();
    });
    EXPECT_FALSE(ok);
}

TEST_F(MedicareBalance, FailingProcedureNotRetriedWritesNothing) {
    const QStringList before = paymentLines();
    // The trigger aborts every delete from the check table, so the procedure fails. Without a
    // retrying error policy the failed run leaves no line behind.
    db->execNative(QStringLiteral("CREATE TRIGGER t_fail BEFORE DELETE ON 医保核对表 BEGIN SELECT RAISE(ABORT, '拒绝'); END;"));
    const bool ok = open([](BalanceControls& c) { c.ok->click(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(paymentLines(), before);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 门诊费用记录 WHERE 附加标志=9")), QStringList{QStringLiteral("0")});
}

TEST_F(MedicareBalance, RetriedProcedureRunsAgain) {
    db->execScript(QStringLiteral("CREATE TABLE fail_once (n INTEGER); INSERT INTO fail_once VALUES (1);"));
    db->execNative(QStringLiteral("CREATE TRIGGER t_once BEFORE DELETE ON 医保核对表 WHEN (SELECT n FROM fail_once)=1 "
                                  "BEGIN SELECT RAISE(ABORT, '暂时拒绝'); END;"));
    // The policy clears the flag and returns 1 to retry, so the second run passes the trigger and
    // writes the default split.
    comlib::setErrPolicy([this](const kv::Error&) {
        db->execNative(QStringLiteral("UPDATE fail_once SET n=0"));
        return 1;
    });
    EXPECT_TRUE(open([](BalanceControls& c) { c.ok->click(); }));
    EXPECT_EQ(paymentLines(), (QStringList{u8("3|现金|42.03|NULL"), u8("3|统筹金额|58|NULL")}));
}

TEST_F(MedicareBalance, FullyInsuredChargeLeavesTheCashCellEmpty) {
    // The cash taken at the charge (40) is handed back whole.
    db->execScript(QStringLiteral("UPDATE 门诊费用记录 SET 实收金额=0, 标准单价=0 WHERE ID=2;"
                                  "UPDATE 门诊费用记录 SET 实收金额=58 WHERE ID=1;"
                                  "UPDATE 病人预交记录 SET 冲预交=40 WHERE ID=1;"));
    const bool ok = open([](BalanceControls& c) {
        // The 40 of cash taken at the charge is handed back whole, so the cash row shows nothing
        // and the paid-method part of the call is empty.
        EXPECT_EQ(c.cell(1, 1), QString());
        c.ok->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(gstrSQL, u8("kv_门诊收费结算_Update(1001,'',0,'统筹金额|58',0)"));
}

TEST_F(MedicareBalance, DepositOfferCarriedIntoTheCall) {
    open([](BalanceControls& c) {
        c.typeInto(c.deposit, QStringLiteral("20"));
        c.ok->click();
    });
    EXPECT_EQ(gstrSQL, u8("kv_门诊收费结算_Update(1001,'现金|22.03| ',20,'统筹金额|58',0)"));
    // The 20 of deposit taken lowers the patient's 50 balance to 30.
    EXPECT_EQ(rows(QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=7")), QStringList{QStringLiteral("30")});
}

TEST_F(MedicareBalance, LoadingWithoutDefaultRowAndWithItsMessages) {
    // 现金 not applied to charging: no default row.
    db->execNative(QStringLiteral("DELETE FROM 结算方式应用 WHERE 结算方式='现金' OR 结算方式='统筹金额'"));
    // A check row for 支票, which has no method set for it, raises the second message.
    db->execNative(QStringLiteral("INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1001, '支票', 1)"));
    open([](BalanceControls& c) {
        ASSERT_EQ(c.grid->Rows(), 3);
        EXPECT_EQ(c.cell(1, 0), u8("支票"));
        EXPECT_EQ(c.grid->Row(), 1);
        EXPECT_EQ(c.grid->Col(), 1);
        c.grid->setRow(1);
        c.grid->setCol(0);
        EXPECT_FALSE(c.grid->CellFontBold());
        // With no cash row the whole 42.03 shows as margin and OK is hidden, leaving only Cancel.
        EXPECT_EQ(c.margin->text(), QStringLiteral("42.03"));
        EXPECT_FALSE(c.ok->isVisible());
        EXPECT_TRUE(c.cancel->isVisible());
        c.cancel->click();
    });
    EXPECT_EQ(ui->prompts(), (QStringList{u8("注意:结算方式[统筹金额]未设置应用于[收费]场合,请到[结算方式管理]中设置!"),
                                          u8("医保结算方式[支票]未设置,请先到[结算方式管理]中设置!")}));
}

TEST_F(MedicareBalance, OpeningGivenUpShowsNoDialog) {
    // Dropping the check table makes loading fail, so no dialog is shown and false comes back.
    db->execNative(QStringLiteral("DROP TABLE 医保核对表"));
    EXPECT_FALSE(frmMedicareBalance::v10().ShowMeFromOut(nullptr, 1001));
    for (const auto& s : ui->shown()) EXPECT_NE(s.kind, ui::ScriptedMessages::Shown::Dialog);
}

TEST_F(MedicareBalance, CentModeOutsideZeroToFiveRefusesTheOpening) {
    struct Case {
        const char* parameter;
        int version;
        const char* shown;  // "" = opens
    };
    // Version 10 reads the second character of a longer parameter, so "120" gives 2 and opens.
    // Version 9 reads the whole text and refuses "120", "300" and "-1". "7" is refused outright.
    const Case cases[] = {{"7", 10, "7"}, {"120", 10, ""}, {"120", 9, "120"}, {"300", 9, "300"}, {"-1", 9, "-1"}};
    for (const Case& k : cases) {
        ui->clear();
        db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值=? WHERE 参数号=14"), {Variant(k.parameter)});
        db->execNative(QStringLiteral("UPDATE kvSystems SET 版本号=? WHERE 编号=100"),
                       {Variant(k.version == 10 ? "10.20.0" : "9.35.0")});
        const bool opens = std::string(k.shown).empty();
        if (opens) ui->dialog(QString(), [](QDialog& d) {
                BalanceControls(shownActive(d)).cancel->click();
                return 0;
            });
        // False both ways: a refused opening shows no dialog, and an accepted one is cancelled by
        // the handler.
        EXPECT_FALSE(frmMedicareBalance::v10().ShowMeFromOut(nullptr, 1001)) << k.parameter;
        if (!opens) {
            EXPECT_EQ(ui->prompts(), QStringList{u8("系统参数14（分币方式）的值[%1]无效，只能是0到5，不能校正此次结算！")
                                                     .arg(QString::fromLatin1(k.shown))})
                << k.parameter;
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty()) << k.parameter;
        }
    }
}

TEST_F(MedicareBalance, VersionNineHostGetsTheTwinWithTheRegistryDefault) {
    db->execNative(QStringLiteral("UPDATE kvSystems SET 版本号='9.35.0' WHERE 编号=100"));
    db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='3' WHERE 参数号=14"));
    // The database user matches the user part of the registry path under which the default method
    // is saved below.
    gstrDbUser = QStringLiteral("ZLHIS");
    registry::SaveSetting(QStringLiteral("KAVLOR"), QStringLiteral("私有模块\\ZLHIS\\kv9OutExse"),
                          QStringLiteral("缺省结算方式"), u8("支票"));
    QString name;
    const bool ok = open([&](BalanceControls& c) {
        name = c.dialog.objectName();
        EXPECT_EQ(c.cell(2, 1), QStringLiteral("2.00"));  // 支票 absorbs the difference
        EXPECT_EQ(c.cell(1, 1), QStringLiteral("40.03"));
        EXPECT_TRUE(c.grid->hasFocus());
        saveScreenshot(&c.dialog, QStringLiteral("frmMedicareBalance9"));
        c.ok->click();
    });
    // The version 9 twin is a separate dialog, told apart by its object name.
    EXPECT_EQ(name, QStringLiteral("frmMedicareBalance9"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(gstrSQL, u8("kv_门诊收费结算_Update(1001,'现金|40.03| ||支票|2| ',0,'统筹金额|58',0)"));
}

TEST_F(MedicareBalance, VersionTenFocusesTheCashBoxAndShowsZeroAtEveryOpening) {
    for (int i = 0; i < 2; ++i) {
        open([](BalanceControls& c) {
            EXPECT_TRUE(c.cash->hasFocus());
            // Text typed at one opening is not carried into the next.
            EXPECT_EQ(c.cash->text(), QStringLiteral("0.00"));
            c.cash->setText(QStringLiteral("50"));
            c.cancel->click();
        });
    }
}

TEST_F(MedicareBalance, DemoSettlementPaidFromBothFundsKeepsTheAccountLine) {
    // A fresh database built with the demo data replaces the fixture's and becomes the global
    // connection the dialog reads.
    db = SqliteConnection::open({});
    hostschema::createDatabase(*db, QStringLiteral("10"), true);
    gcnOracle = db;
    db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    const bool ok = open(
        [](BalanceControls& c) {
            // 78.50 charged; the centre settled 43 from the pool and 10 from the account.
            ASSERT_EQ(c.grid->Rows(), 5);
            // Under mode 0 the cents are kept: 78.50 less the 53 settled by the centre leaves
            // 25.50 in cash.
            EXPECT_EQ(c.cell(1, 1), QStringLiteral("25.50"));
            EXPECT_EQ(c.cell(3, 0), u8("医保帐户"));
            EXPECT_EQ(c.cell(4, 0), u8("统筹金额"));
            EXPECT_EQ(c.pay->text(), QStringLiteral("2.00"));  // 23.50 of it taken at the charge
            c.ok->click();
        },
        5001);
    EXPECT_TRUE(ok);
    EXPECT_EQ(paymentLines(5001), (QStringList{u8("3|现金|25.5|NULL"), u8("3|医保帐户|10|NULL"),
                                               u8("3|统筹金额|43|NULL")}));
}

}  // namespace
}  // namespace kv::test
