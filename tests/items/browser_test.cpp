// The catalogue browser: the annotation's seven values, where the lists
// open, find, sort memory, confirmation, and the grid's cell button.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QStandardItemModel>

#include "items/frm保险项目选择.h"
#include "items_fixture.h"
#include "platform/ui/listview.h"
#include "support/selection_moves.h"

using namespace kv;
using kv::items::frm保险项目选择;
using kv::test::u8;

namespace {

class BrowserTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // The browser keeps its remembered code and sort in static state, cleared here and in
        // TearDown so tests don't affect each other.
        frm保险项目选择::ResetMemory();
        // Any error reported during a test becomes a test failure; the policy then returns 0.
        comlib::setErrPolicy([](const kv::Error& e) { ADD_FAILURE() << e.what(); return 0; });
    }
    void TearDown() override {
        frm保险项目选择::ResetMemory();
        frm保险项目选择::setCatalogueReader({});
        ItemsTest::TearDown();
    }
    static QString text(const frm保险项目选择& b, int row, int col) {
        // Reads the display text of a detail cell.
        return b.lvwDetail()->model()->index(row, col).data().toString();
    }
    static QStringList codes(const frm保险项目选择& b) {
        QStringList out;
        for (int r = 0; r < b.lvwDetail()->model()->rowCount(); ++r) out << text(b, r, 0);
        return out;
    }
    static QString currentClass(const frm保险项目选择& b) {
        return b.lvwClass()->text(b.lvwClass()->selectedIndex());
    }
    void chooseClass(frm保险项目选择& b, const char* code) {
        // Class entries are keyed by '_' plus the class code; -1 means the class is missing.
        const int found = b.lvwClass()->indexOfKey(u8("_") + u8(code));
        ASSERT_GE(found, 0);
        b.lvwClass()->select(found);
        // The detail list is filled explicitly after the selection.
        b.FillDetail();
    }
};

TEST_F(BrowserTest, TheAnnotationGivesSevenValues) {
    exec(u8("INSERT INTO 保险支付大类 (ID, 险类, 编码, 名称, 简码) VALUES (9, 697, '09', '测试', 'CS')"));
    exec(u8("INSERT INTO 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) VALUES "
            "(697, 'T1', 'a', 'A', '09', 'a|b|c'), (697, 'T2', 'b', 'B', '09', '1|2|3|4|5|6|7|8|'),"
            "(697, 'T3', 'c', 'C', '09', '1|2|3|4|5|6|7'), (697, 'T4', 'd', 'D', '09', NULL)"));
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    chooseClass(b, "09");
    const auto values = [&](int row) {
        QStringList v;
        // Columns 3 to 9 hold the seven annotation values.
        for (int c = 3; c < 10; ++c) v << text(b, row, c);
        return v.join(u'|');
    };
    // A part counts only when a '|' follows it: 'a|b|c' gives a and b and then five empty values,
    // and the seventh of '1|2|3|4|5|6|7' is empty, while '1|2|3|4|5|6|7|8|' gives 1 to 7. NULL
    // gives seven empty values.
    EXPECT_EQ(values(0), u8("a|b|||||"));
    EXPECT_EQ(values(1), u8("1|2|3|4|5|6|7"));
    EXPECT_EQ(values(2), u8("1|2|3|4|5|6|"));
    EXPECT_EQ(values(3), u8("||||||"));
    // Three leading columns plus the seven values; the last header is 附7.
    EXPECT_EQ(b.lvwDetail()->model()->columnCount(), 10);
    EXPECT_EQ(b.lvwDetail()->model()->headerData(9, Qt::Horizontal).toString(), u8("附7"));
}

TEST_F(BrowserTest, TheListsOpenOnTheRememberedCode) {
    const struct {
        const char* remembered;
        const char* klass;
        const char* item;
    } cases[] = {{"", "01", "XY0001"}, {"ZL0002", "03", "ZL0002"}, {"ZL00", "03", "ZL0001"}, {"QQ", "01", "XY0001"}};
    for (const auto& c : cases) {
        frm保险项目选择::mstrCode() = u8(c.remembered);
        frm保险项目选择 b(697);
        ASSERT_TRUE(b.load());
        EXPECT_EQ(currentClass(b), u8(c.klass)) << c.remembered;
        EXPECT_EQ(b.selectedCode(), u8(c.item)) << c.remembered;
    }
}

