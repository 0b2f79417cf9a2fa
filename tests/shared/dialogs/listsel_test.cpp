/*
 * Checks frmListSel::ShowSelect, which shows a recordset in a grid and, once the operator accepts,
 * either narrows that same recordset with a filter on the chosen row's key field or, in multiple
 * choice, replaces it with a new recordset of the marked rows. makeRs and drugs build the inputs.
 * Each test registers a scripted handler with ui->dialog, which ShowSelect runs in place of exec,
 * then checks the return value, whether the pointer changed, the filter and the rows. Window size
 * is kept in the fixture's private settings store between calls.
 */
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::test::Leave;

namespace {

// One field for makeRs: a UTF-8 name, plus the ado type and size that are passed to appendField.
struct Col {
    const char* name;
    int type;
    int size;
};

// Builds and opens a recordset from the fields and rows given; moveFirst is called only when there
// are rows.
RecordsetPtr makeRs(std::initializer_list<Col> cols, std::initializer_list<std::vector<Variant>> rows) {
    auto rs = Recordset::create();
    for (const Col& c : cols) rs->appendField(QString::fromUtf8(c.name), c.type, c.size);
    rs->open();
    for (const auto& r : rows) rs->appendRow(r);
    if (rs->recordCount() > 0) rs->moveFirst();
    return rs;
}

// Three drugs keyed by 编码; the lower-case 简码 cxx lets the search test show that cell text is not
// upper-cased.
RecordsetPtr drugs() {
    return makeRs({{"编码", ado::adVarChar, 20}, {"名称", ado::adVarChar, 40}, {"简码", ado::adVarChar, 10}},
                  {{"A01", "阿司匹林", "ASPL"}, {"B02", "布洛芬", "BLF"}, {"C03", "cold片", "cxx"}});
}

class ListSelTest : public kv::test::DialogTest {};

}  // namespace

TEST_F(ListSelTest, EmptyRecordsetIsRefusedWithoutWindow) {
    auto rs = makeRs({{"编码", ado::adVarChar, 20}}, {});
    RecordsetPtr before = rs;
    // rs and before still compare equal, so the caller's pointer is untouched; the only output is
    // one information box titled with gstrSysName, which the fixture sets.
    EXPECT_FALSE(frmListSel::ShowSelect(rs, "编码", "选择器", "", false));
    EXPECT_EQ(rs, before);
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_EQ(ui->shown()[0].message.prompt, QStringLiteral("没有可选择的数据"));
    EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("医保测试"));
    EXPECT_EQ(ui->shown()[0].message.icon(), ui::Icon::Information);
}

