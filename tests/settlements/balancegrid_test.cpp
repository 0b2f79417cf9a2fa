// Editing the settlement-method grid of the outpatient correction dialog.
#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

class BalanceGrid : public BalanceTest {
protected:
    // Opens checkout 1001 and runs `drive` on the loaded dialog, then cancels.
    void open(const std::function<void(BalanceControls&)>& drive) {
        ui->dialog(QString(), [&](QDialog& d) {
            BalanceControls c(shownActive(d));
            drive(c);
            if (c.dialog.isVisible()) c.cancel->click();
            return 0;
        });
        frmMedicareBalance::v10().ShowMeFromOut(nullptr, 1001);
    }
    static void at(BalanceControls& c, int r, int col) {
        c.grid->setFocus();
        c.grid->setRow(r);
        c.grid->setCol(col);
    }
};

TEST_F(BalanceGrid, TypingOpensTheEditorOnlyWhereACellIsEditable) {
    struct Case {
        int row, col;
        const char* key;
        bool opens;
        int beeps;
    };
    const Case cases[] = {
        {1, 1, "5", true, 0},   {1, 1, "a", false, 0}, {1, 1, "-", true, 0}, {2, 2, "|", false, 1},
        {2, 2, "'", false, 1},  {2, 2, "x", true, 0},  {3, 1, "5", false, 0},  // insurance row
        {1, 0, "5", false, 0},                                                  // name column
    };
    open([&](BalanceControls& c) {
        for (const Case& k : cases) {
            ui->clear();
            at(c, k.row, k.col);
            QTest::keyClicks(c.grid, QString::fromLatin1(k.key));
            EXPECT_EQ(c.editor->isVisible(), k.opens) << k.row << "," << k.col << " " << k.key;
            EXPECT_EQ(ui->beeps(), k.beeps) << k.key;
            if (k.opens) {
                EXPECT_EQ(c.editor->text(), QString::fromLatin1(k.key).toUpper());
                EXPECT_EQ(c.editor->cursorPosition(), 1);
                EXPECT_TRUE(c.editor->hasFocus());
                QTest::keyClick(c.editor, Qt::Key_Escape);
                EXPECT_FALSE(c.editor->isVisible());
            }
        }
        // Backspace on a number cell opens nothing.
        at(c, 2, 2);
        QTest::keyClick(c.grid, Qt::Key_Backspace);
        EXPECT_FALSE(c.editor->isVisible());
        // A double click opens the editable cell with its text selected, not the insurance row.
        at(c, 3, 1);
        emit c.grid->DblClick();
        EXPECT_FALSE(c.editor->isVisible());
        at(c, 1, 1);
        emit c.grid->DblClick();
        ASSERT_TRUE(c.editor->isVisible());
        EXPECT_EQ(c.editor->selectedText(), QStringLiteral("42.03"));
        QTest::keyClicks(c.editor, QStringLiteral("."));  // the text already holds a point
        EXPECT_EQ(c.editor->text(), QStringLiteral("42.03"));
        QTest::keyClicks(c.editor, QStringLiteral("7"));  // replaces the selection
        EXPECT_EQ(c.editor->text(), QStringLiteral("7"));
    });
}

