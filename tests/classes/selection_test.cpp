// The class list under the operator's hand: whatever moves its selection,
// the status bar, the parameter grid and the parameter delete name the same
// class, and a list emptied of classes leaves the window with nothing to act
// on.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QStandardItemModel>

#include "classes_fixture.h"
#include "platform/ui/listview.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

class ClassSelectionTest : public kv::test::ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        exec(u8("DELETE FROM 保险参数"));
        exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES "
                "(904,'四号',0,0,0),(905,'五号',0,0,0)"));
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES "
                "(901,0,'P901','1',1),(904,0,'P904','1',1),(905,0,'P905','1',1)"));
    }
    // The window with classes 901, 904 and 905 listed, shown and active.
    frm医保类别* openThree() {
        frm医保类别* w = open(901);
        ListView* list = w->lvwKind_S();
        for (const char* k : {"904", "905"}) {
            const int i = list->add(QStringLiteral("K") + k, k[2] == '4' ? u8("四号") : u8("五号"), "CommonD");
            list->setText(i, 1, QString::fromUtf8(k));
        }
        list->resort();
        w->show();
        QApplication::setActiveWindow(w);
        list->currentView()->setFocus();
        return w;
    }
    static void click(ListView* list, int index) {
        QAbstractItemView* v = list->currentView();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(list->model()->index(index, 0)).center());
    }
    static void clickEmptySpace(ListView* list) {
        QAbstractItemView* v = list->currentView();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->viewport()->height() - 5));
    }
    // The class the window shows: the one the status bar names, and the
    // parameters in its grid.
    QString shownClass(frm医保类别* w) {
        const QString status = w->statusText();
        const int at = status.indexOf(u8("所选的为"));
        return at < 0 ? QString() : status.mid(at + 4);
    }
};

}  // namespace

// Each move of the table, from a class the operator clicked first: the class
// highlighted, the class the status bar names, the class whose parameters
// the grid lists and the class whose parameter Delete removes are the same.
TEST_F(ClassSelectionTest, EveryMoveKeepsTheListTheWindowAndTheDeleteOnOneClass) {
    const QMap<QString, QString> names{{"K901", u8("异地医保")}, {"K904", u8("四号")}, {"K905", u8("五号")}};
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](frm医保类别* w) { QTest::keyClick(w->lvwKind_S()->currentView(), k, m); };
    };
    const struct {
        const char* move;
        int from;  // clicked first
        std::function<void(frm医保类别*)> act;
        const char* now;
    } moves[] = {
        {"click on an item", 0, [](frm医保类别* w) { click(w->lvwKind_S(), 2); }, "K905"},
        {"click on empty space", 1, [](frm医保类别* w) { clickEmptySpace(w->lvwKind_S()); }, "K904"},
        {"Ctrl+Space", 1, key(Qt::Key_Space, Qt::ControlModifier), "K904"},
        {"Down", 0, key(Qt::Key_Down), "K904"},
        {"Up", 2, key(Qt::Key_Up), "K904"},
        {"Home", 2, key(Qt::Key_Home), "K901"},
        {"End", 0, key(Qt::Key_End), "K905"},
        {"type-ahead", 0, [](frm医保类别* w) { kv::test::typeText(w->lvwKind_S()->currentView(), u8("五")); }, "K905"},
        {"select by code, then a click on it", 0,
         [](frm医保类别* w) {
             w->lvwKind_S()->select(1);
             click(w->lvwKind_S(), 1);
         },
         "K904"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        frm医保类别* w = openThree();
        ListView* list = w->lvwKind_S();
        click(list, m.from);
        m.act(w);
        const QString now = QString::fromUtf8(m.now);
        EXPECT_EQ(list->selectedKey(), now);
        EXPECT_EQ(w->mstrKey(), now);
        EXPECT_EQ(shownClass(w), names[now]);
        EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), u8("P") + now.mid(1));
        EXPECT_TRUE(w->action(QStringLiteral("mnuEditModify"))->isEnabled());
        w->msh参数()->setRow(1);
        ui->answer(ui::vbYes, u8("删除参数"));
        QTest::keyClick(w->msh参数(), Qt::Key_Delete);
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=?"), {now.mid(1).toInt()}), 0);
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数")), 2);
        delete w;
        exec(u8("DELETE FROM 保险参数"));
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES "
                "(901,0,'P901','1',1),(904,0,'P904','1',1),(905,0,'P905','1',1)"));
    }
}

