// The inpatient correction dialog's in-cell editor belongs to the cell it
// was opened over, in either grid: left without Enter in any way, it commits
// into that cell or refuses and keeps the focus, and 确定 then saves what
// the grids show.
#include "checkout/frmMedicareReckoning.h"

#include "reckoning_fixture.h"

#include <QScrollBar>
#include "support/leaving.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

class ReckoningCell : public ReckoningTest {
protected:
    // Checkout 1000.47 with 统筹金额 600; deposits 77 (100) and 80 (200),
    // both tied to it, hold 300, the cash row 100.47; a second ordinary
    // method 方式11 is row 3 of the settlement grid.
    void SetUp() override {
        ReckoningTest::SetUp();
        db->execScript(QStringLiteral(
            "UPDATE 住院费用记录 SET 结帐金额=949.97 WHERE ID=1;"
            "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) "
            "  VALUES (80, '0002', 9, 1, 1, 1, '支票', 200, 200, 1234, '2026-03-02 08:00:00');"
            "INSERT INTO 结算方式 (编码, 名称, 性质) VALUES ('11', '方式11', 2);"
            "INSERT INTO 结算方式应用 (应用场合, 结算方式, 缺省标志) VALUES ('结帐', '方式11', 0);"));
    }
    bool open(const std::function<void(ReckoningControls&)>& drive) { return openWithRealBoxes(drive); }
    // What the checkout holds of each method (its lines summed).
    QStringList written() {
        return rows(QStringLiteral("SELECT 记录性质,结算方式,IFNULL(MAX(金额),'-'),ROUND(TOTAL(冲预交),2),"
                                   "IFNULL(MAX(结算号码),'-') FROM 病人预交记录 WHERE 结帐ID=1234 "
                                   "GROUP BY 记录性质,结算方式 HAVING ROUND(TOTAL(冲预交),2)<>0 ORDER BY 记录性质,结算方式"));
    }
};

TEST_F(ReckoningCell, AnEditorLeftAnyWayCommitsIntoItsOwnCell) {
    struct Cell {
        const char* what;
        bool deposit;  // the deposit grid, else the settlement grid
        int row, col;
        const char* typed;
        const char* shown;  // the cell afterwards
        QStringList lines;  // empty: refused, nothing saved
    };
    const Cell cells[] = {
        {"支票's amount", false, 2, 1, "5", "5.00",
         {u8("1|支票|200|200|-"), u8("1|现金|100|100|-"), u8("2|支票|-|5|-"), u8("2|现金|-|95.47|-"),
          u8("2|统筹金额|-|600|-")}},
        {"现金's number", false, 1, 2, "zp9", "ZP9",
         {u8("1|支票|200|200|-"), u8("1|现金|100|100|-"), u8("2|现金|-|100.47|ZP9"), u8("2|统筹金额|-|600|-")}},
        {"deposit 0001's offset", true, 1, 5, "60", "60.00",
         {u8("1|支票|200|200|-"), u8("1|现金|100|60|-"), u8("2|现金|-|140.47|-"), u8("2|统筹金额|-|600|-")}},
        {"a bad amount on 支票", false, 2, 1, "7-", "", {}},
    };
    const Leave leaves[] = {Leave::OtherApplication, Leave::OtherWindow, Leave::Tab, Leave::ShiftTab, Leave::Wheel};
    const QStringList before = written();
    int n = 0;
    for (const Cell& k : cells) {
        for (const Leave how : leaves) {
            const bool altO = n++ % 2 == 0;
            SCOPED_TRACE(std::string(k.what) + ", " + leaveName(how) + (altO ? ", Alt+O" : ", 确定 clicked"));
            SetUp();
            const bool refused = k.lines.isEmpty();
            const bool saved = open([&](ReckoningControls& c) {
                ui::FlexGrid* grid = k.deposit ? c.deposit : c.money;
                // Row B: the other deposit, or 方式11's amount.
                const int rowB = k.deposit ? 2 : 3, colB = k.deposit ? 5 : 1;
                const QString textB = grid->TextMatrix(rowB, colB);
                clickCell(grid, k.row, k.col);
                QTest::keyClicks(grid, QString::fromLatin1(k.typed).left(1));
                QTest::keyClicks(c.editor, QString::fromLatin1(k.typed).mid(1));
                ASSERT_TRUE(c.editor->hasFocus());
                leaveEditor(c.dialog, c.editor, how, grid, rowB, colB);
                if (how == Leave::OtherApplication || how == Leave::OtherWindow) clickCell(grid, rowB, colB);
                EXPECT_EQ(grid->TextMatrix(rowB, colB), textB);
                if (refused) {
                    EXPECT_TRUE(c.editor->isVisible());
                    EXPECT_TRUE(c.editor->hasFocus());
                    EXPECT_EQ(c.editor->text(), QString::fromLatin1(k.typed));
                } else {
                    EXPECT_FALSE(c.editor->isVisible());
                    EXPECT_EQ(grid->TextMatrix(k.row, k.col), QString::fromLatin1(k.shown));
                    if (how == Leave::Tab) {
                        EXPECT_TRUE((k.deposit ? static_cast<QWidget*>(c.money) : c.cash)->hasFocus());
                    }
                    if (how == Leave::ShiftTab && !k.deposit) {
                        EXPECT_TRUE(c.deposit->hasFocus());
                    }
                    // Nothing is locked: 方式11's amount opens, and 0 changes nothing.
                    clickCell(c.money, 3, 1);
                    QTest::keyClicks(c.money, QStringLiteral("0"));
                    EXPECT_TRUE(c.editor->isVisible());
                    press(c.editor, Qt::Key_Return);
                    EXPECT_FALSE(c.editor->isVisible());
                    EXPECT_EQ(c.money->TextMatrix(3, 1), QStringLiteral("0.00"));
                }
                if (altO)
                    pressAccessKey(QApplication::focusWidget(), Qt::Key_O);
                else
                    click(c.ok);
            });
            EXPECT_EQ(prompts, QStringList());
            EXPECT_EQ(saved, !refused);
            EXPECT_EQ(written(), refused ? before : k.lines);
        }
    }
}

