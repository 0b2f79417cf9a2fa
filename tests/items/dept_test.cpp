// frm科室 and the pop-up list of kvDatabase.ShowSQLSelect.
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWindow>

#include "items/frm科室.h"
#include "items_fixture.h"
#include "platform/comlib/sqlselect_popup.h"
#include "support/popup_keys.h"
#include "platform/ui/flexgrid.h"

using namespace kv;
using kv::items::frm科室;
using kv::test::u8;

namespace {

class DeptTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        exec(u8("Insert Into 农合科室代码 (代码, 名称, 简码) Values ('NH01', '内科', 'NK'), ('NH02', '外科', 'WK'), "
                "('NH03', 'ke室', 'KS')"));
        exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH02', '外科')"));
    }
    // The pop-up list answers by choosing its row `pick` (1-based) or, with
    // 0, by Esc; it records the statement's rows it offered.
    void popup(int pick, int* offered = nullptr) {
        ui->dialog(QStringLiteral("frmSQLSelect"), [pick, offered](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            p.show();
            QApplication::processEvents();
            if (offered) *offered = p.list()->model()->rowCount();
            kv::test::saveScreenshot(&p, QStringLiteral("items_sqlselect_popup"));
            if (pick == 0) {
                QTest::keyClick(p.list(), Qt::Key_Escape);
            } else {
                p.list()->selectRow(pick - 1);
                QTest::keyClick(p.list(), Qt::Key_Return);
            }
            return p.result();
        });
    }
    int rowOfDept(frm科室& f, long id) {
        for (int r = 1; r < f.msh()->Rows(); ++r)
            if (f.msh()->TextMatrix(r, 2).toLong() == id) return r;
        return 0;
    }
    QString mapping(long id) {
        return scalar(u8("Select 农合科室编码 From 农合科室对应 Where id=?"), {Variant(id)}).toText();
    }
    void type(frm科室& f, int row, const QString& text) {
        f.msh()->setCol(5);
        f.msh()->setRow(row);
        f.txt()->setText(text);
        QTest::keyClick(f.txt(), Qt::Key_Return);
    }
};

TEST_F(DeptTest, ListsTheCurrentClinicalDepartmentsAndAnEmptyRow) {
    frm科室 f;
    f.show();
    QApplication::processEvents();
    QList<long> ids;
    for (int r = 1; r < f.msh()->Rows() - 1; ++r) ids << f.msh()->TextMatrix(r, 2).toLong();
    EXPECT_EQ(ids, (QList<long>{10, 20, 21, 30}));
    EXPECT_EQ(f.msh()->TextMatrix(f.msh()->Rows() - 1, 2), QString());
    EXPECT_EQ(f.msh()->TextMatrix(rowOfDept(f, 20), 6), u8("外科"));
    EXPECT_EQ(f.msh()->TextMatrix(0, 5), u8("农合科室编码"));
    EXPECT_EQ(f.msh()->ColWidth(1), 0);
    kv::test::saveScreenshot(&f, QStringLiteral("items_dept_mapping"));
}

TEST_F(DeptTest, TheEditorOnlyInColumnFiveAndInColumnThreeOnTheLastRow) {
    frm科室 f;
    f.show();
    QApplication::processEvents();
    const int last = f.msh()->Rows() - 1;
    const struct {
        int row, col;
        bool editor;
    } cases[] = {{1, 5, true}, {1, 3, false}, {1, 4, false}, {1, 6, false}, {1, 2, false}, {last, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.row).arg(c.col).toStdString());
        f.msh()->setRow(c.row == 1 ? 2 : 1);
        f.msh()->setCol(c.col);
        f.msh()->setRow(c.row);
        EXPECT_EQ(f.txt()->isVisible(), c.editor);
    }
}

TEST_F(DeptTest, TypedTextSearchesNameAsTypedAndShortCodeInUpperCase) {
    frm科室 f;
    f.show();
    int offered = 0;
    popup(0, &offered);
    type(f, rowOfDept(f, 10), QStringLiteral("ke"));
    EXPECT_EQ(gstrSQL, u8("   Select rownum id,z.*    From 农合科室代码 z where z.名称 like 'ke%' or z.简码 like 'KE%' "));
    EXPECT_EQ(offered, 1);
    // Cancelled: nothing written, the editor stays with its text.
    EXPECT_EQ(mapping(10), QString());
    EXPECT_TRUE(f.txt()->isVisible());
    EXPECT_EQ(f.txt()->text(), QStringLiteral("ke"));
}

