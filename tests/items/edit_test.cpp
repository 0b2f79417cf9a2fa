// Match editing in the grid: lookup, pre-fill, big class, marks, removal
// and 还原.
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "items_fixture.h"
#include "shared/dialogs/dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

// Fixture for match editing. Each test starts with the window open on node D5 and `row` set to the
// grid row of fee item 201. A fatal failure in SetUp makes gtest skip the test body, so no test
// runs against a missing row.
class EditTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        open();
        click("D5");
        // Row 0 is the grid's header (the tests scan from 1), so only a value above 0 is a real
        // item row.
        row = rowOf(201);
        ASSERT_GT(row, 0);
    }
    // The selector answers by choosing its row `pick` (1-based), or cancels
    // with 0; it records how many rows it offered.
    void selector(int pick, int* offered = nullptr) {
        // Queues a scripted answer for the next frmListSel. It must be registered before the call
        // that brings the selector up, because the selector runs modally inside that call.
        ui->dialog("frmListSel", [pick, offered](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            // The count is taken before any pick, so `offered` is the number of hits the lookup
            // produced, even when the dialog is cancelled.
            if (offered) *offered = dlg.mshSelect()->rowCount();
            if (pick == 0) {
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            } else {
                // `pick` is 1-based and the table's rows are 0-based, so pick 1 selects table row
                // 0.
                dlg.mshSelect()->setCurrentCell(pick - 1, 1);
                QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            }
            // Returning the dialog's own result makes the scripted exec report whatever OK or
            // Cancel set, just as a real modal run would.
            return dlg.result();
        });
    }
    // Refreshed by any test that reloads the rows, because the reload can place item 201 on
    // another row.
    int row = 0;
};

// Match setting "0" matches the code by prefix as typed, and name or short code anywhere in upper
// case: "amx" gives 编码 like 'amx%' and Upper(名称) like '%AMX%'. Setting "1" makes all three prefix
// matches ('XB%').
TEST_F(EditTest, TheLookupMatchesCodesFromTheStartAndNamesAsTheSettingSays) {
    const struct {
        const char* match;
        const char* typed;
        const char* sql;
        int hits;
    } cases[] = {
        {"0", "amx",
         "Select 编码  医保编码,名称,简码,附注    FROM 保险项目 WHERE 险类=697 and (编码 like 'amx%' or Upper(名称) like "
         "'%AMX%' Or Upper(简码) like '%AMX%')", 1},
        {"1", "XB",
         "Select 编码  医保编码,名称,简码,附注    FROM 保险项目 WHERE 险类=697 and (编码 like 'XB%' or Upper(名称) like "
         "'XB%' Or Upper(简码) like 'XB%')", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        // gstrMatch is global state read both by the direct LookupStatement call and by the
        // window's own lookup inside enterCode.
        gstrMatch = QString::fromUtf8(c.match);
        EXPECT_EQ(items::LookupStatement(u8(c.typed), 697, gstrMatch), u8(c.sql));
        int offered = 0;
        selector(1, &offered);
        // Clearing the trace makes the first traced statement the one issued by this entry, so the
        // window's statement is compared with the built one.
        comlib::traceSink().clear();
        enterCode(row, u8(c.typed));
        ASSERT_FALSE(traced().isEmpty());
        EXPECT_EQ(traced().first(), u8(c.sql));
        // "amx" has one hit and "XB" has two. The single hit still goes through the selector
        // rather than being taken silently.
        EXPECT_EQ(offered, c.hits);  // one hit still opens the selector
    }
}

TEST_F(EditTest, AChosenCodeFillsNameNoteAndBigClassAndMarksTheRow) {
    selector(1);
    // The typed text carries grave accents. The expected code is XY0001 without them.
    enterCode(row, QStringLiteral("`XY0001`"));  // grave accents removed
    EXPECT_EQ(cell(row, col::医保项目编码), QStringLiteral("XY0001"));
    EXPECT_EQ(cell(row, col::医保项目名称), u8("阿莫西林胶囊"));
    EXPECT_EQ(cell(row, col::医保项目附注), u8("甲类|0|100|||||"));
    EXPECT_EQ(cell(row, col::医保大类名称), u8("01.西药"));
    EXPECT_EQ(cell(row, col::大类ID), QStringLiteral("1"));
    EXPECT_EQ(cell(row, col::是否修改), u8("新增"));
    EXPECT_FALSE(grid().EditVisible());
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    EXPECT_TRUE(w->cmdRestore()->isEnabled());
    // The cursor moved on to the next input column.
    EXPECT_EQ(grid().Col(), col::医保大类名称);
}

// A click below the selector's rows keeps the row the operator clicked
// highlighted, and Enter writes that row's code.
TEST_F(EditTest, EnterAfterAClickBelowTheSelectorsRowsWritesTheHighlightedCode) {
    // Setting "1" makes "XB" match two rows, so there is a row 1 to click and space below it.
    gstrMatch = QStringLiteral("1");
    QString highlighted;
    ui->dialog("frmListSel", [&highlighted](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        // The selector is made active so the simulated mouse clicks reach its table.
        QApplication::setActiveWindow(&dlg);
        QTableWidget* g = dlg.mshSelect();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 1)).center());
        // A point 5 pixels inside the bottom-left of the viewport lies below the last row and hits
        // no item.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(5, g->viewport()->height() - 5));
        // The code is read from column 0 of whatever row the dialog reports as highlighted after
        // the second click.
        if (dlg.highlightedRow() >= 0) highlighted = g->item(dlg.highlightedRow(), 0)->text();
        QTest::keyClick(g, Qt::Key_Return);
        return dlg.result();
    });
    enterCode(row, QStringLiteral("XB"));
    EXPECT_FALSE(highlighted.isEmpty());
    EXPECT_EQ(cell(row, col::医保项目编码), highlighted);
}

