// The insurance class window: the class list, the centre combo, the
// insured-group menu, the command state, the two grids and the shortcuts.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTest>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include "support/tooltext_checks.h"
#include "platform/ui/listview.h"
#include "interface/clsI_TAVRYB.h"
#include "classes_fixture.h"
#include "support/host_fixture.h"
#include "platform/ui/forms.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

// Adds 902, with several centres and none defined, and 903, which is barred and has only groups 2
// and 3. The rows of 保险人群 and 保险中心目录 are used by the display tests.
class ClassWindowTest : public kv::test::ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        // 902: several centres, none defined; 903: groups 2 and 3 only, barred.
        exec(u8("INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES "
                "(902,'多中心医保','分中心结算','H02',0,1,0),(903,'离退休医保',NULL,NULL,0,0,1)"));
        exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,0,'1','离退休医保')"));
        // The group with 序号 0 ('无号') must not appear among the group items. 903's item 0 is
        // expected hidden, and items 2 and 3 carry the captions of 退休 and 离休.
        exec(u8("INSERT INTO 保险人群 (险类,序号,名称) VALUES (903,2,'退休'),(903,3,'离休'),(903,0,'无号')"));
    }
    // Collects the text of column col from every row, header row included.
    QStringList gridColumn(Grid* g, int col) {
        QStringList out;
        for (int r = 0; r < g->Rows(); ++r) out << g->TextMatrix(r, col);
        return out;
    }
};

}  // namespace

