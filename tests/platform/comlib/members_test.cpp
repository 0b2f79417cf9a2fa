// Members of the common functions and control helpers used by the disease
// windows, and the statement selector of the database object.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QTest>
#include <QApplication>

#include "platform/comlib/comlib.h"
#include "platform/comlib/sqlselect.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/settings/registry.h"
#include "support/test_support.h"
#include "support/selection_moves.h"
#include "platform/comlib/sqlselect_popup.h"

using namespace kv;
using namespace kv::comlib;
using kv::test::u8;

namespace {

// Each text, including one mixing a roman numeral with ASCII letters and the empty string, must
// give the same code from CommFun::SpellCode as from hostschema::spellCode. One fixed result is
// then pinned, so a change made to both functions together is still caught.
TEST(CommFunMembers, SpellCodeIsTheHostFunctionsImplementation) {
    CommFun fun;
    for (const char* text : {"慢性肾衰竭", "高血压病", "Ⅱ型糖尿病a1", "痔疮", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fun.SpellCode(u8(text)), hostschema::spellCode(u8(text)));
    }
    EXPECT_EQ(fun.SpellCode(u8("慢性肾衰竭")), QStringLiteral("MXSSJ"));
}

// Per the expected strings, an unset or "0" 输入匹配 setting gives a contains match ('%value%') and
// "1" gives a prefix match ('value%'). The value is upper-cased to match the Upper() around the
// column, and an empty alias drops the "A." prefix.
TEST(CommFunMembers, GetLikeUpperCasesDoublesApostrophesAndFollowsTheInputMatching) {
    test::TempSettings settings;
    CommFun fun;
    struct Case {
        const char* match;  // "" = not set
        const char* alias;
        const char* value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"", "A", "gxy", "Upper(A.编码) Like '%GXY%'"},
        {"0", "A", "o'b", "Upper(A.编码) Like '%O''B%'"},
        {"1", "A", "gxy", "Upper(A.编码) Like 'GXY%'"},
        {"1", "", "x", "Upper(编码) Like 'X%'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The setting is only ever written, never reset, so a case with an empty match inherits
        // the previous case's value; the unset case must therefore stay first in the list.
        if (*c.match)
            registry::SaveSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共模块\\操作"),
                                  QStringLiteral("输入匹配"), QString::fromUtf8(c.match));
        // "o'b" comes back as O''B: the apostrophe is doubled inside the quoted literal as well as
        // upper-cased.
        EXPECT_EQ(fun.GetLike(u8(c.alias), QStringLiteral("编码"), u8(c.value)), u8(c.expected));
    }
}