// An editor open on a row's code is committed into that row by every way
// out of it, through the same lookup Enter runs: Tab, Shift+Tab, the cell
// button (the browser, cancelled here, sees the committed cell), the wheel.
TEST_F(EditTest, EveryWayOutOfTheCodeEditorLooksTheCodeUpIntoItsOwnRow) {
    enum Way { Tab, ShiftTab, CellButton, Wheel };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Tab", Tab}, {"Shift+Tab", ShiftTab}, {"cell button", CellButton}, {"wheel", Wheel}};
    for (const auto& c : ways) {
        SCOPED_TRACE(c.name);
        w->show();
        QApplication::setActiveWindow(w);
        // Reloads the rows so each way starts from the data as loaded, not from the previous way's
        // commit. The row is then looked up again.
        w->FillSum(true);  // each way on the rows as loaded
        row = rowOf(201);
        selector(1);
        QString browserSaw;
        if (c.way == CellButton)
            ui->dialog("frm保险项目选择", [&](QDialog& d) {
                browserSaw = cell(row, col::医保项目编码);
                return int(QDialog::Rejected);
            });
        grid().setRow(row);
        grid().setCol(col::医保项目编码);
        grid().MsfObj()->setFocus();
        // A printable key on the grid opens the editor already holding "X". The remaining
        // characters go to the editor itself.
        QTest::keyClicks(grid().MsfObj(), QStringLiteral("X"));  // opens the editor with "X"
        ASSERT_TRUE(grid().EditVisible());
        QTest::keyClicks(grid().editor(), QStringLiteral("Y0001"));
        ASSERT_EQ(grid().EditText(), QStringLiteral("XY0001"));
        QTableView* view = grid().MsfObj();
        switch (c.way) {
        case Tab: QTest::keyClick(grid().editor(), Qt::Key_Tab); break;
        case ShiftTab: QTest::keyClick(grid().editor(), Qt::Key_Backtab, Qt::ShiftModifier); break;
        case CellButton: QTest::mouseClick(grid().cellButton(), Qt::LeftButton); break;
        case Wheel: {
            const QPoint at = grid().editor()->geometry().center();
            // A vertical delta of -120 is one notch downward, sent to the grid's viewport at the
            // editor's centre.
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            break;
        }
        }
        // All answers used proves the selector actually came up for every way, and the browser too
        // for the cell button.
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_FALSE(grid().EditVisible());
        EXPECT_EQ(cell(row, col::医保项目编码), QStringLiteral("XY0001"));
        EXPECT_EQ(cell(row, col::医保项目名称), u8("阿莫西林胶囊"));
        EXPECT_EQ(cell(row, col::是否修改), u8("新增"));
        // The code must land only in its own row, not in the row or column the cursor moved to on
        // the way out.
        for (int r = 1; r < grid().Rows(); ++r)
            if (r != row) {
                EXPECT_NE(cell(r, col::医保项目编码), QStringLiteral("XY0001")) << r;
            }
        if (c.way == CellButton) {
            EXPECT_EQ(browserSaw, QStringLiteral("XY0001"));
        }
    }
}

