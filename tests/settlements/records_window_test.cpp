// The settlement records window on the demo database: opening, the lists of
// the three natures with their details, tabs and layout, sorting, the inert
// window of a disabled class, and screenshots.
#include "records_fixture.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QStatusBar>
#include <QHeaderView>
#include <QTest>
#include <QToolBar>
#include <functional>

#include "platform/print/output_log.h"
#include "platform/print/xlsx_reader.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

using RecordsWindow = RecordsTest;

// Opening with no arguments must land on class 697, nature 1 and the whole of today, so every
// value below is what the window loads before any operator input.
TEST_F(RecordsWindow, OpensOnTodaysOutpatientListWithItsDetails) {
    // Clearing the trace sink before open() makes statements() below hold only what opening ran,
    // so the check on 保险结算计算 covers the opening load and nothing earlier.
    comlib::traceSink().clear();
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u8("医保结算管理"));
    EXPECT_FALSE(w->inert());
    EXPECT_EQ(w->cmb险类()->count(), 1);
    EXPECT_EQ(w->cmb险类()->currentData().toInt(), 697);
    EXPECT_EQ(w->nature(), 1);
    // The period bounds come from the database clock, so the expected day is read from Currentdate
    // too, not from the machine's clock; a run across midnight would otherwise compare different
    // days.
    const QDateTime now = gobjDatabase->Currentdate();
    EXPECT_EQ(w->periodBegin(), QDateTime(now.date(), QTime(0, 0, 0)));
    EXPECT_EQ(w->periodEnd(), QDateTime(now.date(), QTime(23, 59, 59)));

    auto* list = w->msh记录_S();
    // Row 0 is the heading row, so two rows mean one record, which agrees with the status text of
    // one account.
    ASSERT_EQ(list->Rows(), 2);
    EXPECT_EQ(list->TextMatrix(1, 0), u8("5001"));
    EXPECT_EQ(cell(list, 1, u8("单据号")), u8("M0000001"));
    EXPECT_EQ(cell(list, 1, u8("姓名")), u8("王五"));
    EXPECT_EQ(cell(list, 1, u8("收退标志")), u8("收"));
    EXPECT_EQ(cell(list, 1, u8("个人帐户")), u8("10.00"));
    EXPECT_EQ(cell(list, 1, u8("发生费用")), u8("78.50"));
    EXPECT_EQ(cell(list, 1, u8("进入统筹")), u8("78.50"));
    // A zero width hides the centre column without removing it, so the other fields keep their
    // column indices.
    EXPECT_EQ(list->ColWidth(2), 0);  // class 697 has no centres
    EXPECT_EQ(w->statusText(), u8("当前共有1个医保帐户"));

    // Fee lines without 结帐金额, the methods, and no grade statement.
    EXPECT_FALSE(headings(w->msh明细()).contains(u8("结帐金额")));
    // Three rows are the heading and two fee lines of the highlighted outpatient record.
    EXPECT_EQ(w->msh明细()->Rows(), 3);
    EXPECT_TRUE(w->msh明细()->isVisible());
    EXPECT_FALSE(w->msh分档()->isVisible());
    // Each traced statement is checked on its own, so a failure prints the statement that ran the
    // grade calculation.
    for (const QString& s : statements()) EXPECT_FALSE(s.contains(u8("保险结算计算"))) << s.toStdString();
    // Detail and batch output stay disabled on the outpatient nature; the inpatient test expects
    // both enabled.
    EXPECT_EQ(w->action(QStringLiteral("mnuFilePrint"))->isEnabled(), true);
    EXPECT_EQ(w->action(QStringLiteral("mnuFileDetail"))->isEnabled(), false);
    EXPECT_EQ(w->action(QStringLiteral("mnuFileBatch"))->isEnabled(), false);
    saveScreenshot(w, QStringLiteral("records_收费"));
}

