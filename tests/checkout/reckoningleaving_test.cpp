// The inpatient correction dialog driven as a cashier drives it: amounts
// typed into the grids and left by a click, an access key or a real
// message box, and what 确 定 then writes.
#include "checkout/frmMedicareReckoning.h"

#include "reckoning_fixture.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

// Types into a cell reached by a click: the first key opens the editor.
void typeInCell(ReckoningControls& c, ui::FlexGrid* grid, int r, int col, const QString& text) {
    // The click selects the cell, and the first character typed on the grid opens the editor
    // already holding it. With empty text only the click happens.
    clickCell(grid, r, col);
    QTest::keyClicks(grid, text.left(1));
    // The rest goes to the editor, since the editor has the focus once the first key has opened
    // it.
    QTest::keyClicks(c.editor, text.mid(1));
}

class ReckoningLeaving : public ReckoningTest {
protected:
    // The bool reported here is what the cases compare with "saved". The boxes the dialog raises
    // are recorded in prompts.
    bool open(const std::function<void(ReckoningControls&)>& drive) { return openWithRealBoxes(drive); }
    // What the checkout holds of each method: its settlement lines summed
    // and the deposit offsets tied to it.
    QStringList written() {
        // Only methods whose summed offset is non-zero are kept. 金额 shows '-' when every line of
        // the group has it NULL; for example, "1|现金|100|60" is a 100 deposit with 60 offset.
        return rows(QStringLiteral("SELECT 记录性质,结算方式,IFNULL(MAX(金额),'-'),ROUND(TOTAL(冲预交),2) FROM 病人预交记录 "
                                   "WHERE 结帐ID=1234 GROUP BY 记录性质,结算方式 HAVING ROUND(TOTAL(冲预交),2)<>0 "
                                   "ORDER BY 记录性质,结算方式"));
    }
};

TEST_F(ReckoningLeaving, WhatIsOnScreenIsWhatIsSaved) {
    const QString over = u8("病人支付金额过多,请按所显示的差额退款。");
    struct Case {
        const char* what;
        std::function<void(ReckoningControls&)> drive;
        QStringList prompts;
        QStringList lines;  // empty: nothing saved
    };
    const Case cases[] = {
        {"cash typed into the default row, 确定 clicked",
         [](ReckoningControls& c) {
             typeInCell(c, c.money, 1, 1, QStringLiteral("70"));
             click(c.ok);
             EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("70.00"));
             // The opening cash was 50.50, so typing 70 overpays by 19.50. The "paid too much" box
             // follows and nothing is saved.
             EXPECT_EQ(c.margin->text(), QStringLiteral("-19.50"));
             EXPECT_TRUE(c.money->hasFocus());  // the box has gone: no jump to the cash box
         },
         {u8("病人支付金额过多,请按所显示的差额退款。")},
         {}},
        {"cash typed into the default row, Alt+O",
         [](ReckoningControls& c) {
             typeInCell(c, c.money, 1, 1, QStringLiteral("70"));
             // The access key commits the open editor first and then acts as 确定, with the same
             // outcome as the click.
             pressAccessKey(c.editor, Qt::Key_O);
             EXPECT_EQ(c.margin->text(), QStringLiteral("-19.50"));
         },
         {u8("病人支付金额过多,请按所显示的差额退款。")},
         {}},
        {"deposit offset lowered, the settlement grid clicked, 确定",
         [](ReckoningControls& c) {
             typeInCell(c, c.deposit, 1, 5, QStringLiteral("60"));
             clickCell(c.money, 1, 0);
             // Lowering the offset from 100 to 60 frees 40, and the default row takes it: 50.50 +
             // 40 = 90.50.
             EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("90.50"));  // the default row absorbs
             EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
             click(c.ok);
         },
         {},
         {u8("1|现金|100|60"), u8("2|现金|-|90.5"), u8("2|统筹金额|-|600")}},
        {"deposit offset lowered, 确定 clicked at once",
         [](ReckoningControls& c) {
             typeInCell(c, c.deposit, 1, 5, QStringLiteral("60"));
             // Clicking 确定 while the editor is still open commits the 60 before saving, so the
             // lines match the case above.
             click(c.ok);
         },
         {},
         {u8("1|现金|100|60"), u8("2|现金|-|90.5"), u8("2|统筹金额|-|600")}},
        {"a bad amount, 确定 clicked: refused, the editor keeps it",
         [](ReckoningControls& c) {
             // "7-" is not a number. 确定 refuses without any box, and the editor keeps its text
             // selected.
             typeInCell(c, c.money, 1, 1, QStringLiteral("7-"));
             click(c.ok);
             EXPECT_TRUE(c.editor->isVisible());
             EXPECT_TRUE(c.editor->hasFocus());
             EXPECT_EQ(c.editor->selectedText(), QStringLiteral("7-"));
         },
         {},
         {}},
        {"cash typed, 取消 clicked",
         [](ReckoningControls& c) {
             typeInCell(c, c.money, 1, 1, QStringLiteral("70"));
             click(c.cancel);
         },
         {},
         {}},
    };
    // Taken once from the fixture. Each SetUp restores that state, so a case that saves nothing
    // must leave these same rows.
    const QStringList before = written();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        const bool saved = open(k.drive);
        EXPECT_EQ(prompts, k.prompts);
        // A case is saved exactly when it lists expected lines.
        EXPECT_EQ(saved, !k.lines.isEmpty());
        EXPECT_EQ(written(), k.lines.isEmpty() ? before : k.lines);
    }
}

TEST_F(ReckoningLeaving, TheEmptyDepositRowTakesOnlyZero) {
    db->execNative(QStringLiteral("DELETE FROM 病人预交记录 WHERE ID=77"));
    const bool saved = open([](ReckoningControls& c) {
        ASSERT_TRUE(c.deposit->TextMatrix(1, 0).isEmpty());
        EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("150.50"));
        // A negative offset on the empty row is lowered to its balance 0, which the cell shows as
        // empty.
        typeInCell(c, c.deposit, 1, 5, QStringLiteral("-5"));
        press(c.editor, Qt::Key_Return);
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QString());
        EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
        typeInCell(c, c.deposit, 1, 5, QStringLiteral("0"));
        press(c.editor, Qt::Key_Return);
        EXPECT_EQ(c.deposit->TextMatrix(1, 5), QString());
        click(c.ok);
    });
    // The no-deposit message is still raised, yet the checkout is saved.
    EXPECT_EQ(prompts, QStringList{correction::noDepositMessage()});
    EXPECT_TRUE(saved);
    // The procedure call ends with an empty deposit list, followed by 0 and ''.
    EXPECT_TRUE(gstrSQL.contains(QStringLiteral(",'',0,'')"))) << gstrSQL.toStdString();
    // No deposit records of kind 1 or 11 remain for patient 9.
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 病人预交记录 WHERE 病人ID=9 AND 记录性质 IN (1,11)")).isEmpty());
}

TEST_F(ReckoningLeaving, ANegativeAmountDigitsParameterFailsTheOpening) {
    db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='-2' WHERE 参数号=9"));
    int asked = 0;
    // Counts every error passed to the policy; returning 0 lets the opening go on to fail.
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        return 0;
    });
    EXPECT_FALSE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234));
    EXPECT_EQ(asked, 1);
    // Only non-dialog entries may have been recorded, since the dialog never opened.
    for (const auto& s : ui->shown()) EXPECT_NE(s.kind, ui::ScriptedMessages::Shown::Dialog);
}

}  // namespace
}  // namespace kv::test