// A cancelled selector leaves the cell, the mark and the save button untouched. Only the open
// editor still holds "XY".
TEST_F(EditTest, ACancelledSelectorKeepsTheEditorAndMarksNothing) {
    selector(0);
    enterCode(row, QStringLiteral("XY"));
    EXPECT_TRUE(grid().EditVisible());
    EXPECT_EQ(grid().EditText(), QStringLiteral("XY"));
    EXPECT_EQ(cell(row, col::医保项目编码), QString());
    EXPECT_EQ(cell(row, col::是否修改), QString());
    EXPECT_FALSE(w->cmdSave()->isEnabled());
}

// Name, note and 非医保 are pre-filled so the test can see them emptied. The big class is set per
// case and must survive the lookup that finds nothing.
TEST_F(EditTest, NoHitEmptiesCodeNameNoteAndNonInsuredAndKeepsTheBigClass) {
    struct Case {
        const char* bigClass;
        const char* mark;
    };
    // Without a big class the row (never stored) has nothing to save: no mark.
    for (const Case c : {Case{"01.西药", "新增"}, Case{"", ""}}) {
        SCOPED_TRACE(c.mark);
        grid().setTextMatrix(row, col::医保项目名称, QStringLiteral("旧名"));
        grid().setTextMatrix(row, col::医保项目附注, QStringLiteral("旧注"));
        grid().setTextMatrix(row, col::非医保, QStringLiteral("√"));
        grid().setTextMatrix(row, col::医保大类名称, u8(c.bigClass));
        enterCode(row, QStringLiteral("NOSUCH"));
        EXPECT_EQ(cell(row, col::医保项目编码), QString());
        EXPECT_EQ(cell(row, col::医保项目名称), QString());
        EXPECT_EQ(cell(row, col::医保项目附注), QString());
        EXPECT_EQ(cell(row, col::非医保), QString());
        EXPECT_EQ(cell(row, col::医保大类名称), u8(c.bigClass));
        EXPECT_EQ(cell(row, col::是否修改), u8(c.mark));
    }
}

// Enter on the closed, empty code cell writes a single space rather than an empty string, and the
// row stays unmarked.
TEST_F(EditTest, EnterOnAClosedEmptyCodeCellLeavesABlankAndNoMark) {
    grid().setRow(row);
    grid().setCol(col::医保项目编码);
    key(Qt::Key_Return);
    EXPECT_EQ(cell(row, col::医保项目编码), QStringLiteral(" "));
    EXPECT_EQ(cell(row, col::是否修改), QString());
}

// The commit refuses text with an apostrophe: the editor stays open and the row is not marked.
TEST_F(EditTest, AnApostropheIsRefusedAndTheEditorStays) {
    enterCode(row, QStringLiteral("X'Y"));
    EXPECT_TRUE(grid().EditVisible());
    EXPECT_EQ(cell(row, col::是否修改), QString());
}

