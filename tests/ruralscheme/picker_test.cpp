// The disease picker: the list it shows by preference, the search, the
// choice and its favourite count.
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QSet>
#include <QTest>

#include <functional>

#include "platform/ui/flexgrid.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme_fixture.h"
#include "shared/params.h"

namespace kv::test {
namespace {

using ruralscheme::frmDS;

class PickerTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        db->execScript(u8(
            "DELETE FROM 保险病种; DELETE FROM 常用疾病;\n"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称) VALUES (11, 697, 'A01', '含ab的名称'), (12, 697, 'AB', '高血压'), "
            "(13, 697, 'C01', '患者''s 病'), (14, 901, 'X01', '别类');\n"
            "INSERT INTO 常用疾病 (疾病ID, 累计) VALUES (12, 5), (13, 9), (14, 20);"));
        ruralscheme::gstr病种ID = u8("before");
        ruralscheme::gstr诊断 = u8("before");
    }
    RecordsetPtr callerList() {
        return db->openRecordset(u8("SELECT ID, 编码, 名称 FROM 保险病种 WHERE ID IN (11, 12) ORDER BY ID"));
    }
    static QStringList ids(frmDS& w) {
        QStringList out;
        for (int r = 1; r < w.msh()->Rows(); ++r) out << w.msh()->TextMatrix(r, 1);
        return out;
    }
};

TEST_F(PickerTest, PreferenceAndCallerList) {
    struct Case { const char* pref; bool bAll; QStringList shown; bool checked; };
    const Case cases[] = {
        {"1", true, {u8("13"), u8("12")}, true},
        {"1", false, {u8("11"), u8("12")}, false},
        {"", true, {u8("11"), u8("12")}, false},
    };
    for (const Case& c : cases) {
        SavePrivateSetting(u8("常用疾病"), u8(c.pref));
        frmDS w;
        w.prepare(callerList(), c.bAll);
        EXPECT_EQ(ids(w), c.shown) << c.pref << c.bAll;
        EXPECT_EQ(w.Check1()->isChecked(), c.checked);
        EXPECT_EQ(GetPrivateSetting(u8("常用疾病")), u8(c.pref));
    }
    // The box lists every disease of the class when unchecked, and saves.
    frmDS w;
    w.prepare(callerList(), false);
    w.Check1()->click();
    EXPECT_EQ(ids(w), QStringList({u8("13"), u8("12")}));
    EXPECT_EQ(GetPrivateSetting(u8("常用疾病")), u8("1"));
    w.Check1()->click();
    EXPECT_EQ(ids(w).size(), 3);
    EXPECT_EQ(GetPrivateSetting(u8("常用疾病")), QString());
}

TEST_F(PickerTest, SearchCodeBeforeNameAndNext) {
    frmDS w;
    w.prepare(callerList(), false);
    w.Text1()->setText(u8("ab"));  // code AB (row 2) before the name of row 1
    EXPECT_EQ(w.msh()->Row(), 2);
    w.Text1()->setText(u8("名称"));
    EXPECT_EQ(w.msh()->Row(), 1);
    w.next();  // no further match
    EXPECT_EQ(ui->prompts(), QStringList({u8("已经是最后一个了!!")}));
    EXPECT_EQ(w.msh()->Row(), 1);
    w.show();
    saveScreenshot(&w, QStringLiteral("frmDS"));
}

// 下一个 goes on from a search only: before one, and with the box emptied,
// it leaves the row where it is and asks nothing.
TEST_F(PickerTest, NextNeedsASearch) {
    frmDS w;
    w.prepare(callerList(), false);
    w.show();
    auto* next = w.findChild<QPushButton*>(u8("Command1"));
    for (int i = 0; i < 2; ++i) QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.msh()->Row(), 1);
    EXPECT_EQ(w.foundRow(), 0);

    QTest::mouseClick(w.Text1(), Qt::LeftButton);
    QTest::keyClicks(w.Text1(), u8("ab"));
    EXPECT_EQ(w.msh()->Row(), 2);
    QTest::keyClick(w.Text1(), Qt::Key_Backspace);
    QTest::keyClick(w.Text1(), Qt::Key_Backspace);
    ASSERT_TRUE(w.Text1()->text().isEmpty());
    const int row = w.msh()->Row();
    for (int i = 0; i < 2; ++i) QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.msh()->Row(), row);
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'/').toStdString();
}

