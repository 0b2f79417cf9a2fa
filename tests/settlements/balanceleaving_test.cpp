// The outpatient correction dialog driven as a cashier drives it: values
// typed and then left by a click, an access key or a refusal's real message
// box, and what 确 定 then writes.
#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

// Types into a box after a click into it, without leaving it.
void typeIn(QLineEdit* box, const QString& text) {
    // The click gives the box focus and selecting everything makes the typed text replace what the
    // box held; no key leaves the box, so the value is still uncommitted when the case moves on.
    click(box);
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Types into a cell reached by a click: the first key opens the editor.
void typeInCell(BalanceControls& c, int r, int col, const QString& text) {
    // The first key goes to the grid because a key typed on an editable cell opens the in-cell
    // editor holding it; the rest go to that editor, which stays open without Enter.
    clickCell(c.grid, r, col);
    QTest::keyClicks(c.grid, text.left(1));
    QTest::keyClicks(c.editor, text.mid(1));
}

// Works on checkout 1001 with real message boxes. `written` sums the live lines per 记录性质 and 结算方式
// and drops zero sums, so a case compares one total per method however the dialog splits its
// lines.
class BalanceLeaving : public BalanceTest {
protected:
    bool open(const std::function<void(BalanceControls&)>& drive) { return openWithRealBoxes(drive); }
    QStringList written() {
        // What the charge holds of each method: its lines summed.
        return rows(QStringLiteral("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),2) FROM 病人预交记录 WHERE 结帐ID=1001 "
                                   "AND 记录状态=1 GROUP BY 记录性质,结算方式 HAVING ROUND(TOTAL(冲预交),2)<>0 "
                                   "ORDER BY 记录性质,结算方式"));
    }
};

// Each case starts from a fresh SetUp; `prompts` collects the messages shown, and an empty `lines`
// means the dialog must not save and the table must still equal `before`.
TEST_F(BalanceLeaving, WhatIsOnScreenIsWhatIsSaved) {
    // 42.03 is the cash payable at opening, so any deposit offset above it is refused with this
    // text.
    const QString overPayable = u8("预交款冲款金额不能大于应付金额:42.03 ！");
    struct Case {
        const char* what;
        std::function<void(BalanceControls&)> drive;
        QStringList prompts;
        QStringList lines;  // empty: nothing saved
    };
    const QStringList unchanged;
    const Case cases[] = {
        {"deposit typed, 确定 clicked",
         [](BalanceControls& c) {
             // A deposit of 20 leaves cash 42.03 - 20 = 22.03, and the offset is written as its
             // own 记录性质 11 line of 20.
             typeIn(c.deposit, QStringLiteral("20"));
             click(c.ok);
         },
         {},
         {u8("3|现金|22.03"), u8("3|统筹金额|58"), u8("11|现金|20")}},
        {"deposit typed, Alt+O",
         [](BalanceControls& c) {
             typeIn(c.deposit, QStringLiteral("20"));
             pressAccessKey(c.deposit, Qt::Key_O);
         },
         {},
         {u8("3|现金|22.03"), u8("3|统筹金额|58"), u8("11|现金|20")}},
        {"deposit refused by the click on 确定, clicked again",
         [](BalanceControls& c) {
             // 45 exceeds 42.03: every click on 确定 refuses it again, so two clicks give two
             // prompts, and each time the focus goes back to the box with 45 selected for
             // retyping.
             typeIn(c.deposit, QStringLiteral("45"));
             click(c.ok);
             EXPECT_TRUE(c.deposit->hasFocus());
             EXPECT_EQ(c.deposit->selectedText(), QStringLiteral("45"));
             click(c.ok);
             EXPECT_TRUE(c.dialog.isVisible());
             EXPECT_EQ(c.deposit->text(), QStringLiteral("45"));
         },
         {overPayable, overPayable},
         {}},
        {"deposit refused, a new value typed over the selection, Enter, 确定",
         [](BalanceControls& c) {
             // Enter refuses once; because 45 is left selected, typing 9 replaces it, and the cash
             // becomes 42.03 - 9 = 33.03.
             typeIn(c.deposit, QStringLiteral("45"));
             press(c.deposit, Qt::Key_Return);
             EXPECT_TRUE(c.deposit->hasFocus());
             QTest::keyClicks(c.deposit, QStringLiteral("9"));  // replaces the selected 45
             EXPECT_EQ(c.deposit->text(), QStringLiteral("9"));
             press(c.deposit, Qt::Key_Return);
             click(c.ok);
         },
         {overPayable},
         {u8("3|现金|33.03"), u8("3|统筹金额|58"), u8("11|现金|9")}},
        {"deposit typed, another window activated and left again, 确定 clicked",
         [](BalanceControls& c) {
             // Activating another window counts as leaving the box, so the 20 is already taken
             // while away; coming back puts the focus on the grid and no further question is
             // asked.
             typeIn(c.deposit, QStringLiteral("20"));
             QWidget other;
             other.show();
             QApplication::setActiveWindow(&other);
             QApplication::processEvents();
             EXPECT_EQ(c.cell(1, 1), QStringLiteral("22.03"));  // left: taken
             QApplication::setActiveWindow(&c.dialog);
             QApplication::processEvents();
             EXPECT_TRUE(c.grid->hasFocus());  // a return from another window: 缴款 is not asked, money is paid out
             click(c.ok);
         },
         {},
         {u8("3|现金|22.03"), u8("3|统筹金额|58"), u8("11|现金|20")}},
        {"cheque typed in its cell, 确定 clicked",
         [](BalanceControls& c) {
             // A cheque of 12.5 in row 2 leaves cash 42.03 - 12.5 = 29.53.
             typeInCell(c, 2, 1, QStringLiteral("12.5"));
             click(c.ok);
         },
         {},
         {u8("3|支票|12.5"), u8("3|现金|29.53"), u8("3|统筹金额|58")}},
        {"cheque typed, the deposit box clicked, 确定 by Alt+O",
         [](BalanceControls& c) {
             // Clicking the deposit box commits the open cell editor before Alt+O, as the
             // recomputed cash shows.
             typeInCell(c, 2, 1, QStringLiteral("12.5"));
             click(c.deposit);
             EXPECT_EQ(c.cell(1, 1), QStringLiteral("29.53"));
             pressAccessKey(c.deposit, Qt::Key_O);
         },
         {},
         {u8("3|支票|12.5"), u8("3|现金|29.53"), u8("3|统筹金额|58")}},
        {"a bad amount in a cell, 确定 clicked",
         [](BalanceControls& c) {
             // 确定 refuses the malformed "1-", keeps the editor open and focused with its text
             // selected, and nothing is saved.
             typeInCell(c, 2, 1, QStringLiteral("1-"));
             click(c.ok);
             EXPECT_TRUE(c.editor->isVisible());
             EXPECT_TRUE(c.editor->hasFocus());
             EXPECT_EQ(c.editor->selectedText(), QStringLiteral("1-"));
         },
         {u8("请输入正确的数值。")},
         {}},
        {"cash typed in its cell, 取消 clicked",
         [](BalanceControls& c) {
             // 取消 discards the typed cash, so the table must stay as it was.
             typeInCell(c, 1, 1, QStringLiteral("30"));
             click(c.cancel);
         },
         {},
         {}},
    };
    // Taken once: SetUp is rerun for each case, so every case starts from the same rows and
    // compares against this.
    const QStringList before = written();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        const bool saved = open(k.drive);
        EXPECT_EQ(prompts, k.prompts);
        EXPECT_EQ(saved, !k.lines.isEmpty());
        EXPECT_EQ(written(), k.lines.isEmpty() ? before : k.lines);
    }
}