// Worked example: "盐酸二甲双胍缓释片" loses the leading 盐酸 and the trailing 缓释片, giving "二甲双胍". "盐酸注射液"
// leaves nothing, so F2 opens an empty editor.
TEST_F(EditTest, F2PutsTheNameWithoutItsFormWordsIntoTheEditor) {
    const struct {
        const char* name;
        const char* prefill;
    } cases[] = {
        {"盐酸二甲双胍缓释片", "二甲双胍"}, {"注射用头孢曲松钠*", "头孢曲松钠"}, {"复方丹参滴眼液", "丹参"},
        {"银杏叶(浓缩)颗粒", "银杏叶"},     {"六味地黄（浓缩）胶囊", "六味地黄"}, {"阿奇霉素分散片", "阿奇霉素"},
        {"盐酸注射液", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(items::PrefillText(u8(c.name)), u8(c.prefill));
        grid().setTextMatrix(row, col::收费细目, u8(c.name));
        grid().setRow(row);
        grid().setCol(col::医保项目编码);
        key(Qt::Key_F2);
        EXPECT_TRUE(grid().EditVisible());
        EXPECT_EQ(grid().EditText(), u8(c.prefill));
        // Escape closes the editor so the next case's F2 opens a fresh one.
        key(Qt::Key_Escape);
    }
}

// Adds QT01, whose big class 99 has no entry in the list, and YD01 under 险类 901, which the 697
// lookup cannot see.
TEST_F(EditTest, TheInsuranceItemsDetailsFollowTheCode) {
    exec(u8("Insert Into 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) Values (697, 'QT01', '其他项目', 'QT', '99', NULL)"));
    exec(u8("Insert Into 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) Values (901, 'YD01', '异地项目', 'YD', '01', 'x')"));
    const struct {
        const char* code;
        const char* name;
        const char* note;
        const char* big;
        const char* nonInsured;
    } cases[] = {
        {"ZCY001", "板蓝根颗粒", "乙类|10|90|||||", "02.中成药", "√"},  // 非医保 keeps its tick
        {"QT01", "其他项目", "", "09.旧类", "√"},                      // no list entry: big class kept
        {"YD01", "", "", "09.旧类", ""},                              // another class's code: not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        grid().setRow(row);
        grid().setTextMatrix(row, col::医保大类名称, u8("09.旧类"));
        grid().setTextMatrix(row, col::非医保, QStringLiteral("√"));
        grid().setTextMatrix(row, col::医保项目编码, QString::fromUtf8(c.code));
        // Reads the code from the current row, so setRow above decides which row is filled.
        w->Get医保项目信息();
        EXPECT_EQ(cell(row, col::医保项目名称), u8(c.name));
        EXPECT_EQ(cell(row, col::医保项目附注), u8(c.note));
        EXPECT_EQ(cell(row, col::医保大类名称), u8(c.big));
        EXPECT_EQ(cell(row, col::非医保), u8(c.nonInsured));
    }
}

// The list opens on its empty entry at index 0. Down then Return picks 01.西药, which sets 大类ID 1
// and marks the row.
TEST_F(EditTest, TheBigClassListStartsEmptyAndEnterOnTheEmptyEntryMovesToNonInsured) {
    grid().setTextMatrix(row, col::医保项目编码, QStringLiteral("XY0001"));
    grid().setRow(row);
    grid().setCol(col::医保大类名称);
    key(Qt::Key_F2);
    ASSERT_TRUE(grid().listVisible());
    EXPECT_EQ(grid().dropList()->currentRow(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Return);  // 01.西药
    EXPECT_EQ(cell(row, col::医保大类名称), u8("01.西药"));
    EXPECT_EQ(cell(row, col::大类ID), QStringLiteral("1"));
    EXPECT_EQ(cell(row, col::是否修改), u8("新增"));
    // Leaving the column and coming back closes the list, so the next F2 opens it anew.
    grid().setCol(col::医保项目编码);
    grid().setCol(col::医保大类名称);
    key(Qt::Key_F2);
    // Home goes back to the empty entry. Choosing it clears the class and its ID and moves the
    // cursor to 非医保.
    key(Qt::Key_Home);
    key(Qt::Key_Return);  // the empty entry
    EXPECT_EQ(cell(row, col::医保大类名称), QString());
    EXPECT_EQ(cell(row, col::大类ID), QString());
    EXPECT_EQ(grid().Col(), col::非医保);
}

// A click on a big-class cell opens the list on the cell's class, whatever
// was chosen or shown before: after an empty cell, after a choice on
// another row, after a reload while the cell stayed current.
TEST_F(EditTest, TheBigClassListOpensOnTheCellsClass) {
    // Two list entries are needed, because the test tells `first` from `second`.
    const int other = rowOf(202);
    ASSERT_GT(other, 0);
    ASSERT_GE(grid().ListCount(), 2);
    const QString first = grid().List(0), second = grid().List(1);
    w->show();
    QApplication::setActiveWindow(w);
    ui::FlexGrid* view = grid().MsfObj();
    // Any open list is closed first so the click opens it fresh. The helper returns the current
    // entry's text, or "?" when none is current.
    const auto clickBig = [&](int r) {
        if (grid().listVisible()) key(Qt::Key_Escape);
        kv::test::clickCell(view, r, col::医保大类名称);
        EXPECT_TRUE(grid().listVisible());
        return grid().dropList()->currentItem() ? grid().dropList()->currentItem()->text() : QStringLiteral("?");
    };
    grid().setTextMatrix(other, col::医保大类名称, second);
    EXPECT_EQ(clickBig(row), QString());  // empty cell: the empty entry
    EXPECT_EQ(clickBig(other), second);
    // The list opened on `second`, so Up moves to `first`.
    key(Qt::Key_Up);
    key(Qt::Key_Return);  // the first class chosen on the other row
    ASSERT_EQ(cell(other, col::医保大类名称), first);
    grid().setTextMatrix(row, col::医保大类名称, second);
    EXPECT_EQ(clickBig(row), second);
    key(Qt::Key_Escape);
    // Reloaded while the cell stays current: the stored (empty) class.
    ui->answer(ui::vbYes, u8("你确认要放弃修改吗？"));
    w->cmdRestore_Click();
    // setRow keeps the current column, so the big-class cell stays current through the reload.
    grid().setRow(row);
    ASSERT_EQ(grid().Col(), col::医保大类名称);
    EXPECT_EQ(clickBig(row), QString());
}

// Each case fills code, big class and stored code, then ticks 非医保 to trigger marking. Any code or
// class gives 新增. Neither, with a stored code, gives 删除. Neither and nothing stored gives no mark.
TEST_F(EditTest, MarksFollowWhatTheRowHolds) {
    const struct {
        const char* name;
        const char* code;
        const char* big;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"code and big class", "XY0001", "01.西药", "", "新增"},
        {"code only", "XY0001", "", "", "新增"},
        {"big class only", "", "01.西药", "", "新增"},
        {"neither", " ", " ", "XY0001", "删除"},
        // Nothing stored to remove: no mark, and no edit state either.
        {"neither, never stored", " ", " ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid().setRow(row);
        grid().setTextMatrix(row, col::医保项目编码, QString::fromUtf8(c.code));
        grid().setTextMatrix(row, col::医保大类名称, u8(c.big));
        grid().setTextMatrix(row, col::原医保项目编码, QString::fromUtf8(c.stored));
        // Ticking 非医保 marks the row.
        grid().setCol(col::非医保);
        key(Qt::Key_Space, QStringLiteral(" "));
        EXPECT_EQ(cell(row, col::是否修改), u8(c.expected));
        // A non-empty expected mark means save and 还原 are enabled; an empty one means both stay
        // disabled.
        EXPECT_EQ(w->cmdSave()->isEnabled(), *c.expected != 0);
        EXPECT_EQ(w->cmdRestore()->isEnabled(), *c.expected != 0);
    }
}

// Shift, Ctrl or Alt pressed alone on the 非医保 cell is no tick: a save
// would otherwise store the item as not covered.
TEST_F(EditTest, AModifierAloneOnTheNonInsuredCellLeavesItAsItWas) {
    // Each key arrives alone, without any text, so nothing must toggle the tick or move the
    // cursor.
    for (Qt::Key k : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}) {
        SCOPED_TRACE(k);
        grid().setRow(row);
        grid().setCol(col::非医保);
        grid().MsfObj()->setFocus();
        QTest::keyClick(grid().MsfObj(), k);
        EXPECT_EQ(cell(row, col::非医保), QString());
        EXPECT_EQ(cell(row, col::是否修改), QString());
        EXPECT_EQ(grid().Row(), row);
        EXPECT_EQ(grid().Col(), col::非医保);
        EXPECT_FALSE(w->cmdSave()->isEnabled());
    }
}

// Delete on the 编码 column empties code, name, 大类ID and 非医保. It keeps the row, the stored code and
// the big-class name. The mark becomes 删除 only where a code was stored.
TEST_F(EditTest, RowDeleteKeepsTheRowItsStoredCodeAndBigClass) {
    const struct {
        const char* mark;
        const char* stored;
        const char* expected;
    } cases[] = {{"新增", "", ""}, {"新增", "XY0001", "删除"}, {"", "XY0001", "删除"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mark) + "/" + c.stored);
        const int rows = grid().Rows();
        grid().setRow(row);
        grid().setCol(col::编码);
        grid().setTextMatrix(row, col::是否修改, u8(c.mark));
        grid().setTextMatrix(row, col::原医保项目编码, QString::fromUtf8(c.stored));
        grid().setTextMatrix(row, col::医保项目编码, QStringLiteral("XY0001"));
        grid().setTextMatrix(row, col::医保项目名称, u8("名"));
        grid().setTextMatrix(row, col::大类ID, QStringLiteral("1"));
        grid().setTextMatrix(row, col::医保大类名称, u8("01.西药"));
        grid().setTextMatrix(row, col::非医保, QStringLiteral("√"));
        key(Qt::Key_Delete);
        EXPECT_EQ(grid().Rows(), rows);
        EXPECT_EQ(cell(row, col::是否修改), u8(c.expected));
        for (int k : {col::医保项目编码, col::医保项目名称, col::大类ID, col::非医保}) EXPECT_EQ(cell(row, k), QString());
        EXPECT_EQ(cell(row, col::原医保项目编码), QString::fromUtf8(c.stored));
        EXPECT_EQ(cell(row, col::医保大类名称), u8("01.西药"));
        // Save stays enabled in every case.
        EXPECT_TRUE(w->cmdSave()->isEnabled());
    }
}

