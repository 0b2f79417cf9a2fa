// frm保险项目查找: the statement, stepping through results and going to
// the item in the matching window.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "items/frm保险项目查找.h"
#include "items_fixture.h"

using namespace kv;
using kv::items::frm保险项目查找;
using kv::test::u8;

namespace {

// Every expected statement is kHead, then the case's text before '|', then kTail, then the text
// after '|'.
const char* const kHead = "select distinct A.类别,A.上级ID,A.ID,A.名称  from 收费细目 A,收费别名 B,";
const char* const kTail =
    " and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))  and A.ID=C.收费细目ID";

// Each case fills the four boxes, which the expected text shows going to A.编码, B.名称, B.简码 and the
// insurance code. With anywhere false, "abc" gives 'ABC%'; with it true it gives '%ABC%'. Setting
// all drops A.类别='5'. Two boxes are joined by or. The insurance code alone puts a subselect in
// place of table C and drops the outer join "(+)".
TEST(FinderStatementTest, EachBoxAloneAndCombinedWithTheMatchAndRangeOptions) {
    struct Case {
        const char* texts[4];
        bool anywhere, all;
        const char* expected;
    };
    const Case cases[] = {
        {{"abc", "", "", ""}, false, false,
         "保险支付项目 C  where A.ID =B.收费细目ID and A.末级=1  and (upper(A.编码) like 'ABC%') and A.类别='5'|(+) and C.险类(+)=697"},
        {{"abc", "", "", ""}, true, false,
         "保险支付项目 C  where A.ID =B.收费细目ID and A.末级=1  and (upper(A.编码) like '%ABC%') and A.类别='5'|(+) and C.险类(+)=697"},
        {{"", "阿莫", "", ""}, false, true,
         "保险支付项目 C  where A.ID =B.收费细目ID and A.末级=1  and (upper(B.名称) like '阿莫%') |(+) and C.险类(+)=697"},
        {{"x", "", "amx", ""}, true, true,
         "保险支付项目 C  where A.ID =B.收费细目ID and A.末级=1  and (upper(A.编码) like '%X%' or upper(B.简码) like '%AMX%') |(+) and C.险类(+)=697"},
        {{"", "", "", "xy"}, false, false,
         "(select 收费细目ID,险类 from 保险支付项目 where upper(项目编码) like 'XY%') C  where A.ID =B.收费细目ID and A.末级=1 and A.类别='5'| and C.险类(+)=697"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString texts[4] = {u8(c.texts[0]), u8(c.texts[1]), u8(c.texts[2]), u8(c.texts[3])};
        // The split at '|' marks where kTail falls, between the conditions and the final join on
        // 险类.
        const QStringList parts = u8(c.expected).split(u'|');
        // Class "5" and scheme 697 are passed directly; 697 is also the fixture's gintInsure.
        EXPECT_EQ(items::FinderStatement(texts, c.anywhere, c.all, QStringLiteral("5"), 697),
                  u8(kHead) + parts[0] + u8(kTail) + parts[1]);
    }
}

class FinderTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        open();
    }
    // A new finder over the open window for each call, deleted when the pointer goes out of scope.
    std::unique_ptr<frm保险项目查找> finder() { return std::make_unique<frm保险项目查找>(w); }
};

// An empty condition is reported first. A refused apostrophe opens no recordset.
TEST_F(FinderTest, RefusesApostrophesAndEmptyConditions) {
    auto f = finder();
    f->cmdFind_Click();
    EXPECT_EQ(ui->prompts().last(), u8("请输入查找条件。"));
    f->txtEdit(2)->setText(QStringLiteral("a'b"));
    f->cmdFind_Click();
    EXPECT_EQ(ui->prompts().last(), u8("所输入内容含有非法字符。"));
    EXPECT_EQ(f->mrsFind(), nullptr);
}