// Class 903 is inserted with 是否禁止 1 and is the only ghosted item. 902 has 具有中心 1, so it gets tag 1
// and a visible but empty combo. 999 does not exist, which leaves the list empty and every command
// off.
TEST_F(ClassWindowTest, EachFixtureShowsItsClassCentresGroupsAndCommandState) {
    const struct {
        int cls;
        const char* icon;
        bool ghosted;
        int tag;
        bool comboShown;
        const char* comboItems;  // "|"-joined
        int centreData;          // of the chosen entry, -1 none
        const char* groups;      // mnuCenterYear captions by index, "-" = no item, "~" hidden
        const char* status;
        const char* enabled;  // Modify Delete Select Deselect CAdd CModify CDelete Param Sect (1/0)
    } cases[] = {
        {697, "FixD", false, 0, false, "1.城镇职工医保", 0, "在职(&1)|退休(&2)", "共有医保类别1个，所选的为城镇职工医保",
         "100100011"},
        {902, "CommonD", false, 1, true, "", -1, "~", "共有医保类别1个，所选的为多中心医保", "110110000"},
        {903, "CommonD", true, 0, false, "1.离退休医保", 0, "~|退休(&2)|离休(&3)", "共有医保类别1个，所选的为离退休医保",
         "110100011"},
        {999, "", false, 0, false, "", -1, "~", "共有医保类别0个", "000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        frm医保类别* w = open(c.cls);
        ListView* list = w->lvwKind_S();
        if (c.cls != 999) {
            ASSERT_EQ(list->count(), 1);
            EXPECT_EQ(list->key(0), QStringLiteral("K%1").arg(c.cls));
            EXPECT_EQ(list->iconKey(0), u8(c.icon));
            EXPECT_EQ(list->ghosted(0), c.ghosted);
            EXPECT_EQ(list->tag(0).toInt(), c.tag);
            EXPECT_EQ(list->text(0, 1), QString::number(c.cls));
            EXPECT_EQ(w->mstrKey(), QStringLiteral("K%1").arg(c.cls));
        } else {
            EXPECT_EQ(list->count(), 0);
        }
        EXPECT_EQ(!w->cmb中心()->isHidden(), c.comboShown);
        EXPECT_EQ(!w->lbl中心()->isHidden(), c.comboShown);
        QStringList items;
        for (int i = 0; i < w->cmb中心()->count(); ++i) items << w->cmb中心()->itemText(i);
        EXPECT_EQ(items.join(u'|'), u8(c.comboItems));
        EXPECT_EQ(w->chosenCentre(), c.centreData);
        QStringList groups;
        // Each group item 0..UBound becomes "-" when it has no action, "~" when its action is
        // hidden, or its caption otherwise. For 697 this gives "在职(&1)|退休(&2)".
        for (int i = 0; i <= w->mnuCenterYearUBound(); ++i) {
            QAction* a = w->mnuCenterYear(i);
            groups << (!a ? QStringLiteral("-") : a->isVisible() ? a->text() : QStringLiteral("~"));
        }
        EXPECT_EQ(groups.join(u'|'), u8(c.groups));
        // The separator before the group items is visible only when item 0 is.
        EXPECT_EQ(w->mnuCenterSplitYear()->isVisible(), groups.value(0) != QLatin1String("~"));
        EXPECT_EQ(w->statusText(), u8(c.status));
        const char* names[] = {"mnuEditModify",   "mnuEditDelete",      "mnuEditSelect", "mnuEditDeselect", "mnuCenterAdd",
                               "mnuCenterModify", "mnuCenterDelete", "mnuCenterParameter", "mnuCenterSect"};
        QString state;
        // Builds one character per action in the order of names. For 697, "100100011" means only
        // Modify, Deselect, Parameter and Sect are enabled.
        for (const char* n : names) state += w->action(QString::fromUtf8(n))->isEnabled() ? u'1' : u'0';
        EXPECT_EQ(state, QString::fromUtf8(c.enabled));
        // The toolbar follows the menu; the group items follow the fee bands.
        EXPECT_EQ(w->button("Delete")->isEnabled(), w->action("mnuEditDelete")->isEnabled());
        EXPECT_EQ(w->button("Modify")->isEnabled(), w->action("mnuEditModify")->isEnabled());
        EXPECT_EQ(w->button("Parameter")->isEnabled(), w->action("mnuCenterParameter")->isEnabled());
        for (int i = 0; i <= w->mnuCenterYearUBound(); ++i) {
            if (w->mnuCenterYear(i) && w->mnuCenterYear(i)->isVisible()) {
                EXPECT_EQ(w->mnuCenterYear(i)->isEnabled(), w->action("mnuCenterSect")->isEnabled());
            }
        }
        kv::test::saveScreenshot(w, QStringLiteral("frm医保类别_%1").arg(c.cls));
        delete w;
    }
    // Every load appends the window's rights to the module's privileges.
    EXPECT_EQ(gstrPrivs, u8("增删改;年龄段;保险费用档运行参数设置").repeated(4));
}

TEST_F(ClassWindowTest, MenusKeepTheirCaptionsAndTheClassMenuStaysHidden) {
    frm医保类别* w = open(697);
    EXPECT_EQ(w->windowTitle(), u8("保险类别设置"));
    // The 编辑 menu (mnuEdit) is hidden, yet its actions still carry their shortcuts.
    EXPECT_FALSE(w->action("mnuEdit")->isVisible());
    QStringList bar;
    for (QAction* a : w->menuBar()->actions())
        if (a->isVisible()) bar << a->text();
    EXPECT_EQ(bar.join(u'|'), u8("文件(&F)|中心(&C)|查看(&V)|帮助(&H)"));
    EXPECT_EQ(w->action("mnuFilePrint")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(w->action("mnuEditDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(w->action("mnuViewRefresh")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(w->action("mnuViewIcon(3)")->text(), u8("详细资料(&D)"));
    EXPECT_TRUE(w->action("mnuViewIcon(3)")->isChecked());
    EXPECT_EQ(w->menu("xd")->title(), u8("参数(&S)"));
    QStringList keys;
    for (QAction* a : w->tbrThis()->actions()) keys << a->objectName();
    // The toolbar's object names, separators included, in their order.
    EXPECT_EQ(keys.join(u','),
              QStringLiteral("Preview,Print,Split,New,Modify,Delete,Split1,Select,Split4,Parameter,Split2,View,Split3,Help,"
                             "Quit"));
    EXPECT_EQ(w->button("Parameter")->toolTip(), u8("参数设置"));

    // While the class menu is hidden its Delete shortcut does nothing: Del
    // over the window asks no question about the class.
    w->activateWindow();
    w->lvwKind_S()->setFocus();
    // Del over the list and Ctrl+A over the window both leave the list untouched and ask nothing.
    QTest::keyClick(w->lvwKind_S()->details(), Qt::Key_Delete);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ui->prompts().isEmpty());
    EXPECT_EQ(w->lvwKind_S()->count(), 1);
    // Its actions still run when triggered.
    ui->answer(ui::vbNo, u8("医保类别吗"));
    // Enabling and triggering the hidden menu's Delete still asks the class question.
    w->action("mnuEditDelete")->setEnabled(true);
    w->action("mnuEditDelete")->trigger();
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(ui->prompts()[0], u8("你确认要删除“城镇职工医保”医保类别吗？"));
}

TEST_F(ClassWindowTest, ViewCommandsSortingAndRefresh) {
    frm医保类别* w = open(697);
    ListView* list = w->lvwKind_S();
    list->add("K901", u8("异地医保"), "CommonD");
    list->setText(1, 1, "901");
    list->resort();
    // For each style, exactly one of the four mnuViewIcon items is checked.
    for (int style : {0, 1, 2, 3}) {
        w->viewIcon(style);
        EXPECT_EQ(list->view(), style);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w->action(QStringLiteral("mnuViewIcon(%1)").arg(i))->isChecked(), i == style);
    }
    // viewCycle wraps from style 3 (details) to style 0.
    w->viewCycle();  // from details back to large icons
    EXPECT_EQ(list->view(), 0);
    w->menu("ViewMenu")->actions().at(1)->trigger();  // drop-down item 2: small icons
    EXPECT_EQ(list->view(), 1);
    w->viewIcon(3);
    // Sorted on 序号; its header reverses, another header sorts ascending.
    EXPECT_EQ(list->key(0), QStringLiteral("K697"));
    emit list->columnClick(1);
    EXPECT_EQ(list->key(0), QStringLiteral("K901"));
    emit list->columnClick(0);
    EXPECT_EQ(list->sortKey(), 0);
    EXPECT_EQ(list->sortOrder(), Qt::AscendingOrder);
    // The toolbar and status bar come and go with their marks.
    w->viewToolButton();
    EXPECT_TRUE(w->cbrThis()->isHidden());
    EXPECT_FALSE(w->action("mnuViewToolText")->isEnabled());
    w->viewToolButton();
    w->viewToolText();
    // With text labels off, the buttons show an empty text.
    EXPECT_EQ(w->button("Print")->text(), QString());
    w->viewToolText();
    EXPECT_EQ(w->button("Print")->text(), u8("打印"));
    w->viewStatus();
    EXPECT_TRUE(w->stbThis()->isHidden());
    // Refresh lists the opened class only.
    w->action("mnuViewRefresh")->trigger();
    EXPECT_EQ(list->count(), 1);
}

// 文本标签 off and on again shows every caption whole at once: the band is
// refitted to the toolbar before the window is laid out.
TEST_F(ClassWindowTest, TextLabelsBackOnShowWholeCaptionsAtOnce) {
    frm医保类别* w = open(697);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The helper toggles text labels through the callback and checks the toolbar and its band.
    kv::test::expectToolTextBackWhole(w->tbrThis(), w->cbrThis(), [w] { w->viewToolText(); });
    kv::test::saveScreenshot(w, QStringLiteral("frm医保类别_text_labels"));
    delete w;
}

TEST_F(ClassWindowTest, ParameterGridListsTheClassAndCentreParameters) {
    exec(u8("DELETE FROM 保险参数"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,是否固定,序号) VALUES "
            "(697,0,'卡种类','1',0,1),(697,NULL,'全院通用','x',NULL,2),(697,0,'中心数据库密码','s',0,3),"
            "(697,0,'卡验证码','8848',0,4),(697,0,'接口内部标识','T',1,5),(697,0,'中心管理口令',NULL,0,6),"
            "(697,0,'结算个人帐户使用范围','011',0,7),(697,1,'别的中心','y',0,8),"
            "(902,1,'一中心','a',0,1),(902,NULL,'每个中心','b',0,2),(902,2,'二中心','c',0,3)"));
    frm医保类别* w = open(697);
    // Shown for 697: the rows of centre 0 and of a NULL centre, in 序号 order. Centre 1's row is
    // absent, and so are 中心数据库密码, 卡验证码 and 接口内部标识, the only row with 是否固定 1.
    EXPECT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8("参数名|卡种类|全院通用|中心管理口令|结算个人帐户使用范围"));
    // Some values are shown as other texts: 卡种类's '1' as 输入型, the NULL 中心管理口令 as asterisks, and
    // 011 as a text of its own.
    EXPECT_EQ(gridColumn(w->msh参数(), 1).join(u'|'), u8("参数值|输入型|x|********|首先自付部分、超限部分"));
    delete w;

    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'01','东区'),(902,2,'02','西区')"));
    w = open(902);
    // For 902 with centre 1 chosen, the grid shows centre 1's rows and the NULL-centre row.
    EXPECT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8("参数名|一中心|每个中心"));
    w->cmb中心()->setCurrentIndex(1);
    emit w->cmb中心()->activated(1);
    // After centre 2 is chosen, 每个中心 (序号 2) comes before 二中心 (序号 3).
    EXPECT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8("参数名|每个中心|二中心"));
    delete w;

    // Nothing listed: the header plus one empty row.
    w = open(999);  // nothing listed: the header and one empty row
    EXPECT_EQ(w->msh参数()->Rows(), 2);
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), QString());
}