// Each refused text must produce exactly one message whose prompt starts with the caption passed
// last; each accepted text must produce no message at all.
TEST(CommFunMembers, IntIsValidRefusesWhatIsNotAnAmountOfTheAllowedShape) {
    test::ScriptedUi ui;
    CommFun fun;
    struct Case {
        const char* text;
        int digits;
        bool positive;
        bool decimals;
        bool valid;
    };
    // Worked cases: "123456789" has nine integer digits and fails the limit of 8, while
    // "00012345678" passes, so leading zeros do not count toward it. "-5" passes only when the
    // positive flag is false. "2.0" passes with decimals refused but "1.5" does not. "1e5", "."
    // and "" are refused.
    const std::vector<Case> cases = {
        {"12345.6", 8, true, true, true},   {"0", 8, true, true, true},
        {"123456789", 8, true, true, false}, {"00012345678", 8, true, true, true},
        {"-5", 8, true, true, false},        {"-5", 8, false, true, true},
        {"1.5", 8, true, false, false},      {"2.0", 8, true, false, true},
        {"abc", 8, true, true, false},       {"1e5", 8, true, true, false},
        {".", 8, true, true, false},         {"", 8, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the messages recorded by the previous case, so the count check below sees only
        // this case's messages.
        ui->clear();
        EXPECT_EQ(fun.IntIsValid(u8(c.text), c.digits, c.positive, c.decimals, nullptr, u8("封顶线金额")), c.valid);
        ASSERT_EQ(ui->shown().size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_TRUE(ui->shown()[0].message.prompt.startsWith(u8("封顶线金额")));
        }
    }
}

// Letters, digits, key codes 8 and 13, and a CJK character must come back unchanged in text mode;
// only the apostrophe's key code is set to 0.
TEST(ControlMembers, TxtCheckKeyPressZeroesTheApostropheInTextMode) {
    Control control;
    QLineEdit edit;
    for (int key : {int('A'), int('1'), 8, 13, 0x4E2D}) {
        int k = key;
        control.TxtCheckKeyPress(&edit, k, m文本式);
        EXPECT_EQ(k, key);
    }
    int apostrophe = '\'';
    control.TxtCheckKeyPress(&edit, apostrophe, m文本式);
    EXPECT_EQ(apostrophe, 0);
}

// The first sort on a column is ascending and a repeat on the same column flips it to descending.
// Switching to another column starts ascending again. The checks read the model's rows, so the
// model itself must be reordered, not just the view.
TEST(ControlMembers, LvwSortColumnSortsAndFlipsOnTheSameColumn) {
    Control control;
    QTreeView list;
    QStandardItemModel model(0, 2);
    for (auto [a, b] : {std::pair{"B", "1"}, {"C", "3"}, {"A", "2"}})
        model.appendRow({new QStandardItem(QString::fromUtf8(a)), new QStandardItem(QString::fromUtf8(b))});
    list.setModel(&model);
    auto column = [&](int c) {
        QString s;
        for (int r = 0; r < model.rowCount(); ++r) s += model.item(r, c)->text();
        return s;
    };
    control.LvwSortColumn(&list, 0);
    EXPECT_EQ(column(0), QStringLiteral("ABC"));
    control.LvwSortColumn(&list, 0);
    EXPECT_EQ(column(0), QStringLiteral("CBA"));
    control.LvwSortColumn(&list, 1);
    EXPECT_EQ(column(1), QStringLiteral("123"));
    // After sorting by column 1 the rows are (B,1),(A,2),(C,3), so column 0 reads "BAC".
    EXPECT_EQ(column(0), QStringLiteral("BAC"));
    // With two columns, index 5 is out of range; the previous order must survive untouched.
    control.LvwSortColumn(&list, 5);  // no such column: nothing happens
    EXPECT_EQ(column(1), QStringLiteral("123"));
}

// The fixture leaves 保险病种 with three rows. Two have 险类 697, and one has 险类 901 while reusing code
// A01, so a missing 险类 filter would show up as an extra row.
class SqlSelect : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10.20"), false);
        db->execScript(QStringLiteral("DELETE FROM 保险病种; INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES "
                                      "(1,697,'A01','伤寒'),(2,697,'A02','霍乱'),(3,901,'A01','别类');"));
        // Installs this connection where Database finds it; TearDown clears it again so no
        // connection outlives the test.
        setConnection(db);
    }
    void TearDown() override { setConnection(nullptr); }
    test::ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    Database database;
    // The [1] marker is filled from the first value passed to ShowSQLSelect. With 697 the dialog
    // lists A01 伤寒 (ID 1) and then A02 霍乱 (ID 2).
    const QString sql = QStringLiteral("Select ID,编码,名称 From 保险病种 Where 险类=[1] Order by 编码");
};

TEST_F(SqlSelect, TheChosenRowComesBackAsARecordsetOfOneRow) {
    QString screenshot;
    // The scripted handler stands in for the modal run. Returning dialog.result() hands back the
    // accepted code that cmdOK set.
    ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
        auto& dialog = static_cast<SqlSelectDialog&>(d);
        EXPECT_EQ(dialog.list()->model()->rowCount(), 2);
        // selectRow is 1-based here: row 2 is 霍乱 with ID 2, as the checks below confirm.
        dialog.selectRow(2);
        screenshot = test::saveScreenshot(&dialog, QStringLiteral("frmSQLSelect"));
        dialog.cmdOK()->click();
        return dialog.result();
    });
    RecordsetPtr rs = database.ShowSQLSelect(nullptr, sql, 0, u8("病种选择"), false, {Variant(697)});
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("名称")).toText(), u8("霍乱"));
    // Field 0 is ID, so both reads must come from the same chosen row.
    EXPECT_EQ(rs->value(0).toLong(), 2);
    EXPECT_FALSE(screenshot.isEmpty());
}