TEST_F(FinderTest, StepsThroughTheResultsWithoutWrapping) {
    // Loading D5 first makes the first class option read 【5】西成药.
    click("D5");
    auto f = finder();
    EXPECT_EQ(f->optClass(0)->text(), u8("【5】西成药"));
    f->txtEdit(0)->setText(QStringLiteral("X00"));
    f->cmdFind_Click();
    ASSERT_NE(f->mrsFind(), nullptr);
    EXPECT_EQ(f->mrsFind()->recordCount(), 2);
    EXPECT_TRUE(f->lbl结果()->text().startsWith(u8("           找到2条符合要求的收费细目。\r\n当前是第1条，名称为：")));
    // The found item's ID must be the current grid row's data, with that row scrolled to the top.
    const long first = f->mrsFind()->value(QStringLiteral("ID")).toLong();
    EXPECT_EQ(grid().RowData(grid().Row()), first);
    EXPECT_EQ(grid().MsfObj()->TopRow(), grid().Row());
    // Unchanged conditions make the next press step to the second record rather than search again.
    f->cmdFind_Click();
    EXPECT_TRUE(f->lbl结果()->text().contains(u8("当前是第2条")));
    // Both presses past the last record give the end message, so the results never wrap to the
    // first.
    for (int i = 0; i < 2; ++i) {
        f->cmdFind_Click();
        EXPECT_EQ(f->lbl结果()->text(), u8(" 已经定位完所有找的收费细目，请重新输入条件"));
    }
    // A changed option closes the result: the next press searches again.
    f->optMatch(1)->click();
    EXPECT_EQ(f->mrsFind(), nullptr);
    f->cmdFind_Click();
    EXPECT_TRUE(f->lbl结果()->text().contains(u8("当前是第1条")));
    // Editing a box resets the label before any press, and the next press searches anew.
    f->txtEdit(0)->setText(QStringLiteral("NONE"));
    EXPECT_EQ(f->lbl结果()->text(), u8("  条件已改变，请重新定位"));
    f->cmdFind_Click();
    EXPECT_EQ(f->lbl结果()->text(), u8(" 没有找到合适的收费细目"));
}

// With the second class option, each code moves the window's key to the node listed for it, and
// the current grid row shows that code.
TEST_F(FinderTest, GoesToTheNodeOfTheItemOnVersion10) {
    const struct {
        const char* code;
        const char* key;
    } cases[] = {{"C001", "CA2"}, {"Y001", "E621"}, {"M001", "G441"}, {"X002", "D512"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto f = finder();
        f->optClass(1)->click();
        f->txtEdit(0)->setText(QString::fromUtf8(c.code));
        f->cmdFind_Click();
        EXPECT_EQ(w->mstrKey(), QString::fromUtf8(c.key));
        EXPECT_EQ(cell(grid().Row(), items::col::编码), QString::fromUtf8(c.code));
    }
}

// Both inserted codes start with ZCY, but only item 203 is under scheme 697, so one record is
// found.
TEST_F(FinderTest, TheInsuranceCodeAloneFindsOnlyMatchesOfTheWindowsClass) {
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 是否医保) Values "
            "(203, 697, 2, 'ZCY001', 'x', 1), (202, 901, 1, 'ZCY009', 'y', 1)"));
    auto f = finder();
    f->optClass(1)->click();
    f->txtEdit(3)->setText(QStringLiteral("zcy"));
    f->cmdFind_Click();
    ASSERT_NE(f->mrsFind(), nullptr);
    EXPECT_EQ(f->mrsFind()->recordCount(), 1);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("E621"));
}

TEST_F(FinderTest, AnItemWithoutAPriceIsNamed) {
    // Item 105 loses its prices. The finder names it in a prompt and still moves to CA3.
    exec(u8("Delete From 收费价目 Where 收费细目ID=105"));
    exec(u8("Update 收费项目目录 Set 服务对象=0 Where ID=105"));
    auto f = finder();
    f->optClass(1)->click();
    f->txtEdit(0)->setText(QStringLiteral("E001"));
    f->cmdFind_Click();
    EXPECT_EQ(ui->prompts().last(), u8("收费细目“静脉输液”的价格还未设置，或已经过期了。"));
    EXPECT_EQ(w->mstrKey(), QStringLiteral("CA3"));
    kv::test::saveScreenshot(f.get(), QStringLiteral("items_finder"));
}

TEST_F(FinderTest, TheFindCommandOpensTheDialogOverTheWindow) {
    bool shown = false;
    // The scripted handler catches the dialog by name, checks its parent and title, and rejects it
    // to close it.
    ui->dialog(QStringLiteral("frm保险项目查找"), [&](QDialog& d) {
        shown = d.parentWidget() == w && d.windowTitle() == u8("医保项目查找");
        return int(QDialog::Rejected);
    });
    w->action("mnuViewFind")->trigger();
    EXPECT_TRUE(shown);
}

class FinderTest9 : public kv::test::ItemsTest9 {};

// Version 9 gives each item a different node key. RZ is loaded before every search, so the M001
// case, whose key is empty, must leave the key at RZ even though the first record is reported.
TEST_F(FinderTest9, NodeKeysOnVersion9AndTheSilentStopForMaterials) {
    open();
    const struct {
        const char* code;
        const char* key;  // "" = stays where it was
    } cases[] = {{"C001", "CC9002"}, {"F001", "RF"}, {"Z101", "F731"}, {"M001", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        click("RZ");
        frm保险项目查找 f(w);
        f.optClass(1)->click();
        f.txtEdit(0)->setText(QString::fromUtf8(c.code));
        f.cmdFind_Click();
        EXPECT_TRUE(f.lbl结果()->text().contains(u8("当前是第1条")));
        EXPECT_EQ(w->mstrKey(), *c.key ? QString::fromUtf8(c.key) : QStringLiteral("RZ"));
    }
}

}  // namespace