// A click on another class in the list shows that class's parameters under
// its name, and the Delete key then deletes the parameter on screen, of the
// class on screen.
TEST_F(ClassWindowTest, AClickOnAClassShowsItsParametersAndDeleteActsOnWhatIsShown) {
    exec(u8("DELETE FROM 保险参数"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,是否固定,序号) VALUES "
            "(697,0,'甲参数','a',0,1),(697,0,'共用参数','697的',0,2),"
            "(901,0,'共用参数','901的',0,1),(901,0,'乙参数','b',0,2)"));
    frm医保类别* w = open(697);
    w->show();
    QApplication::setActiveWindow(w);
    ListView* list = w->lvwKind_S();
    list->add("K901", u8("异地医保"), "CommonD");
    // K901 is added to the list without its number column. The grid still shows 697's parameters.
    ASSERT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8("参数名|甲参数|共用参数"));
    QTreeView* view = list->details();
    // Clicks the centre of the item's rectangle in the details view's viewport, as a mouse click
    // would.
    auto clickClass = [&](const char* key) {
        const QModelIndex item = list->model()->index(list->indexOfKey(QString::fromUtf8(key)), 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    };
    const struct {
        const char* key;
        const char* name;
        const char* parameters;
        const char* values;
    } clicks[] = {
        {"K901", "异地医保", "参数名|共用参数|乙参数", "参数值|901的|b"},
        {"K697", "城镇职工医保", "参数名|甲参数|共用参数", "参数值|a|697的"},
        {"K901", "异地医保", "参数名|共用参数|乙参数", "参数值|901的|b"},
    };
    // The clicks alternate between the classes. Each one reloads the key, the selected class, both
    // grid columns and the combo's first entry.
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.key);
        clickClass(c.key);
        EXPECT_EQ(list->key(list->selectedIndex()), QString::fromUtf8(c.key));
        EXPECT_EQ(w->mstrKey(), QString::fromUtf8(c.key));
        EXPECT_EQ(w->selectedClass(), QString::fromUtf8(c.key).mid(1).toInt());
        EXPECT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8(c.parameters));
        EXPECT_EQ(gridColumn(w->msh参数(), 1).join(u'|'), u8(c.values));
        EXPECT_EQ(w->cmb中心()->itemText(0), u8("1.") + u8(c.name));
    }
    // The operator picks the first parameter on screen and presses Delete.
    Grid* g = w->msh参数();
    // Clicking model row 0 lands on grid row 1, the first parameter under the header.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 0)).center());
    ASSERT_EQ(g->Row(), 1);
    ui->answer(ui::vbYes, u8("删除参数"));
    QTest::keyClick(g, Qt::Key_Delete);
    EXPECT_EQ(ui->prompts().back(), u8("你确定要删除参数[共用参数]吗？"));
    // Only 901's copy of 共用参数 is removed. 697's copy with the same name stays.
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=901 AND 参数名='共用参数'")), 0);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=697 AND 参数名='共用参数'")), 1);
    EXPECT_EQ(gridColumn(w->msh参数(), 0).join(u'|'), u8("参数名|乙参数"));
}

