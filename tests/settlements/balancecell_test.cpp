// The outpatient correction dialog's in-cell editor belongs to the cell it
// was opened over: left without Enter in any way, it commits into that cell
// or refuses and keeps the focus, and 确定 then saves what the grid shows.
#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"
#include "support/leaving.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

class BalanceCell : public BalanceTest {
protected:
    void SetUp() override {
        BalanceTest::SetUp();
        // A second ordinary method: row 3, between 支票 and 统筹金额.
        db->execScript(QStringLiteral(
            "INSERT INTO 结算方式 (编码, 名称, 性质) VALUES ('11', '方式11', 2);"
            "INSERT INTO 结算方式应用 (应用场合, 结算方式, 缺省标志) VALUES ('收费', '方式11', 0);"));
    }
    bool open(const std::function<void(BalanceControls&)>& drive) { return openWithRealBoxes(drive); }
    QStringList written() {
        // What the charge holds of each method: its lines summed.
        return rows(QStringLiteral("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),2),IFNULL(MAX(结算号码),'-') FROM 病人预交记录 "
                                   "WHERE 结帐ID=1001 AND 记录状态=1 GROUP BY 记录性质,结算方式 "
                                   "HAVING ROUND(TOTAL(冲预交),2)<>0 ORDER BY 记录性质,结算方式"));
    }
};

TEST_F(BalanceCell, AnEditorLeftAnyWayCommitsIntoItsOwnCell) {
    const QString bad = u8("请输入正确的数值。");
    struct Cell {
        const char* what;
        int row, col;
        const char* typed;
        const char* shown;   // the cell afterwards
        QStringList lines;   // empty: refused, nothing saved
    };
    const Cell cells[] = {
        {"支票's amount", 2, 1, "1", "1.00", {u8("3|支票|1|-"), u8("3|现金|41.03|-"), u8("3|统筹金额|58|-")}},
        {"现金's number", 1, 2, "zp9", "ZP9", {u8("3|现金|42.03|ZP9"), u8("3|统筹金额|58|-")}},
        {"a bad amount on 支票", 2, 1, "5-", "", {}},
    };
    const Leave leaves[] = {Leave::OtherApplication, Leave::OtherWindow, Leave::Tab, Leave::ShiftTab, Leave::Wheel};
    const QStringList before = written();
    int n = 0;
    for (const Cell& k : cells) {
        for (const Leave how : leaves) {
            const bool altO = n++ % 2 == 1;
            SCOPED_TRACE(std::string(k.what) + ", " + leaveName(how) + (altO ? ", Alt+O" : ", 确定 clicked"));
            SetUp();
            const bool refused = k.lines.isEmpty();
            const bool saved = open([&](BalanceControls& c) {
                clickCell(c.grid, k.row, k.col);
                QTest::keyClicks(c.grid, QString::fromLatin1(k.typed).left(1));
                QTest::keyClicks(c.editor, QString::fromLatin1(k.typed).mid(1));
                ASSERT_TRUE(c.editor->hasFocus());
                leaveEditor(c.dialog, c.editor, how, c.grid, 3, 1);
                if (how == Leave::OtherApplication || how == Leave::OtherWindow) clickCell(c.grid, 3, 1);
                EXPECT_EQ(c.cell(3, 1), QString());  // row B keeps its empty amount
                if (refused) {
                    EXPECT_TRUE(c.editor->isVisible());
                    EXPECT_TRUE(c.editor->hasFocus());
                    EXPECT_EQ(c.editor->text(), QString::fromLatin1(k.typed));
                } else {
                    EXPECT_FALSE(c.editor->isVisible());
                    EXPECT_EQ(c.cell(k.row, k.col), QString::fromLatin1(k.shown));
                    if (how == Leave::Tab) {
                        EXPECT_TRUE(c.cash->hasFocus());
                    }
                    if (how == Leave::ShiftTab) {
                        EXPECT_TRUE(c.deposit->hasFocus());
                    }
                    // Nothing is locked: row B's cell opens, and Esc leaves it as it was.
                    clickCell(c.grid, 3, 1);
                    QTest::keyClicks(c.grid, QStringLiteral("7"));
                    EXPECT_TRUE(c.editor->isVisible());
                    press(c.editor, Qt::Key_Escape);
                    EXPECT_FALSE(c.editor->isVisible());
                }
                if (altO)
                    pressAccessKey(QApplication::focusWidget(), Qt::Key_O);
                else
                    click(c.ok);
            });
            EXPECT_EQ(saved, !refused);
            EXPECT_EQ(written(), refused ? before : k.lines);
            if (refused) {
                // Told once when the editor is left, again at the click on row B
                // (after a return from another window), and at 确定.
                const bool clickedB = how == Leave::OtherApplication || how == Leave::OtherWindow;
                EXPECT_EQ(prompts, QStringList(clickedB ? 3 : 2, bad));
            } else {
                EXPECT_EQ(prompts, QStringList());
            }
        }
    }
}

}  // namespace
}  // namespace kv::test