TEST_F(DeptTest, AChoiceReplacesTheMappingAndMovesDown) {
    frm科室 f;
    f.show();
    popup(1);
    const int r = rowOfDept(f, 20);
    type(f, r, QStringLiteral("n"));  // 简码 NK
    EXPECT_EQ(mapping(20), QStringLiteral("NH01"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 农合科室对应 Where id=20")).toLong(), 1);
    EXPECT_EQ(f.msh()->TextMatrix(r, 5), QStringLiteral("NH01"));
    EXPECT_EQ(f.msh()->TextMatrix(r, 6), u8("内科"));
    EXPECT_EQ(f.msh()->Row(), r + 1);
    EXPECT_TRUE(f.txt()->isVisible());
}

TEST_F(DeptTest, TheLastRowIsRefusedAndAFailingInsertKeepsTheOldMapping) {
    frm科室 f;
    f.show();
    popup(1);
    const int last = f.msh()->Rows() - 1;
    type(f, last, QStringLiteral("n"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 农合科室对应")).toLong(), 1);
    EXPECT_EQ(f.msh()->TextMatrix(last, 5), QString());

    db->execNative(u8("Create Trigger 农合科室对应_fail Before Insert On 农合科室对应 Begin Select Raise(Abort, '写入失败'); End"));
    popup(1);
    // The failure rolls the unit back, then the error centre asks; 取消.
    QString asked;
    comlib::setErrPolicy([&](const kv::Error& e) {
        asked = e.description();
        EXPECT_FALSE(gcnOracle->holdsWriteTransaction());
        return 0;
    });
    type(f, rowOfDept(f, 20), QStringLiteral("n"));
    EXPECT_EQ(mapping(20), QStringLiteral("NH02"));
    EXPECT_EQ(f.msh()->TextMatrix(rowOfDept(f, 20), 5), QStringLiteral("NH02"));
    EXPECT_TRUE(asked.contains(u8("写入失败"))) << asked.toStdString();
}

TEST_F(DeptTest, ThePopUpBindsMarkerOneAndIsPlacedAtTheAnchor) {
    QString sql = u8("Select 代码, 名称 From 农合科室代码 Where 代码 <> [1]");
    Variant value(QStringLiteral("NH01"));
    float left = 1500, top = 3000, height = 300;
    QPoint at;
    int offered = 0;
    ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
        auto& p = static_cast<comlib::SqlSelectPopup&>(d);
        at = p.pos();
        offered = p.list()->model()->rowCount();
        p.list()->selectRow(1);
        p.choose();
        return p.result();
    });
    RecordsetPtr rs = gobjComLib->kvDatabase->ShowSQLSelect(nullptr, sql, 0, u8("选择"), false, QString(), QString(), false,
                                                            false, true, left, top, height, false, false, false, value);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(rs->value(QStringLiteral("代码")).toText(), QStringLiteral("NH03"));
    EXPECT_EQ(value.toText(), QStringLiteral("NH01"));
    EXPECT_EQ(at, QPoint(100, 220));
}

// The list takes the keys from the moment it shows, as the window system
// delivers them: Down and Enter choose the second department, Esc and a
// click outside it cancel (nothing written, the editor keeps its text), and
// nothing reaches the grid meanwhile.
TEST_F(DeptTest, ThePopUpTakesTheKeysFromTheMomentItShows) {
    exec(u8("Insert Into 农合科室代码 (代码, 名称, 简码) Values ('NH04', '内分泌科', 'NFMK')"));
    using enum kv::test::PopupWay;
    const struct {
        const char* name;
        kv::test::PopupWay way;
    } ways[] = {{"Down, Enter", DownEnter}, {"Esc", Escape}, {"a click outside", ClickOutside}};
    frm科室 f;
    f.show();
    QApplication::setActiveWindow(&f);
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const int r = rowOfDept(f, 20);
        f.msh()->setCol(5);
        f.msh()->setRow(r);
        ASSERT_TRUE(f.txt()->isVisible());
        f.txt()->setFocus();
        f.txt()->selectAll();
        QInputMethodEvent commit;  // typed through the input method
        commit.setCommitString(u8("内"));
        QApplication::sendEvent(f.txt(), &commit);
        QStringList offered;
        bool listFocused = false;
        int rowMeanwhile = -1;
        ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            const kv::test::PopupSeen seen = kv::test::answerPopup(p, 1, w.way, [&] {
                const QRect cell = f.msh()->visualRect(f.msh()->model()->index(0, 0));
                QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {},
                                  f.msh()->viewport()->mapTo(&f, cell.center()));
            });
            offered = seen.offered;
            listFocused = seen.listFocused;
            rowMeanwhile = f.msh()->Row();
            EXPECT_FALSE(p.isVisible());
            return p.result();
        });
        QTest::keyClick(f.txt(), Qt::Key_Return);
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_TRUE(listFocused);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("NH01"), QStringLiteral("NH04")}));
        EXPECT_EQ(rowMeanwhile, r);
        if (w.way == DownEnter) {
            EXPECT_EQ(mapping(20), QStringLiteral("NH04"));
            EXPECT_EQ(f.msh()->TextMatrix(r, 5), QStringLiteral("NH04"));
            EXPECT_EQ(f.msh()->Row(), r + 1);
        } else {
            EXPECT_EQ(mapping(20), QStringLiteral("NH04"));  // as the first case left it
            EXPECT_EQ(f.msh()->Row(), r);
            EXPECT_TRUE(f.txt()->isVisible());
            EXPECT_EQ(f.txt()->text(), u8("内"));
        }
    }
}

TEST_F(DeptTest, TheMappingIsReachedFromTheFileMenuWithTheRightToChange) {
    open();
    EXPECT_TRUE(w->action("menksdy")->isVisible());
    bool shown = false;
    ui->dialog(QStringLiteral("frm科室"), [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    w->action("menksdy")->trigger();
    EXPECT_TRUE(shown);
    closeWindow();
    gstrPrivs = u8("诊疗项目;药品项目");
    open();
    EXPECT_FALSE(w->action("menksdy")->isVisible());
}

}  // namespace