TEST_F(ClassWindowTest, BandGridShowsAgeAndFeeSections) {
    exec(u8("INSERT INTO 保险人群 (险类,序号,名称) VALUES (697,3,'离休')"));
    // Centre 0 of 697 holds bands of groups 2 and 1, plus a row of centre 5 that must not appear.
    // The flags 全额统筹, 无起付线 and 无封顶线 show up as remarks in column 3.
    exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限,全额统筹,无起付线,无封顶线) VALUES "
            "(697,0,2,1,'退休前',0,59,1,0,1),(697,0,2,2,'退休后',60,0,NULL,NULL,NULL),"
            "(697,0,1,1,'全部',0,0,0,1,0),(697,5,3,1,'别的中心',0,10,0,0,0)"));
    exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (697,0,1,'起付段',0,1500),(697,0,2,'高额段',1500,0)"));
    frm医保类别* w = open(697);
    Grid* g = w->msh分段();
    const char* expected[][4] = {
        {"保险人群年龄段", "保险人群年龄段", "保险人群年龄段", "保险人群年龄段"},
        {"名称", "下限", "上限", "备注"},
        {"全部", " ", " ", "无起付线"},
        {"退休前", " ", "59", "全额统筹,无封顶线"},
        {"退休后", "60", " ", ""},
        {"离休", " ", " ", "尚未定义"},
        {"保险支付费用档", "保险支付费用档", "保险支付费用档", "保险支付费用档"},
        {"名称", "下限", "上限", "备注"},
        {"起付段", " ", "1500.00", ""},
        {"高额段", "1500.00", " ", ""},
    };
    // RowData holds the group number for the age section, its title and header rows included, and
    // 0 for every fee row.
    const long rowData[] = {1, 1, 1, 2, 2, 3, 0, 0, 0, 0};
    // A lower or upper of 0 is shown as a blank. Fee bounds are shown with two decimals. Group 3,
    // which has no bands, shows one 尚未定义 row.
    ASSERT_EQ(g->Rows(), 10);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(g->TextMatrix(r, c), u8(expected[r][c])) << r << "," << c;
        EXPECT_EQ(g->RowData(r), rowData[r]) << r;
    }
    // Titles merged in their colours, headers grey, bands plain.
    EXPECT_TRUE(g->MergeRow(0));
    EXPECT_TRUE(g->MergeRow(6));
    EXPECT_FALSE(g->MergeRow(1));
    // Colours are compared as plain numbers. Title rows are merged, while header row 1 is not.
    EXPECT_EQ(grid::cellBackColour(g, 0, 2), 0xE6F5FD);
    EXPECT_EQ(grid::cellForeColour(g, 6, 0), 0x800000);
    EXPECT_EQ(grid::cellBackColour(g, 7, 3), 0xD0D0D0);
    EXPECT_EQ(grid::cellBackColour(g, 3, 0), 0);
    kv::test::saveScreenshot(w, QStringLiteral("frm医保类别_分段"));
    delete w;

    // No centre chosen: the nine-row empty form.
    w = open(902);
    g = w->msh分段();
    ASSERT_EQ(g->Rows(), 9);
    EXPECT_EQ(g->TextMatrix(0, 0), u8("保险人群年龄段"));
    EXPECT_EQ(g->TextMatrix(1, 3), u8("备注"));
    EXPECT_EQ(g->TextMatrix(3, 0), u8("支付费用档"));
    EXPECT_EQ(g->RowData(3), 0);
    EXPECT_EQ(g->RowData(1), 1);
    EXPECT_EQ(g->TextMatrix(2, 0), QString());
    delete w;

    // A class without groups or fee bands: one empty row in each section.
    w = open(901);
    exec(u8("DELETE FROM 保险人群 WHERE 险类=901"));
    w->FillDetail();
    g = w->msh分段();
    ASSERT_EQ(g->Rows(), 6);
    EXPECT_EQ(g->TextMatrix(3, 0), u8("保险支付费用档"));
    EXPECT_EQ(g->TextMatrix(5, 0), QString());
}