TEST_F(BalanceGrid, AmountsCommittedByEnter) {
    struct Case {
        int row;
        const char* typed;
        const char* message;  // "" = none
        bool editorOpen;
        const char* cell;
        int currentRow;       // after Enter
        const char* cash;     // the default row after the recomputation
    };
    const Case cases[] = {
        {2, "1-2", "请输入正确的数值。", true, "", 2, "42.03"},
        {2, "-3", "", false, "-3.00", 3, "45.03"},
        {2, "0", "", false, "", 2, "42.03"},             // zero over an empty cell: stays
        {1, "42.03", "", false, "42.00", 2, "42.00"},    // a typed cash amount is rounded whole
        {2, "1.2.3", "", false, "1.23", 3, "40.83"},     // a second point is refused; the difference rounded
        {1, "12.37", "", false, "12.30", 2, "12.30"},    // the default row, cent mode 3
    };
    for (const Case& k : cases) {
        ui->clear();
        open([&](BalanceControls& c) {
            at(c, k.row, 1);
            QTest::keyClicks(c.grid, QString::fromLatin1(k.typed).left(1));
            QTest::keyClicks(c.editor, QString::fromLatin1(k.typed).mid(1));
            QTest::keyClick(c.editor, Qt::Key_Return);
            EXPECT_EQ(ui->prompts(), std::string(k.message).empty() ? QStringList() : QStringList{u8(k.message)})
                << k.typed;
            EXPECT_EQ(c.editor->isVisible(), k.editorOpen) << k.typed;
            if (k.editorOpen) {
                EXPECT_EQ(c.editor->selectedText(), QString::fromLatin1(k.typed)) << k.typed;
            }
            EXPECT_EQ(c.cell(k.row, 1), QString::fromLatin1(k.cell).isEmpty() && k.row == 1
                                            ? QString()
                                            : QString::fromLatin1(k.cell))
                << k.typed;
            EXPECT_EQ(c.grid->Row(), k.currentRow) << k.typed;
            EXPECT_EQ(c.cell(1, 1), QString::fromLatin1(k.cash)) << k.typed;
        });
    }
}

TEST_F(BalanceGrid, SettlementNumbers) {
    open([this](BalanceControls& c) {
        at(c, 2, 2);
        QTest::keyClicks(c.grid, QStringLiteral("a"));
        QTest::keyClicks(c.editor, QStringLiteral("b-12|,'"));
        EXPECT_EQ(ui->beeps(), 3);
        QTest::keyClick(c.editor, Qt::Key_Return);
        EXPECT_EQ(c.cell(2, 2), QStringLiteral("AB-12"));
        EXPECT_EQ(c.grid->Row(), 3);
        // A pasted text keeps its case; a refused character keeps it in the editor.
        at(c, 2, 2);
        QTest::keyClicks(c.grid, QStringLiteral("x"));
        c.editor->setText(QStringLiteral("ok|1"));
        QTest::keyClick(c.editor, Qt::Key_Return);
        EXPECT_TRUE(c.editor->isVisible());
        EXPECT_EQ(ui->beeps(), 4);
        c.editor->setText(QStringLiteral("Cd 7 "));
        QTest::keyClick(c.editor, Qt::Key_Return);
        EXPECT_EQ(c.cell(2, 2), QStringLiteral("Cd 7 "));
        // Esc abandons a number.
        at(c, 2, 2);
        QTest::keyClicks(c.grid, QStringLiteral("z"));
        QTest::keyClick(c.editor, Qt::Key_Escape);
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.cell(2, 2), QStringLiteral("Cd 7 "));
        EXPECT_TRUE(c.grid->hasFocus());
    });
}

TEST_F(BalanceGrid, EnterMovesOnAndLeavingCommitsTheText) {
    open([](BalanceControls& c) {
        at(c, 1, 0);
        QTest::keyClick(c.grid, Qt::Key_Return);  // name column: its amount
        EXPECT_EQ(c.grid->Row(), 1);
        EXPECT_EQ(c.grid->Col(), 1);
        at(c, 2, 2);
        QTest::keyClick(c.grid, Qt::Key_Return);  // next row, amount column, insurance rows included
        EXPECT_EQ(c.grid->Row(), 3);
        EXPECT_EQ(c.grid->Col(), 1);
        EXPECT_FALSE(c.editor->isVisible());
        QTest::keyClick(c.grid, Qt::Key_Return);  // last row: the focus moves on
        EXPECT_TRUE(c.cash->hasFocus());
        // An amount committed on the last editable row moves on too.
        at(c, 2, 1);
        QTest::keyClicks(c.grid, QStringLiteral("1"));
        c.deposit->setFocus();  // leaving the editor commits the text as Enter would
        QApplication::processEvents();
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.cell(2, 1), QStringLiteral("1.00"));
        EXPECT_EQ(c.cell(1, 1), QStringLiteral("41.03"));
        // The close box and Esc on the grid do nothing.
        QTest::keyClick(c.grid, Qt::Key_Escape);
        EXPECT_TRUE(c.dialog.isVisible());
    });
}

}  // namespace
}  // namespace kv::test