// The row has no big class and nothing stored, so Delete leaves it unmarked. Save and 还原 then
// depend only on whether row 202 carries a mark.
TEST_F(EditTest, RowDeleteOnARowWithNothingStoredAndNoBigClassLeavesNothingToSave) {
    const struct {
        const char* name;
        const char* code;
        bool otherMarked;
    } cases[] = {{"another row marked", "XY0001", true}, {"a typed code", "XY0001", false}, {"nothing typed", "", false}};
    const int other = rowOf(202);
    ASSERT_GT(other, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid().setTextMatrix(other, col::是否修改, c.otherMarked ? u8("新增") : QString());
        grid().setRow(row);
        grid().setTextMatrix(row, col::医保项目编码, QString::fromUtf8(c.code));
        grid().setTextMatrix(row, col::医保大类名称, QString());
        // Marks the row first, so the test shows Delete removing a mark rather than never setting
        // one.
        w->MarkRowEdit();
        grid().setCol(col::编码);
        key(Qt::Key_Delete);
        EXPECT_EQ(cell(row, col::是否修改), QString());
        EXPECT_EQ(cell(row, col::医保项目编码), QString());
        EXPECT_EQ(w->cmdSave()->isEnabled(), c.otherMarked);
        EXPECT_EQ(w->cmdRestore()->isEnabled(), c.otherMarked);
    }
    // With nothing marked the node changes without a question.
    click("E6");
    EXPECT_EQ(w->mstrKey(), QStringLiteral("E6"));
    // No row was ever saved, so the table stays empty.
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目")).toLong(), 0);
}