TEST_F(ClassWindowTest, F12OpensTheTestClientOnlyWithTheRight) {
    int opened = 0;
    frm医保类别::setTestClientOpener([&](QWidget* owner) {
        EXPECT_EQ(owner, frm医保类别::instance());
        ++opened;
    });
    frm医保类别* w = open(697);
    QTest::keyClick(w->lvwKind_S()->details(), Qt::Key_F12);
    // After the right is removed, Shift+F12 calls no opener and shows one prompt naming the right.
    EXPECT_EQ(opened, 1);  // the seed grants Web服务测试 on module 1607
    exec(u8("UPDATE kv模块权限 SET 权限='增删改;SQL查询' WHERE 模块=1607"));
    QTest::keyClick(w->lvwKind_S()->details(), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts()[0].contains(u8("Web服务测试")));
    // With no opener installed F12 opens nothing.
    frm医保类别::setTestClientOpener({});
    exec(u8("UPDATE kv模块权限 SET 权限='Web服务测试' WHERE 模块=1607"));
    QTest::keyClick(w->lvwKind_S()->details(), Qt::Key_F12);
    EXPECT_EQ(ui->prompts().size(), 1);
}

TEST_F(ClassWindowTest, SplittersRefuseTooLittleRoomAndMoveTheFocus) {
    frm医保类别* w = open(697);
    w->show();
    w->activateWindow();
    const int listWidth = w->lvwKind_S()->width();
    const int splitLeft = w->picSplitV()->x();
    // Far left: the list would be under 2000 twips.
    w->dragSplitV(-(splitLeft * 15 - 1500));
    EXPECT_EQ(w->lvwKind_S()->width(), listWidth);
    EXPECT_EQ(w->picSplitV()->x(), splitLeft);
    EXPECT_TRUE(w->lvwKind_S()->hasFocus() || QApplication::focusWidget() == static_cast<QWidget*>(w->lvwKind_S()->details()));
    // 600 twips / 15 = 40 pixels more list width.
    w->dragSplitV(600);
    EXPECT_EQ(w->lvwKind_S()->width(), listWidth + 40);
    // The parameter grid keeps at least 500 twips.
    const int gridHeight = w->msh参数()->height();
    // Dragging up by the grid's whole height would leave under 500 twips, so the drag is refused
    // and focus goes to the parameter grid. A drag of 300 twips then adds 20 pixels.
    w->dragSplitH(-(gridHeight * 15));
    EXPECT_EQ(w->msh参数()->height(), gridHeight);
    EXPECT_EQ(QApplication::focusWidget(), w->msh参数());
    w->dragSplitH(300);
    EXPECT_EQ(w->msh参数()->height(), gridHeight + 20);
    // The band grid keeps at least 1000 twips below.
    w->dragSplitH(w->msh分段()->height() * 15);
    EXPECT_EQ(w->msh参数()->height(), gridHeight + 20);
}