// A class with a parameter; a click below the classes keeps it selected, so
// Delete removes the parameter from the database, and a click on the class
// afterwards shows what is stored.
TEST_F(ClassSelectionTest, AClickBelowTheClassesKeepsTheClassTheDeleteActsOn) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (902,'Xone',0,0,0)"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (902,0,'卡种类','1',1)"));
    frm医保类别* w = open(902);
    w->show();
    QApplication::setActiveWindow(w);
    clickEmptySpace(w->lvwKind_S());
    EXPECT_EQ(w->statusText(), u8("共有医保类别1个，所选的为Xone"));
    EXPECT_EQ(w->lvwKind_S()->selectedKey(), QStringLiteral("K902"));
    ASSERT_EQ(w->msh参数()->TextMatrix(1, 0), u8("卡种类"));
    w->msh参数()->setRow(1);
    ui->answer(ui::vbYes, u8("删除参数"));
    QTest::keyClick(w->msh参数(), Qt::Key_Delete);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=902")), 0);
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), QString());
    click(w->lvwKind_S(), 0);
    EXPECT_EQ(w->statusText(), u8("共有医保类别1个，所选的为Xone"));
    EXPECT_TRUE(w->action(QStringLiteral("mnuEditModify"))->isEnabled());
}

// The right button over the parameter grid opens its pop-up on the current
// row and leaves that row current: the pop-up's delete removes it.
TEST_F(ClassSelectionTest, TheRightButtonLeavesTheParameterGridsCurrentRow) {
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (901,0,'Q901','2',2)"));
    frm医保类别* w = open(901);
    w->show();
    QApplication::setActiveWindow(w);
    Grid* g = w->msh参数();
    ASSERT_EQ(g->Rows(), 3);
    g->setRow(1);
    const QPoint onRow2 = g->visualRect(g->model()->index(1, 0)).center();
    QTest::mouseClick(g->viewport(), Qt::RightButton, {}, onRow2);
    EXPECT_EQ(g->Row(), 1);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    ui->answer(ui::vbYes, u8("删除参数"));
    w->action(QStringLiteral("mnuSd"))->trigger();
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=901 AND 参数名='P901'")), 0);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=901 AND 参数名='Q901'")), 1);
}

// Deleting the only class empties the list: the window has nothing selected,
// every command that needs a class is disabled, and the parameter delete
// asks nothing and runs nothing.
TEST_F(ClassSelectionTest, AnEmptiedListLeavesNothingToActOn) {
    frm医保类别* w = open(904);
    ui->answer(ui::vbYes, u8("医保类别吗"));
    w->editDelete();
    ASSERT_EQ(w->lvwKind_S()->count(), 0);
    EXPECT_EQ(w->statusText(), u8("共有医保类别0个"));
    for (const char* name : {"mnuEditModify", "mnuEditDelete", "mnuCenterParameter", "mnuCenterSect",
                             "mnuFilePrint", "mnuFilePreview", "mnuFileExcel"})
        EXPECT_FALSE(w->action(QString::fromUtf8(name))->isEnabled()) << name;
    const auto asked = ui->prompts().size();
    comlib::traceSink().clear();
    w->msh参数()->setRow(1);
    w->parameterDelete();
    EXPECT_EQ(ui->prompts().size(), asked);
    EXPECT_TRUE(comlib::traceSink().statements().empty());
}