// A click on a big class, or a move to it with the keys, lists its items.
TEST_F(BrowserTest, AClickOrAKeyOnABigClassListsItsItems) {
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    b.show();
    QApplication::setActiveWindow(&b);
    QTreeView* view = b.lvwClass()->details();
    // Finds the model row of class 03 by its key in order to click it.
    const QModelIndex of03 = b.lvwClass()->model()->index(b.lvwClass()->indexOfKey(u8("_03")), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(of03).center());
    EXPECT_EQ(currentClass(b), u8("03"));
    EXPECT_EQ(codes(b), (QStringList{u8("ZL0001"), u8("ZL0002"), u8("ZL0003")}));
    // Home moves to the first class, and the detail list switches to that class's items.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(currentClass(b), u8("01"));
    EXPECT_EQ(b.selectedCode(), u8("XY0001"));
    EXPECT_FALSE(codes(b).contains(u8("ZL0001")));
}

// The item list under the operator's hand: whatever moved the highlight,
// 确定 takes the highlighted code.
TEST_F(BrowserTest, EveryMoveOfTheItemListConfirmsTheHighlightedCode) {
    for (const auto& m : kv::test::selectionMoves(3, u8("ZL0003"), 2)) {
        SCOPED_TRACE(m.name);
        // Clears the remembered code so every run opens on the default list.
        frm保险项目选择::mstrCode().clear();
        frm保险项目选择 b(697);
        ASSERT_TRUE(b.load());
        b.show();
        QApplication::setActiveWindow(&b);
        chooseClass(b, "03");
        QTreeView* view = b.lvwDetail();
        view->setFocus();
        kv::test::clickRow(view, m.from);
        m.act(view);
        ASSERT_EQ(kv::test::highlightedRow(view), m.now);
        QTest::mouseClick(b.cmdOK(), Qt::LeftButton);
        EXPECT_EQ(b.result(), QDialog::Accepted);
        EXPECT_EQ(frm保险项目选择::mstrCode(), codes(b).value(m.now));
        // Rows 0 to 2 of class 03 are ZL0001 to ZL0003, so the confirmed code follows the
        // highlighted row.
        EXPECT_EQ(frm保险项目选择::mstrCode(), QStringLiteral("ZL000%1").arg(m.now + 1));
    }
}

// The labels' access keys reach the controls they label: the two lists'
// views and the find box; a key in the list then moves in it.
TEST_F(BrowserTest, TheAccessKeysReachTheListsAndTheFindBox) {
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    b.show();
    QApplication::setActiveWindow(&b);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    const struct {
        Qt::Key key;
        QWidget* reached;
    } keys[] = {{Qt::Key_F, b.txtFind()}, {Qt::Key_K, b.lvwClass()->details()}, {Qt::Key_D, b.lvwDetail()},
                {Qt::Key_K, b.lvwClass()->details()}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.reached->objectName().toStdString());
        // Alt plus the key is sent to whatever holds focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), k.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), k.reached);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // End, with focus in the class list, selects its last class.
    EXPECT_EQ(currentClass(b), b.lvwClass()->text(b.lvwClass()->count() - 1));
}

TEST_F(BrowserTest, FindPrefersACodePrefixThenMatchesTheOtherColumnsCaseSensitively) {
    exec(u8("INSERT INTO 保险支付大类 (ID, 险类, 编码, 名称, 简码) VALUES (9, 697, '09', '测试', 'CS')"));
    exec(u8("INSERT INTO 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) VALUES "
            "(697, 'A1', 'ABC名', 'X', '09', ''), (697, 'A2', 'n', 'abx', '09', ''), (697, 'AB9', 'm', 'Y', '09', '')"));
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    chooseClass(b, "09");
    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {{"  ab ", "AB9"}, {"abc", "A1"}, {"a?c名", "A1"}, {"ZZZ", "A1"}, {"", "A1"}};
    for (const auto& c : cases) {
        b.txtFind()->setText(u8(c.typed));
        EXPECT_EQ(b.selectedCode(), u8(c.selected)) << c.typed;
    }
}

TEST_F(BrowserTest, ATypedTextThatIsNoPatternFindsNothingAndRaisesNothing) {
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    chooseClass(b, "03");
    b.show();
    // Focuses the find box so the typed keys reach it.
    QTest::mouseClick(b.txtFind(), Qt::LeftButton);
    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {{"[", "ZL0001"}, {"[a", "ZL0001"}, {"[!", "ZL0001"}, {"x[", "ZL0001"},
                 {"zl0002", "ZL0002"}, {"a[", "ZL0002"}, {"[x]c", "ZL0002"}};
    for (const auto& c : cases) {
        b.txtFind()->selectAll();
        QTest::keyClick(b.txtFind(), Qt::Key_Backspace);
        QTest::keyClicks(b.txtFind(), u8(c.typed));
        EXPECT_EQ(b.selectedCode(), u8(c.selected)) << c.typed;
    }
}