TEST_F(ListSelTest, SingleChoiceFiltersOnTheChosenRowAndPositionsOnIt) {
    auto rs = drugs();
    const RecordsetPtr same = rs;
    ui->dialog("frmListSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("医保项目选择"));
        EXPECT_EQ(dlg.lblInfo()->text(), QStringLiteral("请选择对应的医保项目："));
        // currentRow counts grid rows from 1, so 1 is A01; setCurrentCell uses the table's 0-based
        // rows, so (1, 1) is B02.
        EXPECT_EQ(dlg.currentRow(), 1);
        EXPECT_EQ(dlg.size(), QSize(617, 291));
        dlg.mshSelect()->setCurrentCell(1, 1);
        kv::test::saveScreenshot(&dlg, "frmListSel");
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    ASSERT_TRUE(frmListSel::ShowSelect(rs, "编码", "医保项目选择", "请选择对应的医保项目：", false));
    EXPECT_EQ(rs, same);
    EXPECT_EQ(rs->recordCount(), 1);
    // The text key is quoted in the filter, which leaves one row and keeps the recordset
    // positioned on it.
    EXPECT_EQ(rs->filter(), QStringLiteral("编码='B02'"));
    EXPECT_EQ(rs->value("名称").toText(), QStringLiteral("布洛芬"));
}

TEST_F(ListSelTest, KeyColumnIsHiddenUnlessItsNameHoldsCode) {
    const struct {
        const char* key;
        bool hidden;
    } cases[] = {{"序号", true}, {"编码", false}, {"医保编码", false}};
    // A key column whose name holds 编码 stays visible, while a key such as 序号 is hidden; column 0
    // is visible in each case.
    for (const auto& c : cases) {
        auto rs =
            makeRs({{"名称", ado::adVarChar, 20}, {c.key, ado::adVarNumeric, 0}}, {{"甲", 1}, {"乙", 2}});
        ui->dialog("frmListSel", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            EXPECT_EQ(dlg.mshSelect()->isColumnHidden(1), c.hidden) << c.key;
            EXPECT_FALSE(dlg.mshSelect()->isColumnHidden(0)) << c.key;
            // Returning Rejected without touching the dialog is enough to make ShowSelect return
            // false.
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(frmListSel::ShowSelect(rs, c.key, "选择器", "", false));
    }
}

TEST_F(ListSelTest, NumericKeyFiltersOnTheLeadingNumber) {
    auto rs = makeRs({{"序号", ado::adVarNumeric, 0}, {"名称", ado::adVarChar, 20}},
                     {{7, "甲"}, {12, "乙"}, {1.5, "丙"}});
    const struct {
        int row;
        const char* filter;
        long count;
    } cases[] = {{1, "序号=12", 1}, {2, "序号=1.5", 1}};
    // A numeric key goes into the filter unquoted: table row 1 holds 12 and gives 序号=12, and row 2
    // holds 1.5 and gives 序号=1.5.
    for (const auto& c : cases) {
        // Cleared first because the previous case left the recordset filtered down to one row.
        rs->setFilter(QString());
        ui->dialog("frmListSel", [&](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            dlg.mshSelect()->setCurrentCell(c.row, 1);
            QTest::keyClick(dlg.mshSelect(), Qt::Key_Return);  // Enter in the grid accepts
            return dlg.result();
        });
        ASSERT_TRUE(frmListSel::ShowSelect(rs, "序号", "选择器", "请选择项目：", false)) << c.filter;
        EXPECT_EQ(rs->filter(), QString::fromUtf8(c.filter));
        EXPECT_EQ(rs->recordCount(), c.count);
    }
}

TEST_F(ListSelTest, KeyTextWithApostropheStillFilters) {
    auto rs =
        makeRs({{"编码", ado::adVarChar, 20}, {"名称", ado::adVarChar, 20}}, {{"X'1", "甲"}, {"X2", "乙"}});
    ui->dialog("frmListSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    // The apostrophe in X'1 still yields a filter that keeps exactly that row.
    ASSERT_TRUE(frmListSel::ShowSelect(rs, "编码", "选择器", "", false));
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("编码").toText(), QStringLiteral("X'1"));
}

TEST_F(ListSelTest, SearchUpperCasesAndMatchesAfterTheFirstColumn) {
    auto rs = drugs();
    ui->dialog("frmListSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        const struct {
            const char* typed;
            int row;
        } steps[] = {
            {"bl", 2},  // 简码 BLF, found through upper case
            {"as", 1},  // 简码 ASPL
            {"C0", 1},  // the first column is not searched: nothing changes
            {"cx", 1},  // lower-case cell text is not found
            {"布", 2},  // a name
            {"[", 2},   // not a valid pattern: no failure
            {"?S", 1},  // wildcard pattern
        };
        // Each setText runs the search at once. The typed text is upper-cased and matched against
        // the columns after the first, so bl finds BLF on row 2, while cx misses the lower-case
        // cxx and the row stays where it was.
        for (const auto& s : steps) {
            dlg.txtFind()->setText(QString::fromUtf8(s.typed));
            EXPECT_EQ(dlg.currentRow(), s.row) << s.typed;
        }
        // BL moves the selection to B02, which the Enter below then accepts.
        dlg.txtFind()->setText("BL");
        QTest::keyClick(dlg.txtFind(), Qt::Key_Return);  // Enter in the search box accepts
        return dlg.result();
    });
    ASSERT_TRUE(frmListSel::ShowSelect(rs, "编码", "选择器", "", false));
    EXPECT_EQ(rs->value("编码").toText(), QStringLiteral("B02"));
}

TEST_F(ListSelTest, EmptyGridAcceptsNothing) {
    const struct {
        int type;
        Variant key;
    } cases[] = {{ado::adVarChar, Variant::null()}, {ado::adVarNumeric, Variant(0)}};
    // When the only row's key is null, or 0 for a numeric key, neither 确定 nor Enter accepts;
    // Cancel then leaves the filter empty.
    for (const auto& c : cases) {
        auto rs = makeRs({{"名称", ado::adVarChar, 20}, {"编码", c.type, 0}}, {{"甲", c.key}});
        ui->dialog("frmListSel", [](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            QTest::keyClick(dlg.mshSelect(), Qt::Key_Return);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_FALSE(dlg.accepted());
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            return dlg.result();
        });
        EXPECT_FALSE(frmListSel::ShowSelect(rs, "编码", "选择器", "", false));
        EXPECT_TRUE(rs->filter().isEmpty());
    }
}