TEST_F(ClassWindowTest, CodeManOpensTheWindowAsModule1600) {
    // The registrar of the class setup put module 1600 among the windows.
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    QWidget owner;
    QWidget* frmMain = &owner;
    // Opens module 1600 for system 100 on class 697, with owner as the window's parent.
    cls.CodeMan(100, 1600, cn, frmMain, QStringLiteral("KVHIS"), 697);
    frm医保类别* w = frm医保类别::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(ui::Forms::loaded().contains(w));
    EXPECT_EQ(w->parentWidget(), &owner);
    EXPECT_EQ(w->lvwKind_S()->key(0), QStringLiteral("K697"));
    // A second opening brings it forward with the old class until a reload.
    cls.CodeMan(100, 1600, cn, frmMain, QStringLiteral("KVHIS"), 901);
    EXPECT_EQ(frm医保类别::instance(), w);
    EXPECT_EQ(w->lvwKind_S()->key(0), QStringLiteral("K697"));
    w->Fill类别();
    EXPECT_EQ(w->lvwKind_S()->key(0), QStringLiteral("K901"));
    // The settings window of a class is owned by this window.
    int shown = 0;
    ui->dialog("frmSet", [&](QDialog& d) {
        EXPECT_EQ(d.parentWidget(), w);
        ++shown;
        return int(QDialog::Rejected);
    });
    // centerParameter shows frmSet parented to this window.
    w->centerParameter();
    EXPECT_EQ(shown, 1);
    // CloseWindows reports success. After the events are processed, the instance is gone.
    EXPECT_TRUE(cls.CloseWindows());
    QApplication::processEvents();
    EXPECT_EQ(frm医保类别::instance(), nullptr);
}

TEST_F(ClassWindowTest, OpensOnTheDemoDatabase) {
    std::shared_ptr<SqliteConnection> demo = kv::test::openHostDb(true);
    gcnOracle = demo;
    gobjComLib->initCommon(gcnOracle);
    clsI_TAVRYB cls;
    ConnectionPtr cn = demo;
    QWidget* frmMain = nullptr;
    cls.CodeMan(100, 1600, cn, frmMain, QStringLiteral("KVHIS"), 697);
    frm医保类别* w = frm医保类别::instance();
    ASSERT_NE(w, nullptr);
    w->resize(760, 520);
    QApplication::processEvents();
    // The demo database's parameters and first age band, as shown. 卡验证码 is not listed.
    EXPECT_EQ(gridColumn(w->msh参数(), 1).join(u'|'), u8("参数值||100000|输入型|不可以|全自费部分、超限部分|********"));
    EXPECT_FALSE(gridColumn(w->msh参数(), 0).contains(u8("卡验证码")));
    EXPECT_EQ(w->msh分段()->TextMatrix(2, 0), u8("未成年"));
    kv::test::saveScreenshot(w, QStringLiteral("frm医保类别_demo"));
}