TEST_F(ReckoningCell, OkPressedWhileTheCommitRaisesABoxActsAfterIt) {
    db->execScript(QStringLiteral("DELETE FROM 病人预交记录 WHERE 记录性质=1;"));
    const bool saved = open([](ReckoningControls& c) {
        ASSERT_TRUE(c.deposit->TextMatrix(1, 0).isEmpty());  // no deposit: the one empty row
        clickCell(c.deposit, 1, 5);
        QTest::keyClicks(c.deposit, QStringLiteral("5"));
        // The press on 确定 commits; the commit's box comes up in the middle
        // of the click and takes its release (the dialog is blocked under
        // the box), so only the press reaches the dialog.  确定 acts once
        // the box is answered.
        QTest::mousePress(c.ok, Qt::LeftButton);
        QApplication::processEvents();
    });
    EXPECT_EQ(prompts, QStringList{correction::noDepositMessage()});
    EXPECT_TRUE(saved);
    EXPECT_EQ(written(), (QStringList{u8("2|现金|-|400.47|-"), u8("2|统筹金额|-|600|-")}));
}

TEST_F(ReckoningCell, TheSettlementGridStartsAfreshAndShowsTheEditedCell) {
    // Enough methods for the settlement grid to scroll.
    for (int i = 12; i < 24; ++i)
        db->execScript(QStringLiteral("INSERT INTO 结算方式 (编码, 名称, 性质) VALUES ('%1', '方式%1', 2);"
                                      "INSERT INTO 结算方式应用 (应用场合, 结算方式, 缺省标志) VALUES ('结帐', '方式%1', 0);")
                           .arg(i));
    QList<int> widths;
    ASSERT_FALSE(open([&](ReckoningControls& c) {
        for (int col = 0; col < 3; ++col) widths << c.money->ColWidth(col);
        // The operator widens a column and scrolls both ways.
        c.money->setColWidth(0, 6000);
        c.money->horizontalScrollBar()->setValue(c.money->horizontalScrollBar()->maximum());
        c.money->verticalScrollBar()->setValue(c.money->verticalScrollBar()->maximum());
        click(c.cancel);
    }));
    ASSERT_FALSE(open([&](ReckoningControls& c) {
        QList<int> now;
        for (int col = 0; col < 3; ++col) now << c.money->ColWidth(col);
        EXPECT_EQ(now, widths);
        EXPECT_EQ(c.money->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(c.money->verticalScrollBar()->value(), 0);
        // The arrow keys take the current cell below the visible rows; a key
        // typed there opens the editor over that cell, brought into view.
        clickCell(c.money, 2, 1);
        const int last = c.money->Rows() - 2;  // the last ordinary method
        for (int r = 2; r < last; ++r) QTest::keyClick(c.money, Qt::Key_Down);
        ASSERT_EQ(c.money->Row(), last);
        c.money->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(c.money->RowIsVisible(last));
        QTest::keyClicks(c.money, QStringLiteral("3"));
        ASSERT_TRUE(c.editor->isVisible());
        EXPECT_TRUE(c.money->RowIsVisible(last));
        const QRect cellRect(c.money->viewport()->mapTo(&c.dialog, QPoint()),
                             c.money->viewport()->size());
        EXPECT_TRUE(cellRect.contains(c.editor->geometry().center()));
        // The wheel commits the editor before the rows move.
        wheelOver(c.money, last, 1);
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.money->TextMatrix(last, 1), QStringLiteral("3.00"));
        // So does a press on the scroll bar.
        clickCell(c.money, 3, 1);
        QTest::keyClicks(c.money, QStringLiteral("4"));
        ASSERT_TRUE(c.editor->isVisible());
        QTest::mouseClick(c.money->verticalScrollBar(), Qt::LeftButton, {},
                          QPoint(c.money->verticalScrollBar()->width() / 2, c.money->verticalScrollBar()->height() - 4));
        QApplication::processEvents();
        EXPECT_FALSE(c.editor->isVisible());
        EXPECT_EQ(c.money->TextMatrix(3, 1), QStringLiteral("4.00"));
        click(c.cancel);
    }));
}

}  // namespace
}  // namespace kv::test