TEST_F(ListSelTest, LeavingWithoutChoiceReturnsFalseAndLeavesTheRecordsetUnfiltered) {
    for (Leave how : {Leave::CancelButton, Leave::Escape, Leave::CloseBox}) {
        auto rs = drugs();
        ui->dialog("frmListSel", [how](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            // A row is selected first so that the checks show leaving discards it.
            dlg.mshSelect()->setCurrentCell(2, 0);
            if (how == Leave::CancelButton)
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            else if (how == Leave::Escape)
                QTest::keyClick(dlg.mshSelect(), Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_FALSE(dlg.isVisible()) << kv::test::leaveName(how);
            return dlg.result();
        });
        EXPECT_FALSE(frmListSel::ShowSelect(rs, "编码", "选择器", "", false)) << kv::test::leaveName(how);
        EXPECT_TRUE(rs->filter().isEmpty());
        EXPECT_EQ(rs->recordCount(), 3);
    }
}

TEST_F(ListSelTest, MultipleChoiceReturnsTheMarkedRowsAsText) {
    auto rs = makeRs(
        {{"选择", ado::adVarChar, 2}, {"序号", ado::adVarNumeric, 0}, {"名称", ado::adVarChar, 30}},
        {{Variant::null(), 1, "甲|乙"}, {Variant::null(), 2, Variant::null()}, {Variant::null(), 3, "丙"}});
    ui->dialog("frmListSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        // In multiple choice, Enter toggles the √ mark in column 0 of the current row instead of
        // accepting: marking rows 2, 0 and 1 and then unmarking 1 leaves rows 0 and 2.
        for (int row : {2, 0, 1}) {
            dlg.mshSelect()->setCurrentCell(row, 2);
            QTest::keyClick(dlg.mshSelect(), Qt::Key_Return);
        }
        dlg.mshSelect()->setCurrentCell(1, 2);  // unmark the second row again
        QTest::keyClick(dlg.mshSelect(), Qt::Key_Return);
        EXPECT_EQ(dlg.mshSelect()->item(0, 0)->text(), QStringLiteral("√"));
        EXPECT_TRUE(dlg.mshSelect()->item(1, 0)->text().isEmpty());
        EXPECT_FALSE(dlg.accepted());
        kv::test::saveScreenshot(&dlg, "frmListSel-multi");
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    const RecordsetPtr source = rs;
    // A new recordset replaces rs. It has the same field names, each typed adLongVarChar, and one
    // row per marked row in grid order, with numbers turned to text such as "1" and nulls to empty
    // text.
    ASSERT_TRUE(frmListSel::ShowSelect(rs, "序号", "选择器", "", true));
    ASSERT_NE(rs, source);
    ASSERT_EQ(rs->fieldCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rs->field(i).name, source->field(i).name);
        EXPECT_EQ(rs->field(i).type, ado::adLongVarChar);
    }
    ASSERT_EQ(rs->recordCount(), 2);
    rs->moveFirst();
    EXPECT_EQ(rs->value("序号"), Variant("1"));
    EXPECT_EQ(rs->value("名称"), Variant("甲|乙"));  // a "|" inside a value stays in its field
    rs->moveNext();
    EXPECT_EQ(rs->value("序号"), Variant("3"));
    // The 选择 value comes back empty even though the grid showed √ on this row.
    EXPECT_EQ(rs->value("选择"), Variant(""));
}

TEST_F(ListSelTest, MultipleChoiceWithoutMarksGivesAnEmptyRecordset) {
    auto rs = drugs();
    ui->dialog("frmListSel", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmListSel>(d);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    // Accepting with no marks still returns true, giving an open recordset that has the source
    // fields and no rows.
    ASSERT_TRUE(frmListSel::ShowSelect(rs, "编码", "选择器", "", true));
    EXPECT_TRUE(rs->isOpen());
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(rs->fieldCount(), 3);
}

TEST_F(ListSelTest, SizeIsKeptUnderTheDesignCaption) {
    // The state is restored under the design caption and saved under the
    // title: only a window titled "选择器" finds its size again.
    const struct {
        const char* title;
        QSize second;
    } cases[] = {{"选择器", QSize(700, 400)}, {"医保项目选择", QSize(617, 291)}};
    for (const auto& c : cases) {
        // Each case gets a fresh settings store, so the size saved by one case cannot reach the
        // other.
        kv::test::TempSettings fresh;
        for (int run = 0; run < 2; ++run) {
            auto rs = drugs();
            ui->dialog("frmListSel", [&](QDialog& d) {
                auto& dlg = kv::test::shown<frmListSel>(d);
                // The first run resizes to 700 by 400 and cancels, which still saves the size; the
                // second run checks what is restored, which is the default 617 by 291 when no
                // saved size is found.
                if (run == 0)
                    dlg.resize(700, 400);
                else
                    EXPECT_EQ(dlg.size(), c.second) << c.title;
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
                return dlg.result();
            });
            EXPECT_FALSE(frmListSel::ShowSelect(rs, "编码", QString::fromUtf8(c.title), "", false));
        }
    }
}