TEST_F(RecordsWindow, InpatientListDetailsAndGrades) {
    frm医保结算* w = open();
    // Tab 2 is nature 2, the inpatient checkouts; selecting it reloads the list and the details of
    // its highlighted row.
    w->selectTab(2);
    auto* list = w->msh记录_S();
    ASSERT_EQ(list->Rows(), 2);
    EXPECT_EQ(list->TextMatrix(1, 0), u8("6001"));
    EXPECT_EQ(cell(list, 1, u8("单据号")), u8("J0000001"));
    EXPECT_EQ(cell(list, 1, u8("姓名")), u8("赵六"));
    EXPECT_EQ(cell(list, 1, u8("个人帐户")), u8("200.00"));
    EXPECT_EQ(cell(list, 1, u8("发生费用")), u8("2210.00"));
    EXPECT_EQ(cell(list, 1, u8("统筹报销")), u8("1450.00"));
    // Column 10 carries 科室, which the inpatient statement selects as an empty literal, and a zero
    // width keeps it out of sight.
    EXPECT_EQ(list->ColWidth(10), 0);

    auto* fee = w->msh明细();
    EXPECT_EQ(fee->Rows(), 9);  // 8 fee lines
    // Only the inpatient fee grid has a 结帐金额 heading, at column 9; the outpatient grid lacks it.
    EXPECT_EQ(fee->TextMatrix(0, 9), u8("结帐金额"));
    auto* grade = w->msh分档();
    ASSERT_EQ(grade->Rows(), 4);
    // column() returns the data rows without the heading, hence three band names for four rows.
    EXPECT_EQ(column(grade, 0), (QStringList{u8("起付段"), u8("中段"), u8("高额段")}));
    // Row 2 is the middle band: 1310.00 is its amount and 1048.00 its share at rate 0.80 (1310 ×
    // 0.8 = 1048).
    EXPECT_EQ(grade->TextMatrix(2, 1), u8("1310.00"));
    EXPECT_EQ(grade->TextMatrix(2, 2), u8("1048.00"));
    EXPECT_EQ(grade->TextMatrix(2, 3), u8("0.80"));
    // Each payment row is read as method and amount joined by a space; both lists are sorted, so
    // the check ignores the grid's row order.
    QStringList methods;
    for (int r = 1; r < w->msh预交()->Rows(); ++r)
        methods << w->msh预交()->TextMatrix(r, 0) + u8(" ") + w->msh预交()->TextMatrix(r, 1);
    methods.sort();
    // The amounts add up to the record's 发生费用: 1500 + 200 + 300 + 600 − 390 = 2210.
    QStringList expected{u8("现金 -390"), u8("统筹支付 1500"), u8("医保帐户 200"), u8("冲预交 300"), u8("冲预交 600")};
    expected.sort();
    EXPECT_EQ(methods, expected);
    EXPECT_TRUE(w->msh分档()->isVisible());
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileDetail"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileBatch"))->isEnabled());
    saveScreenshot(w, QStringLiteral("records_结算"));
}