// The picker opens as the operator sees it with its first row highlighted
// whole, the grid focused: Enter takes that row.
TEST_F(PickerTest, OpensWithTheFirstRowHighlighted) {
    ui->dialog(u8("frmDS"), [](QDialog& d) {
        auto& w = static_cast<frmDS&>(d);
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_TRUE(w.msh()->hasFocus());
        saveScreenshot(&d, QStringLiteral("frmDS_opened"));
        const QModelIndexList selected = w.msh()->selectionModel()->selectedIndexes();
        QSet<int> rows, cols;
        for (const QModelIndex& i : selected) {
            rows.insert(i.row());
            cols.insert(i.column());
        }
        EXPECT_EQ(rows, QSet<int>({0}));
        EXPECT_EQ(cols.size(), w.msh()->model()->columnCount());
        EXPECT_EQ(w.msh()->Row(), 1);
        // The arrow keys go on from the highlighted row.
        QTest::keyClick(w.msh(), Qt::Key_Down);
        EXPECT_EQ(w.msh()->Row(), 2);
        QTest::keyClick(w.msh(), Qt::Key_Up);
        EXPECT_EQ(w.msh()->Row(), 1);
        QTest::keyClick(w.msh(), Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        return 0;
    });
    RecordsetPtr list = callerList();
    bool all = false;
    frmDS::showMe(list, all);
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("11"));
}

TEST_F(PickerTest, ChoiceCountsAFavourite) {
    frmDS w;
    w.prepare(db->openRecordset(u8("SELECT ID, 编码, 名称 FROM 保险病种 WHERE ID=13")), false);
    w.msh()->setRow(0);
    EXPECT_FALSE(w.setCode());
    EXPECT_EQ(ruralscheme::gstr诊断, u8("before"));
    w.msh()->setRow(1);
    EXPECT_TRUE(w.setCode());
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("13"));
    EXPECT_EQ(ruralscheme::gstr诊断, u8("患者's 病"));
    EXPECT_EQ(rows(u8("SELECT 累计 FROM 常用疾病 WHERE 疾病ID=13")), QStringList({u8("10")}));
}

// A double-click on the empty space below the rows or on a column heading
// names no disease: the picker stays open, takes nothing and counts no
// favourite; one on a row takes that row.
TEST_F(PickerTest, ADoubleClickOffTheRowsTakesNothing) {
    const struct {
        const char* name;
        // The widget double-clicked and the point, as the operator sees the grid.
        std::function<std::pair<QWidget*, QPoint>(ui::FlexGrid*)> where;
    } places[] = {
        {"below the rows",
         [](ui::FlexGrid* g) {
             const QRect last = g->visualRect(g->model()->index(g->model()->rowCount() - 1, 2));
             const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
             EXPECT_LT(below.y(), g->viewport()->height());
             EXPECT_FALSE(g->indexAt(below).isValid());
             return std::pair<QWidget*, QPoint>(g->viewport(), below);
         }},
        {"on the 名称 heading",
         [](ui::FlexGrid* g) {
             QHeaderView* h = g->horizontalHeader();
             EXPECT_TRUE(h->isVisible());
             const QPoint at(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2);
             return std::pair<QWidget*, QPoint>(h->viewport(), at);
         }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        exec(u8("UPDATE 常用疾病 SET 累计=5 WHERE 疾病ID=12"));
        ruralscheme::gstr病种ID = u8("before");
        QString offTaken, favouriteOff;
        bool openAfterOff = false;
        ui->dialog(u8("frmDS"), [&](QDialog& d) {
            auto& w = static_cast<frmDS&>(d);
            d.show();
            QApplication::setActiveWindow(&d);
            ui::FlexGrid* g = w.msh();
            const auto [widget, at] = place.where(g);
            QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
            openAfterOff = d.isVisible();
            offTaken = ruralscheme::gstr病种ID;
            favouriteOff = rows(u8("SELECT 累计 FROM 常用疾病 WHERE 疾病ID=12")).join(u',');
            // The second row, double-clicked where the operator sees it.
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(g, 2, 2));
            EXPECT_FALSE(d.isVisible());
            return 0;
        });
        RecordsetPtr list = callerList();
        bool all = false;
        frmDS::showMe(list, all);
        EXPECT_TRUE(openAfterOff);
        EXPECT_EQ(offTaken, u8("before"));
        EXPECT_EQ(favouriteOff, u8("5"));
        EXPECT_EQ(ruralscheme::gstr病种ID, u8("12"));
        EXPECT_EQ(rows(u8("SELECT 累计 FROM 常用疾病 WHERE 疾病ID=12")), QStringList({u8("6")}));
    }
}

}  // namespace
}  // namespace kv::test