TEST_F(BrowserTest, ConfirmCancelAndTheRememberedSortOutliveTheWindow) {
    // Cancel leaves the code as it was.
    ui->dialog("frm保险项目选择", [](QDialog& d) {
        QTest::mouseClick(static_cast<frm保险项目选择&>(d).cmdCancel(), Qt::LeftButton);
        return d.result();
    });
    QString code = u8("KEEP");
    // A cancel returns false and leaves the caller's code untouched.
    EXPECT_FALSE(frm保险项目选择::GetCode(code, 697));
    EXPECT_EQ(code, u8("KEEP"));

    // Sort by name descending, then confirm the row Enter finds.
    ui->dialog("frm保险项目选择", [this](QDialog& d) {
        auto& b = static_cast<frm保险项目选择&>(d);
        chooseClass(b, "03");
        // The first call sorts column 1 (name) and the second reverses it, giving descending
        // order.
        b.SortDetail(1);
        b.SortDetail(1);
        EXPECT_EQ(codes(b), (QStringList{u8("ZL0003"), u8("ZL0002"), u8("ZL0001")}));
        kv::test::saveScreenshot(&b, QStringLiteral("items_catalogue_browser"));
        // The short code xcg finds ZL0002, and Enter confirms it.
        b.txtFind()->setText(u8("xcg"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(b.txtFind(), &enter);
        return d.result();
    });
    EXPECT_TRUE(frm保险项目选择::GetCode(code, 697));
    EXPECT_EQ(code, u8("ZL0002"));

    // The next opening keeps the sort and the code.
    frm保险项目选择 again(697);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(codes(again), (QStringList{u8("ZL0003"), u8("ZL0002"), u8("ZL0001")}));
    EXPECT_EQ(again.selectedCode(), u8("ZL0002"));
}

TEST_F(BrowserTest, TheListPrintCarriesTheBigClassThePrinterAndTheServerDate) {
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());
    chooseClass(b, "03");
    const print::kvPrintLvw obj = b.printObject();
    EXPECT_EQ(obj.Title.Text, u8("保险项目"));
    EXPECT_EQ(obj.Body.objData, b.lvwDetail());
    EXPECT_EQ(obj.UnderAppItems.lines(), QStringList{u8("医保大类：03")});
    // The footer names the fixture's operator and the server's date.
    EXPECT_EQ(obj.BelowAppItems.lines(), (QStringList{u8("打印人：张三"), u8("打印时间：2026年03月10日")}));
}

TEST_F(BrowserTest, TheRefreshReplacesTheCatalogueOnlyAfterARead) {
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    // The whole 697 catalogue as one string sorted by code, so any write at all changes it.
    const auto catalogue = [this] {
        return scalar(u8("SELECT group_concat(编码 || '/' || 名称 || '/' || COALESCE(附注, ''), ',') FROM "
                         "(SELECT * FROM 保险项目 WHERE 险类=697 ORDER BY 编码)")).toText();
    };
    const QString before = catalogue();
    frm保险项目选择 b(697);
    ASSERT_TRUE(b.load());

    // Without a reader nothing is written.
    ui->answer(ui::vbYes, u8("本操作可能会花比较长的时间"));
    // With no reader set, the refresh writes nothing and the window title stays the same.
    b.cmdRequery_Click();
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(b.windowTitle(), u8("医保项目选择"));

    const QString longName = QString(30, QChar(0x836F));  // 60 bytes
    bool failSecond = false;
    // The reader fills the work recordset with two rows: a long name and short code on N1, and a
    // quote in N2's name.
    frm保险项目选择::setCatalogueReader([&](RecordsetPtr& work) {
        work->appendRow({Variant(u8("01")), Variant(u8("N1")), Variant(longName), Variant(u8("ABCDEFGHIJKL")),
                         Variant(u8("x|y|"))});
        work->appendRow({Variant(u8("02")), Variant(failSecond ? u8("BAD") : u8("N2")), Variant(u8("it's")),
                         Variant(), Variant()});
        return true;
    });
    // The trigger makes the insert of code BAD fail, which stands for a failure partway through
    // the refresh.
    exec(u8("CREATE TRIGGER no_bad BEFORE INSERT ON 保险项目 WHEN NEW.编码='BAD' "
            "BEGIN SELECT RAISE(ABORT, 'ORA-20001: 拒绝'); END"));
    failSecond = true;
    ui->answer(ui::vbYes, u8("本操作可能会花比较长的时间"));
    b.cmdRequery_Click();
    EXPECT_EQ(catalogue(), before);  // a failing insert keeps the old catalogue
    EXPECT_EQ(b.windowTitle(), u8("医保项目选择"));

    failSecond = false;
    ui->answer(ui::vbYes, u8("本操作可能会花比较长的时间"));
    b.cmdRequery_Click();
    frm保险项目选择::setCatalogueReader({});
    // The stored name keeps the first 20 characters of the long one, and the quote survives as
    // stored.
    EXPECT_EQ(catalogue(), QString(u8("N1/") + longName.left(20) + u8("/,N2/it's/")));
    // The short code is cut to 10 characters.
    EXPECT_EQ(scalar(u8("SELECT 简码 FROM 保险项目 WHERE 编码='N1'")).toText(), u8("ABCDEFGHIJ"));
    EXPECT_EQ(ui->prompts().last(), u8("更新完成。"));
    EXPECT_EQ(currentClass(b), u8("01"));
    // Only N1 is listed, since N2 belongs to class 02.
    EXPECT_EQ(codes(b), QStringList{u8("N1")});
}

TEST_F(BrowserTest, AnIncrementalDownloadIsOfferedOnlyWhenTheClassHasRows) {
    frm保险项目选择 b(697);
    // 险类 1 has no rows, so nothing is asked and false is returned.
    EXPECT_FALSE(b.Ask增量下载(1));  // no rows: no question
    EXPECT_TRUE(ui->shown().empty());
    ui->answer(ui::vbYes, u8("由于已存在数据"));
    EXPECT_TRUE(b.Ask增量下载(697));
    ui->answer(ui::vbNo, u8("由于已存在数据"));
    EXPECT_FALSE(b.Ask增量下载(697));
    // The probe that decides whether any rows exist.
    EXPECT_TRUE(traced().contains(u8("Select 1 From 保险项目 Where 险类=697 And Rownum<2")));
}

TEST_F(BrowserTest, NothingSelectedIsRefusedAndThePassedClassIsListed) {
    gintInsure = 1;  // a host call changed the current class
    {
        frm保险项目选择 other(697);
        ASSERT_TRUE(other.load());
        // The window lists the 险类 it was given, not the global one.
        EXPECT_EQ(currentClass(other), u8("01"));
    }
    exec(u8("DELETE FROM 保险项目"));
    frm保险项目选择 empty(697);
    ASSERT_TRUE(empty.load());
    // The class list is still filled even though no items remain.
    EXPECT_GT(empty.lvwClass()->count(), 0);
    empty.Confirm();
    EXPECT_EQ(ui->prompts().last(), u8("没有选择项目！"));
    // Refused: no confirmation flag is set.
    EXPECT_FALSE(empty.mblnOK());
}

TEST_F(BrowserTest, TheGridsCellButtonFillsTheChosenCode) {
    open();
    click("D5");
    // The grid row of item 201; 0 or less would mean the item is not shown.
    const int row = rowOf(201);
    ASSERT_GT(row, 0);
    // The browser opened by the cell button selects XY0002 in class 01 and confirms it.
    ui->dialog("frm保险项目选择", [this](QDialog& d) {
        auto& b = static_cast<frm保险项目选择&>(d);
        chooseClass(b, "01");
        b.txtFind()->setText(u8("XY0002"));
        b.Confirm();
        return d.result();
    });
    grid().setRow(row);
    grid().setCol(items::col::医保项目编码);
    // Emitting the signal stands for clicking the button of the current cell.
    emit grid().cellButtonClick();
    EXPECT_EQ(cell(row, items::col::医保项目编码), u8("XY0002"));
    EXPECT_EQ(cell(row, items::col::医保项目名称), u8("硝苯地平片"));
    EXPECT_EQ(cell(row, items::col::医保大类名称), u8("01.西药"));
    // The row is marked 新增 once it gets a code.
    EXPECT_EQ(cell(row, items::col::是否修改), u8("新增"));
}

}  // namespace