TEST_F(RecordsWindow, DepositListChangesOnlyTheStatusAndCommands) {
    frm医保结算* w = open();
    // Tab 3 is nature 3, the 个人帐户 deposits, which have neither fee lines nor a horizontal
    // splitter.
    w->selectTab(3);
    auto* list = w->msh记录_S();
    ASSERT_EQ(list->Rows(), 2);
    EXPECT_EQ(list->TextMatrix(1, 0), u8("8"));
    EXPECT_EQ(cell(list, 1, u8("姓名")), u8("王五"));
    EXPECT_EQ(cell(list, 1, u8("个人帐户")), u8("200.00"));
    // Fifteen columns match the fifteen fields of the deposit statement, which ends at 个人帐户.
    EXPECT_EQ(list->Cols(), 15);
    EXPECT_FALSE(w->msh明细()->isVisible());
    EXPECT_FALSE(w->picSplitH()->isVisible());
    // No record's methods stay on show.
    EXPECT_EQ(w->msh预交()->Rows(), 2);
    EXPECT_EQ(w->msh预交()->TextMatrix(1, 0), QString());
    // With the sink cleared, LoadDetail on nature 3 must run no statement at all.
    comlib::traceSink().clear();
    w->LoadDetail();
    EXPECT_TRUE(statements().isEmpty());
    EXPECT_EQ(w->statusText(), u8("当前共有1个医保帐户"));
    EXPECT_FALSE(w->action(QStringLiteral("mnuFileDetail"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileExcel"))->isEnabled());
    saveScreenshot(w, QStringLiteral("records_预交"));
}

TEST_F(RecordsWindow, AnEmptyListDisablesTheOutputsAndRunsNoDetailStatement) {
    // Deleting every settlement record leaves the outpatient and inpatient lists empty.
    exec(QStringLiteral("DELETE FROM 保险结算记录"));
    frm医保结算* w = open();
    // Nature 2 is visited before nature 1 so each pass is a real change of tab; reselecting the
    // tab already shown runs nothing, as the next test checks.
    for (int nature : {2, 1}) {
        SCOPED_TRACE(nature);
        comlib::traceSink().clear();
        w->selectTab(nature);
        EXPECT_EQ(w->statusText(), u8("当前共有0个医保帐户"));
        // Both menu commands and toolbar buttons are checked: with no record, none of the outputs
        // may start.
        for (const char* name : {"mnuFilePrint", "mnuFilePreview", "mnuFileExcel", "mnuFileDetail", "mnuFileBatch",
                                 "Print", "Preview"})
            EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
        EXPECT_EQ(statements().size(), 1);  // the list only
        EXPECT_EQ(w->msh记录_S()->TextMatrix(0, 5), nature == 1 ? u8("住院号") : u8("门诊号"));
        EXPECT_EQ(w->msh明细()->Rows(), 2);
        EXPECT_EQ(w->msh预交()->TextMatrix(1, 1), QString());
    }
}

TEST_F(RecordsWindow, TabsReloadOnceAndTheDetailsComeBackWithHalfTheList) {
    frm医保结算* w = open();
    w->resize(1000, 700);
    QApplication::processEvents();
    comlib::traceSink().clear();
    // Reselecting the current tab must not reload, so no statement is traced.
    w->selectTab(1);  // the selected tab again
    EXPECT_TRUE(statements().isEmpty());
    w->selectTab(3);
    // On nature 3 the details are hidden, so this is the list's full height.
    const int full = w->msh记录_S()->height();
    w->selectTab(2);
    EXPECT_TRUE(w->msh明细()->isVisible());
    EXPECT_TRUE(w->msh分档()->isVisible());
    EXPECT_TRUE(w->picSplitV()->isVisible());
    // With the details back, the list takes half that height, within one pixel for rounding.
    EXPECT_NEAR(w->msh记录_S()->height(), full / 2, 1);
}

TEST_F(RecordsWindow, CentreColumnFollowsTheClassAfterReloadAndSort) {
    // 具有中心=1 on class 697 turns the centre column on.
    exec(QStringLiteral("UPDATE 保险类别 SET 具有中心=1 WHERE 序号=697"));
    frm医保结算* w = open();
    // ColWidth reports twips; 1000 twips is about 66.7 pixels, so a whole-pixel width lands within
    // 15 twips, one pixel.
    EXPECT_NEAR(w->msh记录_S()->ColWidth(2), 1000, 15);  // in whole pixels
    // Reloading must keep the width, not reset it.
    w->LoadRecords();
    EXPECT_NEAR(w->msh记录_S()->ColWidth(2), 1000, 15);
    // The window is closed and opened again so the reset 具有中心 value is read afresh.
    w->close();
    QApplication::processEvents();
    exec(QStringLiteral("UPDATE 保险类别 SET 具有中心=0 WHERE 序号=697"));
    w = open();
    // The centre column must stay hidden after a sort and after a reload.
    w->headerClick(1);
    EXPECT_EQ(w->msh记录_S()->ColWidth(2), 0);
    w->LoadRecords();
    EXPECT_EQ(w->msh记录_S()->ColWidth(2), 0);
    // Another class handed to the open window has no entry: no centres.
    settlements::frm医保结算::ShowForm(nullptr, 901);
    // ShowForm on the open window changes its class to 901 without rebuilding the class list, and
    // class 901 has no entry, so the column stays hidden.
    EXPECT_EQ(w->cmb险类()->count(), 1);  // the class list is kept
    w->LoadRecords();
    EXPECT_EQ(w->msh记录_S()->ColWidth(2), 0);
    EXPECT_EQ(w->insure(), 901);
}

TEST_F(RecordsWindow, SplittersKeepAThousandTwipsToEachNeighbour) {
    frm医保结算* w = open();
    w->resize(1000, 700);
    w->selectTab(2);
    QApplication::processEvents();
    // Pixels times 15 give twips; both panes start above 1300 twips, so the cases below have room
    // to move or be refused.
    ASSERT_GT(w->msh记录_S()->height() * 15, 1300);
    ASSERT_GT(w->msh明细()->height() * 15, 1300);
    // Offsets in twips from the current layout: a bar that would leave
    // 900 twips to a neighbour stays put, one that leaves 1100 moves.
    auto listH = [w] { return w->msh记录_S()->height() * 15; };
    // Space below the horizontal bar: from its bottom edge to the fee grid's bottom edge, in
    // twips.
    auto detailBelow = [w] {
        return (w->msh明细()->y() + w->msh明细()->height() - w->picSplitH()->y() - w->picSplitH()->height()) * 15;
    };
    auto gradeW = [w] { return w->msh分档()->width() * 15; };
    // The vertical bar's x is the width left to the fee grid on its left.
    auto detailW = [w] { return w->picSplitV()->x() * 15; };
    // twips is a function rather than a value because every offset is worked out from where the
    // previous case left the bars; for example 2000 twips below the bar gives a drag of 1100,
    // which leaves 900 and is refused.
    struct Case { const char* what; bool horizontal; std::function<int()> twips; bool moves; };
    const Case cases[] = {
        {"bar up 300 twips", true, [] { return -300; }, true},
        {"bar down leaving 900 below", true, [&] { return detailBelow() - 900; }, false},
        {"bar down leaving 1100 below", true, [&] { return detailBelow() - 1100; }, true},
        {"bar up leaving a 900 list", true, [&] { return 900 - listH(); }, false},
        {"bar up leaving a 1100 list", true, [&] { return 1100 - listH(); }, true},
        {"vertical bar leaving 900 of details", false, [&] { return 900 - detailW(); }, false},
        {"vertical bar left 600", false, [] { return -600; }, true},
        {"vertical bar leaving 900 to the right", false, [&] { return gradeW() - 900; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect before = c.horizontal ? w->picSplitH()->geometry() : w->picSplitV()->geometry();
        // dragSplitH and dragSplitV report whether the bar moved; the geometry check below
        // confirms that report.
        const bool moved = c.horizontal ? w->dragSplitH(c.twips()) : w->dragSplitV(c.twips());
        EXPECT_EQ(moved, c.moves);
        const QRect after = c.horizontal ? w->picSplitH()->geometry() : w->picSplitV()->geometry();
        if (!c.moves) EXPECT_EQ(after.topLeft(), before.topLeft());
        else EXPECT_NE(after.topLeft(), before.topLeft());
    }
    saveScreenshot(w, QStringLiteral("records_splitters"));
}

TEST_F(RecordsWindow, HeaderSortsAmountsByValueAndToggles) {
    // Outpatient settlements today: 78.50 (5001), 20.00 (5091), 100.00 (5093)
    // and the reversal 5092 of a 100.00 charge.
    exec(QString::fromUtf8(kFourOutpatientRecords));
    // What the payment grid shows.
    auto methods = [](frm医保结算* w) {
        // Rows from 1 on, each as method and amount joined by a space, all joined by commas.
        QStringList out;
        for (int r = 1; r < w->msh预交()->Rows(); ++r)
            out << w->msh预交()->TextMatrix(r, 0) + u' ' + w->msh预交()->TextMatrix(r, 1);
        return out.join(u',');
    };
    frm医保结算* w = open();
    auto* list = w->msh记录_S();
    // Five rows: the heading and the four records.
    ASSERT_EQ(list->Rows(), 5);
    int col = -1;
    // The column is found by its heading text, so the test does not depend on column order.
    for (int c = 0; c < list->Cols(); ++c)
        if (list->TextMatrix(0, c) == u8("发生费用")) col = c;
    ASSERT_GE(col, 0);
    // The reversal record is stored negated: it shows '退' and its negative amounts.
    int reversals = 0;
    for (int r = 1; r < list->Rows(); ++r)
        if (list->TextMatrix(r, 0) == u8("5092")) {
            ++reversals;
            EXPECT_EQ(cell(list, r, u8("收退标志")), u8("退"));
            EXPECT_EQ(cell(list, r, u8("发生费用")), u8("-100.00"));
            EXPECT_EQ(cell(list, r, u8("个人帐户")), u8("-5.00"));
            EXPECT_EQ(cell(list, r, u8("进入统筹")), u8("-100.00"));
        }
    // Exactly one row holds 5092, so its checks above ran once.
    EXPECT_EQ(reversals, 1);
    // Three clicks give ascending, descending and ascending again; sortText names the field and
    // adds DESC for the descending order.
    w->headerClick(col);
    EXPECT_EQ(w->sortText(), u8("发生费用"));
    QStringList asc = column(list, col);
    w->headerClick(col);
    EXPECT_EQ(w->sortText(), u8("发生费用 DESC"));
    QStringList desc = column(list, col);
    w->headerClick(col);
    EXPECT_EQ(w->sortText(), u8("发生费用"));
    EXPECT_EQ(column(list, col), asc);
    // The reversed descending list must equal the ascending one, so both directions order the same
    // values.
    std::reverse(desc.begin(), desc.end());
    EXPECT_EQ(asc, desc);
    // This is an order by value: as plain text, "100.00" would come before "20.00".
    EXPECT_EQ(asc, (QStringList{u8("-100.00"), u8("20.00"), u8("78.50"), u8("100.00")}));

    // A left click on the heading sorts; a right click does not.
    QHeaderView* header = list->horizontalHeader();
    // A point 5 pixels into the section, at half the header's height, in viewport coordinates, so
    // the simulated clicks land on this heading.
    const QPoint at(header->sectionViewportPosition(col) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, at);
    // The right click leaves the sort as it was.
    EXPECT_EQ(w->sortText(), u8("发生费用"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(w->sortText(), u8("发生费用 DESC"));
    // The details follow the highlighted row into its new place.
    EXPECT_EQ(list->TextMatrix(list->Row(), 0), QStringLiteral("5093"));
    EXPECT_EQ(methods(w), u8("现金 100"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // After the toggle back to ascending, the highlighted row is 5092 and the grid shows its
    // negative cash.
    EXPECT_EQ(list->TextMatrix(list->Row(), 0), QStringLiteral("5092"));
    EXPECT_EQ(methods(w), u8("现金 -100"));

    w->selectTab(2);
    // On nature 2 the heading of column 1 sorts by 科室 and then 单据号, not by that column alone.
    w->headerClick(1);
    EXPECT_EQ(w->sortText(), u8("科室,单据号"));
}

// An amount column with an overflowing and an empty cell, sorted by the
// operator's clicks on its heading: by value on screen and in the workbook.
TEST_F(RecordsWindow, HeaderSortPlacesTheMaskAndEmptyCellsOnScreenAndInExcel) {
    exec(QString::fromUtf8(kFourOutpatientRecords));
    // 5091 gets 9.5, 5092 a NULL amount, and 5093 gets 2000000, seven integer digits against the
    // six of its '999990.00' format, so it shows as the mask; 5001 keeps 10.00.
    exec(QStringLiteral("UPDATE 保险结算记录 SET 个人帐户支付=9.5 WHERE 记录ID=5091"));
    exec(QStringLiteral("UPDATE 保险结算记录 SET 个人帐户支付=NULL WHERE 记录ID=5092"));
    exec(QStringLiteral("UPDATE 保险结算记录 SET 个人帐户支付=2000000 WHERE 记录ID=5093"));
    frm医保结算* w = open();
    auto* list = w->msh记录_S();
    int col = -1;
    for (int c = 0; c < list->Cols(); ++c)
        if (list->TextMatrix(0, c) == u8("个人帐户")) col = c;
    ASSERT_GE(col, 0);
    QHeaderView* header = list->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(col) + 5, header->height() / 2);
    // The column as the workbook holds it, below its heading.
    auto exported = [&] {
        print::outputLog().clear();
        w->action(QStringLiteral("mnuFileExcel"))->trigger();
        QStringList out;
        // With no output written, the empty list fails the comparison below.
        if (!print::outputLog().last()) return out;
        const auto cells = readFirstSheet(print::outputLog().last()->file);
        QString letters;
        int row = 0;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.value().text == u8("个人帐户")) {
                const QString ref = it.key();
                const auto digits = std::find_if(ref.begin(), ref.end(), [](QChar ch) { return ch.isDigit(); });
                letters = ref.left(digits - ref.begin());
                row = ref.mid(digits - ref.begin()).toInt();
            }
        for (int r = row + 1; r <= row + 4; ++r) out << cells.value(letters + QString::number(r)).text;
        return out;
    };
    // The workbook holds the amounts as numbers, the mask as its text.
    const QStringList shown{QString(), u8("9.50"), u8("10.00"), u8("##########")};
    const QStringList held{QString(), u8("9.5"), u8("10"), u8("##########")};
    // The first click sorts ascending and the second descending; the descending lists are
    // reversed, so both compare with the ascending order: empty first, the mask last.
    for (bool descending : {false, true}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QStringList screen = column(list, col), workbook = exported();
        if (descending) {
            std::reverse(screen.begin(), screen.end());
            std::reverse(workbook.begin(), workbook.end());
        }
        EXPECT_EQ(screen, shown) << w->sortText().toStdString();
        EXPECT_EQ(workbook, held) << w->sortText().toStdString();
    }
}

TEST_F(RecordsWindow, DisabledClassGivesAnInertWindow) {
    // 是否禁止=1 leaves no usable class, so the window opens inert.
    exec(QStringLiteral("UPDATE 保险类别 SET 是否禁止=1 WHERE 序号=697"));
    comlib::traceSink().clear();
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    // The prompt is shown once, when the window opens.
    EXPECT_EQ(ui->prompts(), QStringList{u8("没有可用保险类别，不能使用本功能。")});
    EXPECT_TRUE(w->inert());
    EXPECT_EQ(w->cmb险类()->count(), 0);
    EXPECT_EQ(statements().size(), 1);  // the class only
    // Refresh, find, tab change and correction must all do nothing, so the count of traced
    // statements stays at 1.
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    w->action(QStringLiteral("mnuViewFind"))->trigger();  // no dialog either
    w->selectTab(2);
    w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
    EXPECT_EQ(statements().size(), 1);
    // The list keeps only its heading and one empty row.
    EXPECT_EQ(w->msh记录_S()->Rows(), 2);
    EXPECT_EQ(w->msh记录_S()->TextMatrix(1, 1), QString());
    for (const char* name : {"mnuFilePrint", "mnuFilePreview", "mnuFileExcel", "mnuFileDetail", "mnuFileBatch"})
        EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
    // A second ShowForm brings the same window forward, without a message.
    settlements::frm医保结算::ShowForm(nullptr, 697);
    // The second ShowForm returns the same instance and adds no prompt.
    EXPECT_EQ(settlements::frm医保结算::instance(), w);
    EXPECT_EQ(ui->prompts().size(), 1);
}

TEST_F(RecordsWindow, ViewTogglesAndWindowState) {
    frm医保结算* w = open();
    QAction* button = w->action(QStringLiteral("mnuViewToolButton"));
    QAction* text = w->action(QStringLiteral("mnuViewToolText"));
    QAction* status = w->action(QStringLiteral("mnuViewStatus"));
    // Button text is on at opening, so the first trigger turns it off and clears the Print
    // button's text; the second brings 打印 back.
    text->trigger();
    EXPECT_FALSE(text->isChecked());
    EXPECT_EQ(w->action(QStringLiteral("Print"))->text(), QString());
    text->trigger();
    EXPECT_EQ(w->action(QStringLiteral("Print"))->text(), u8("打印"));
    // Hiding the toolbar disables the text toggle and moves the tab strip to the top, y 0.
    button->trigger();
    EXPECT_FALSE(w->cbr()->isVisible());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_EQ(w->tab性质()->y(), 0);
    button->trigger();
    EXPECT_TRUE(w->cbr()->isVisible());
    status->trigger();
    EXPECT_FALSE(w->stbThis()->isVisible());
    status->trigger();
    // The shortcuts and the tooltip are checked on the actions themselves, not through their
    // menus.
    EXPECT_EQ(w->action(QStringLiteral("mnuFilePrint"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(w->action(QStringLiteral("mnuViewFind"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(w->action(QStringLiteral("mnuViewRefresh"))->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(w->action(QStringLiteral("Find"))->toolTip(), u8("查找医保帐户"));

    // The size is stored on close and restored by the next open.
    w->resize(777, 555);
    w->close();
    QApplication::processEvents();
    w = open();
    EXPECT_EQ(w->size(), QSize(777, 555));
}

}  // namespace
}  // namespace kv::test