// Both selectors under the operator's hand: whatever moved the highlight,
// 确定 (the dialog) and Enter (the pop-up) take the highlighted row.
TEST_F(SqlSelect, EveryMoveTakesTheHighlightedRow) {
    // Adds a third 697 row (A03) so moves have room in both directions.
    db->execScript(QStringLiteral("INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (4,697,'A03','鼠疫');"));
    const auto rows = [&] {
        return db->openRecordset(QStringLiteral("Select ID,编码,名称 From 保险病种 Where 险类=697 Order by 编码"));
    };
    // The operator's move on a shown selector's list, then its take; the row
    // it took (1-based).
    const auto walk = [](const test::SelectionMove& m, QWidget& window, QTableView* list,
                         const std::function<void()>& take, const std::function<long()>& taken) {
        // The window is shown and activated so focus and key events reach the list. The highlight
        // is checked before the take, so a failure points at the move rather than at the take.
        window.show();
        QApplication::setActiveWindow(&window);
        list->setFocus();
        test::clickRow(list, m.from);
        m.act(list);
        EXPECT_EQ(test::highlightedRow(list), m.now);
        take();
        return taken();
    };
    // Each move gets a fresh dialog and a fresh pop-up, so no highlight carries over.
    // highlightedRow is 0-based while chosenRow and chosen are 1-based, hence m.now + 1.
    for (const auto& m : test::selectionMoves(3, QStringLiteral("4"), 2, true)) {
        SCOPED_TRACE(m.name);
        SqlSelectDialog d(rows(), QStringLiteral("t"));
        EXPECT_EQ(walk(m, d, d.list(), [&] { QTest::mouseClick(d.cmdOK(), Qt::LeftButton); },
                       [&] { return d.chosenRow(); }),
                  m.now + 1);
        SqlSelectPopup p(rows(), QStringLiteral("t"));
        EXPECT_EQ(walk(m, p, p.list(), [&] { QTest::keyClick(p.list(), Qt::Key_Return); },
                       [&] { return long(p.chosen()); }),
                  m.now + 1);
    }
}

TEST_F(SqlSelect, CancelAndAStatementWithoutRowsGiveNothing) {
    ui->dialog(QStringLiteral("frmSQLSelect"), [](QDialog& d) {
        static_cast<SqlSelectDialog&>(d).cmdCancel()->click();
        return d.result();
    });
    // Cancel yields a null recordset.
    EXPECT_FALSE(database.ShowSQLSelect(nullptr, sql, 0, QString(), false, {Variant(697)}));
    // No rows: no dialog is shown (an unscripted one would fail the test).
    EXPECT_FALSE(database.ShowSQLSelect(nullptr, sql, 0, QString(), false, {Variant(1)}));
    // Confirms that the single scripted dialog was used by the cancelled call.
    EXPECT_TRUE(ui->allAnswersUsed());
}

}  // namespace

namespace {

// The pop-up form: a statement without rows opens no list and gives its
// empty recordset, which callers take as "nothing chosen".
TEST_F(SqlSelect, ThePopUpFormOpensNoListForAStatementWithoutRows) {
    QString statement = sql;
    float left = 1500, top = 3000, height = 300;
    Variant klass(1);
    // Unlike the dialog form, which gives a null pointer when nothing is chosen, this form returns
    // a real recordset positioned at eof with zero records.
    RecordsetPtr rs = database.ShowSQLSelect(nullptr, statement, 0, u8("病种选择"), false, QString(), QString(), false,
                                             false, true, left, top, height, false, false, false, klass);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(ui->allAnswersUsed());  // an unscripted list would have failed the test
}

}  // namespace