TEST_F(ClassWindowTest, DatabaseErrorsGoToTheErrorCentreAndTheWindowStays) {
    frm医保类别* w = open(697);
    ASSERT_EQ(w->lvwKind_S()->count(), 1);
    // The class query fails: the list stays as it was.
    exec(u8("ALTER TABLE 保险类别 RENAME TO 保险类别_暂存"));
    w->Fill类别();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(w->lvwKind_S()->count(), 1);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("K697"));
    exec(u8("ALTER TABLE 保险类别_暂存 RENAME TO 保险类别"));
    // The class selection fails at the groups: it ends there with the new key.
    exec(u8("ALTER TABLE 保险人群 RENAME TO 保险人群_暂存"));
    // With 保险人群 renamed, ItemClick sets the key to K901 first and then fails. The combo still
    // shows the old class.
    const int added = w->lvwKind_S()->add("K901", u8("异地医保"), "CommonD");
    w->ItemClick(added);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("K901"));
    EXPECT_EQ(w->cmb中心()->itemText(0), u8("1.城镇职工医保"));  // not reached
    // Clicking the key already current does nothing: no reload and no new error.
    w->ItemClick(added);  // the same key again: nothing
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ClassWindowTest, TheClassListKeepsItsColumnsBetweenOpenings) {
    frm医保类别* w = open(697);
    QTreeView* details = w->lvwKind_S()->details();
    ASSERT_EQ(w->lvwKind_S()->columnCount(), 4);
    EXPECT_EQ(w->lvwKind_S()->columnHeader(2), u8("医院编码"));
    // 2000 twips / 15 = 133 pixels, the fraction dropped.
    EXPECT_EQ(details->header()->sectionSize(0), 133);  // 2000 twips
    details->header()->resizeSection(0, 200);
    // close() saves the column widths, and the next open restores 200. Column 2 is 医院编码, where
    // 697's seed value is shown.
    w->close();  // saves the window state
    QApplication::processEvents();
    ASSERT_EQ(frm医保类别::instance(), nullptr);
    w = open(697);
    EXPECT_EQ(w->lvwKind_S()->details()->header()->sectionSize(0), 200);
    EXPECT_EQ(w->lvwKind_S()->text(0, 2), QStringLiteral("HOSP001"));
}

// An error raised in a handler of the class window (a table the refresh or
// the parameters' listing reads is missing) is shown through the error
// centre, and the window stays, takes the next input and lists again once
// the table is back.
TEST_F(ClassWindowTest, HandlerErrorsAreShownAndTheWindowStays) {
    // Each case calls SetUp and TearDown itself, so it starts from a fresh database and window.
    const struct {
        const char* name;
        const char* table;
    } cases[] = {
        {"F5, the classes", "保险类别"},
        {"F5, the parameters", "保险参数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        frm医保类别* w = open(697);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_EQ(w->lvwKind_S()->count(), 1);
        // Renaming the table makes the F5 handler's query fail.
        exec(u8("ALTER TABLE %1 RENAME TO 缺表").arg(u8(c.table)));
        errors.clear();
        ui->clear();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F5);
        // Both the recorded errors and the operator prompts are searched, since the message may
        // reach either. At least one must name the table.
        QStringList shown(errors.begin(), errors.end());
        shown += ui->prompts();
        EXPECT_FALSE(shown.filter(u8(c.table)).isEmpty()) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(frm医保类别::instance(), w);
        // No transaction is left open after the failed handler.
        EXPECT_EQ(db->transactionLevel(), 0);
        exec(u8("ALTER TABLE 缺表 RENAME TO %1").arg(u8(c.table)));
        errors.clear();
        ui->clear();
        QTest::keyClick(w, Qt::Key_F5);
        // Once the table is back, F5 runs without an error or prompt and lists the class again.
        EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(w->lvwKind_S()->count(), 1);
        EXPECT_TRUE(w->isVisible());
        TearDown();
    }
}