TEST_F(BalanceLeaving, ARefusalAtTheBalanceCapIsEnteredAgain) {
    // Patient 7's deposit balance of 10 becomes the cap for the offset.
    db->execNative(QStringLiteral("UPDATE 病人余额 SET 预交余额=10 WHERE 病人ID=7"));
    const bool saved = open([](BalanceControls& c) {
        // 15 is over the cap of 10: the box is refilled with 10 and selected, but the cash stays
        // 42.03 until a second Enter takes it, which shows 10.00 and leaves 42.03 - 10 = 32.03.
        typeIn(c.deposit, QStringLiteral("15"));
        press(c.deposit, Qt::Key_Return);
        EXPECT_EQ(c.deposit->text(), QStringLiteral("10"));
        EXPECT_TRUE(c.deposit->hasFocus());
        EXPECT_EQ(c.deposit->selectedText(), QStringLiteral("10"));
        EXPECT_EQ(c.cell(1, 1), QStringLiteral("42.03"));  // the refused value is not in force
        click(c.deposit);
        press(c.deposit, Qt::Key_Return);
        EXPECT_EQ(c.deposit->text(), QStringLiteral("10.00"));
        EXPECT_EQ(c.cell(1, 1), QStringLiteral("32.03"));
        click(c.ok);
    });
    EXPECT_EQ(prompts, QStringList{u8("预交款冲款金额不能超过病人的预交余额:10 ！")});
    EXPECT_TRUE(saved);
    EXPECT_EQ(written(), (QStringList{u8("3|现金|32.03"), u8("3|统筹金额|58"), u8("11|现金|10")}));
}

TEST_F(BalanceLeaving, VersionNineKeepsNoStaleEditorAfterABox) {
    // The same refusal with a real box, under the system version 9.35.0 of entry 100.
    db->execScript(QStringLiteral("UPDATE kvSystems SET 版本号='9.35.0' WHERE 编号=100;"));
    const bool saved = open([](BalanceControls& c) {
        EXPECT_TRUE(c.grid->hasFocus());
        typeInCell(c, 2, 1, QStringLiteral("1-"));
        // After the box the editor keeps the focus with "1-" selected, so the 2 replaces it and
        // Enter commits 2.00.
        press(c.editor, Qt::Key_Return);  // refused with a real box
        EXPECT_TRUE(c.editor->hasFocus());
        EXPECT_EQ(c.editor->selectedText(), QStringLiteral("1-"));
        QTest::keyClicks(c.editor, QStringLiteral("2"));
        press(c.editor, Qt::Key_Return);
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.cell(2, 1), QStringLiteral("2.00"));
        // Clicking the name column commits the typed number A1 before 确定, so one 支票 line holds
        // both the amount 2 and the number A1.
        typeInCell(c, 2, 2, QStringLiteral("A1"));  // the next cell opens: nothing is locked
        clickCell(c.grid, 1, 0);
        click(c.ok);
    });
    EXPECT_EQ(prompts, QStringList{u8("请输入正确的数值。")});
    EXPECT_TRUE(saved);
    EXPECT_EQ(rows(QStringLiteral("SELECT 结算方式,冲预交,结算号码 FROM 病人预交记录 WHERE 结帐ID=1001 AND 结算方式='支票'")),
              QStringList{u8("支票|2|A1")});
}

}  // namespace
}  // namespace kv::test