TEST_F(EditTest, RestoreAnsweredNoKeepsTheEditsAndYesReloads) {
    grid().setRow(row);
    grid().setTextMatrix(row, col::医保项目编码, QStringLiteral("XY0001"));
    w->MarkRowEdit();
    // No keeps the mark and the save button. The shown message is then checked as a Yes/No
    // question with defaultButton 1.
    ui->answer(ui::vbNo, u8("你确认要放弃修改吗？"));
    w->cmdRestore_Click();
    EXPECT_EQ(cell(row, col::是否修改), u8("新增"));
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    const ui::Message& m = ui->shown().back().message;
    EXPECT_EQ(m.buttons(), ui::vbYesNo);
    EXPECT_EQ(m.icon(), ui::Icon::Question);
    EXPECT_EQ(m.defaultButton(), 1);
    ui->answer(ui::vbYes, u8("你确认要放弃修改吗？"));
    w->cmdRestore_Click();
    EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
    EXPECT_EQ(cell(rowOf(201), col::医保项目编码), QString());
    EXPECT_FALSE(w->cmdSave()->isEnabled());
    EXPECT_FALSE(w->cmdRestore()->isEnabled());
}

TEST_F(EditTest, TheDropDownOpenOnAVersion10DrugNode) {
    // A fixed size keeps the two screenshots comparable between runs.
    w->resize(900, 520);
    QApplication::processEvents();
    grid().setRow(row);
    grid().setCol(col::医保大类名称);
    key(Qt::Key_F2);
    ASSERT_TRUE(grid().listVisible());
    kv::test::saveScreenshot(w, QStringLiteral("items_dropdown_open"));
    key(Qt::Key_Escape);
    kv::test::saveScreenshot(w, QStringLiteral("items_v10_drug_node"));
}

}  // namespace

// A click on another control of the window (the class tree) while a code
// is typed: the code is looked up into its own row as Enter does, the
// selector answered by a key; a refused commit is told and keeps the editor
// open with the focus and what was typed.
TEST_F(EditTest, AClickOnTheClassTreeCommitsTheCodeIntoItsRowOrKeepsTheEditor) {
    // XY0001 with Return accepts the selector and commits. With Esc the selector is cancelled.
    // "X'Y" is refused and its message is answered by Return.
    const struct {
        const char* typed;
        Qt::Key answer;  // on the box the commit brings up
        bool committed;
    } cases[] = {{"XY0001", Qt::Key_Return, true}, {"XY0001", Qt::Key_Escape, false}, {"X'Y", Qt::Key_Return, false}};
    w->show();
    QTreeWidget* tree = w->tvwMain_S();
    // The point is asserted to hit no tree item, so the click only takes the focus away from the
    // editor and selects no other class.
    const QPoint empty(5, tree->viewport()->height() - 5);
    ASSERT_EQ(tree->itemAt(empty), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.answer == Qt::Key_Escape ? " Esc" : ""));
        // Each earlier case ended on a modal box, so the window is made active again before
        // typing.
        QApplication::setActiveWindow(w);  // back from the last box
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->FillSum(true);
        row = rowOf(201);
        typeCode(row, QString::fromUtf8(c.typed));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(grid().editor()->hasFocus());
        {
            // Inside this block the real message service runs, so the selector and the refusal
            // come up as modal windows. pressOnNextModal answers the first one with the case's
            // key.
            ui::ServiceGuard real(nullptr);  // the boxes as the operator sees them
            const auto box = kv::test::pressOnNextModal(c.answer);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, empty);
            EXPECT_TRUE(box->answered);
        }
        EXPECT_EQ(grid().EditVisible(), !c.committed);
        EXPECT_EQ(cell(row, col::医保项目编码), c.committed ? QString::fromUtf8(c.typed) : QString());
        EXPECT_EQ(cell(row, col::是否修改), c.committed ? u8("新增") : QString());
        if (!c.committed) {
            EXPECT_EQ(grid().EditText(), QString::fromUtf8(c.typed));
            // After the box closes the focus must return to the editor. Escape then closes the
            // editor so the next case starts clean.
            QApplication::setActiveWindow(w);  // back from the box: the editor has the focus
            EXPECT_TRUE(kv::test::waitUntil([&] { return grid().editor()->hasFocus(); }));
            QTest::keyClick(grid().editor(), Qt::Key_Escape);
        }
    }
}
