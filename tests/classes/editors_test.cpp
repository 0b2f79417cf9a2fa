// The class, centre and run-time parameter editors.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "classes/centreeditor.h"
#include "classes/classeditor.h"
#include "platform/ui/listview.h"
#include "classes/memobox.h"
#include "classes/parameditor.h"
#include "classes_fixture.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

class EditorsTest : public kv::test::ClassesTest {
protected:
    // Finds a box by the object name txtEdit(i) as a QLineEdit, so it returns null for a box of
    // another type, such as the class editor's MemoBox at index 2.
    static QLineEdit* box(QDialog& d, int i) { return d.findChild<QLineEdit*>(QStringLiteral("txtEdit(%1)").arg(i)); }
    static void ok(QDialog& d) { d.findChild<QPushButton*>("cmdOK")->click(); }
};

}  // namespace

// Any class 901 and the rows keyed on it are removed first, so the editor proposes 901 and its two
// inserts cannot collide with leftovers.
TEST_F(EditorsTest, ANewSingleCentreClassAndItsCentreInOneTransaction) {
    exec(u8("DELETE FROM 保险中心目录 WHERE 险类=901"));
    exec(u8("DELETE FROM 保险人群 WHERE 险类=901"));
    exec(u8("DELETE FROM 保险类别 WHERE 序号=901"));
    frm医保类别* w = open(697);
    // The trace is cleared so that calls() below lists only what the editor runs.
    comlib::traceSink().clear();
    // The handler must be registered before the call that shows the dialog, because the dialog
    // runs modally inside that call.
    onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
        EXPECT_EQ(d.windowTitle(), u8("医保类别编辑"));
        EXPECT_EQ(box(d, 0)->text(), QStringLiteral("901"));  // the next number, at least 901
        box(d, 1)->setText(u8("异地医保"));
        box(d, 3)->setText(QStringLiteral("H01"));
        kv::test::saveScreenshot(&d, "frm医保类别编辑");
        ok(d);
    });
    // An empty key opens the editor for a new class, as the proposed number in box 0 shows; true
    // means it saved.
    EXPECT_TRUE(frm医保类别编辑::编辑医保类别(QString()));
    // A class created here gets one centre: the class insert is followed by a centre insert
    // numbered 0, with code '1' and the class's name.
    EXPECT_EQ(calls(), (QStringList{u8("kv_保险类别_Insert(901,'异地医保','','H01',0,0)"),
                                    u8("kv_保险中心目录_Insert(901,0,'1','异地医保')")}));
    // Level 0 means both calls were committed and no transaction is left open.
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险中心目录 WHERE 险类=901 AND 序号=0")), 1);
    ListView* list = w->lvwKind_S();
    // List keys are "K" followed by the class number.
    const int i = list->indexOfKey("K901");
    ASSERT_GE(i, 0);
    EXPECT_EQ(list->selectedIndex(), i);
    EXPECT_EQ(list->text(i, 0), u8("异地医保"));
    EXPECT_EQ(list->text(i, 1), QStringLiteral("901"));
    EXPECT_EQ(list->text(i, 2), QStringLiteral("H01"));
    EXPECT_EQ(list->tag(i).toInt(), 0);
    EXPECT_EQ(list->iconKey(i), QStringLiteral("Common"));
}

TEST_F(EditorsTest, AFailedCentreCallLeavesNeitherRow) {
    // Leaving centre 901/0 in place lets the class insert succeed and makes the centre insert
    // fail, so the test can check that the class insert is undone with it.
    exec(u8("DELETE FROM 保险类别 WHERE 序号=901"));  // its centre row stays: the second call fails
    ui->answer(ui::vbYes, u8("所有的修改"));
    onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
        box(d, 1)->setText(u8("异地医保"));
        ok(d);
        EXPECT_TRUE(d.isVisible());  // the retry was declined: the dialog stays open
        d.reject();
    });
    // False is returned when the dialog closes without a save.
    EXPECT_FALSE(frm医保类别编辑::编辑医保类别(QString()));
    EXPECT_EQ(errors.size(), 1u);
    // No class row remains after the failed centre call, so the class insert was rolled back with
    // it.
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号=901")), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// The cases run in order and only the last one saves, so class 901 exists for the existing-class
// part at the end.
TEST_F(EditorsTest, ClassNumberAndNameChecks) {
    exec(u8("DELETE FROM 保险中心目录 WHERE 险类>697"));
    exec(u8("DELETE FROM 保险类别 WHERE 序号>697"));
    const struct {
        const char* number;
        const char* name;
        const char* message;  // "" = saved
    } cases[] = {
        {"900", "甲", "序号只能是大于900的整数。"},
        {"", "甲", "序号或名称都不能为空。"},
        {"905", "  ", "序号或名称都不能为空。"},
        {"905", "O'Brien", "所输入内容含有非法字符(')。"},
        {"901", "甲", ""},
    };
    for (const auto& c : cases) {
        // The recorded prompts are cleared so that prompts()[0] is this case's first message.
        ui->clear();
        bool open = true;
        onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
            box(d, 0)->setText(u8(c.number));
            box(d, 1)->setText(u8(c.name));
            ok(d);
            // Visibility is read before the reject, so it reflects only what 确定 did.
            open = d.isVisible();
            if (open) d.reject();
        });
        frm医保类别编辑::编辑医保类别(QString());
        // A non-empty message marks a case that 确定 must refuse.
        if (*c.message) {
            EXPECT_TRUE(open) << c.number;
            ASSERT_FALSE(ui->prompts().isEmpty()) << c.number;
            EXPECT_EQ(ui->prompts()[0], u8(c.message));
        } else {
            EXPECT_FALSE(open);
            EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号=901")), 1);
        }
    }
    // An existing class keeps its number and its centre arrangement.
    onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
        // For an existing class the number box and the centre checkbox are disabled.
        EXPECT_FALSE(box(d, 0)->isEnabled());
        EXPECT_FALSE(d.chk中心()->isEnabled());
        d.chk禁止()->setChecked(true);
        ok(d);
    });
    comlib::traceSink().clear();
    // A number as key edits that class. The update carries the number, name, description, code and
    // the 禁止 flag as 1, and no centre call follows.
    EXPECT_TRUE(frm医保类别编辑::编辑医保类别(QStringLiteral("901")));
    EXPECT_EQ(calls(), QStringList{u8("kv_保险类别_Update(901,'甲','','',1)")});
}

TEST_F(EditorsTest, TheDescriptionTakesSeveralLines) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,说明,是否固定,具有中心,是否禁止) VALUES (903,'多行','第一行\n第二行',0,1,0)"));
    frm医保类别* w = open(903);
    ListView* list = w->lvwKind_S();
    list->select(list->indexOfKey("K903"));
    comlib::traceSink().clear();
    onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
        // The description is a MemoBox rather than a QLineEdit, so box(d, 2) would not find it.
        auto* memo = d.findChild<MemoBox*>(QStringLiteral("txtEdit(2)"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->text(), u8("第一行\n第二行"));  // both lines, as stored
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_GT(memo->height(), box(d, 3)->height());
        // Enter moves on and adds no line.
        memo->setFocus();
        // Return moves the focus to box 3 instead of inserting a line break.
        QTest::keyClick(memo, Qt::Key_Return);
        EXPECT_EQ(memo->text(), u8("第一行\n第二行"));
        EXPECT_EQ(d.focusWidget(), box(d, 3));
        // Typing stops at 100 characters; a text that comes in another way
        // stays whole, never cut, and 确定 refuses it with the length message.
        memo->setText(QString(99, u'x'));
        memo->moveCursor(QTextCursor::End);
        // At 99 characters only "a" is accepted and "b" is dropped, so typed input stops at 100.
        QTest::keyClicks(memo, QStringLiteral("ab"));
        EXPECT_EQ(memo->text(), QString(99, u'x') + u'a');
        memo->selectAll();
        // Inserting the text programmatically skips the typing limit, so all 130 characters are
        // kept until 确定 checks the length.
        memo->insertPlainText(QString(130, u'y'));
        EXPECT_EQ(memo->text(), QString(130, u'y'));
        ui->clear();
        ok(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui->prompts(), QStringList{u8("所输入内容不能超过100个字符或50个汉字。")});
        memo->setText(u8("第一行\n第二行改"));
        kv::test::saveScreenshot(&d, "frm医保类别编辑_说明");
        ok(d);
    });
    EXPECT_TRUE(frm医保类别编辑::编辑医保类别(QStringLiteral("903")));
    // The newline stays inside the quoted description in the update call.
    EXPECT_EQ(calls(), QStringList{u8("kv_保险类别_Update(903,'多行','第一行\n第二行改','',0)")});
    // Column 3 of the list shows the description.
    EXPECT_EQ(list->text(list->indexOfKey("K903"), 3), u8("第一行\n第二行改"));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号=903 AND 说明='第一行\n第二行改'")), 1);
}

TEST_F(EditorsTest, CentreEditorReplacesTheComboEntry) {
    // Class 902 has centres 1 and 3, with no centre 2, which sets up the proposal of number 4
    // below.
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (902,'多中心',0,1,0)"));
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'01','西区'),(902,3,'03','北区')"));
    frm医保类别* w = open(902);
    // Index 1 is centre 3, as box 0 then shows.
    w->cmb中心()->setCurrentIndex(1);
    comlib::traceSink().clear();
    onDialog<frm医保类别中心>("frm医保类别中心", [&](frm医保类别中心& d) {
        EXPECT_EQ(d.windowTitle(), u8("医保中心编辑"));
        EXPECT_EQ(box(d, 0)->text(), QStringLiteral("3"));
        EXPECT_FALSE(box(d, 0)->isEnabled());
        box(d, 1)->setText(QStringLiteral("02"));
        box(d, 2)->setText(u8("东区"));
        kv::test::saveScreenshot(&d, "frm医保类别中心");
        ok(d);
    });
    // The saved centre replaces its combo entry in place: the text becomes code.name, the data
    // stays the number, and the count stays 2.
    w->centerModify();
    EXPECT_EQ(calls(), QStringList{u8("kv_保险中心目录_Update(902,3,'02','东区')")});
    EXPECT_EQ(w->cmb中心()->currentText(), u8("02.东区"));
    EXPECT_EQ(w->cmb中心()->currentData().toInt(), 3);
    EXPECT_EQ(w->cmb中心()->count(), 2);

    // A new centre: the next number; every box is required; the number is positive.
    const struct {
        const char* number;
        const char* code;
        const char* message;
    } cases[] = {{"0", "04", "中心序号只能是大于0的整数。"}, {"4", "", "序号或名称都不能为空。"}, {"4", "04", ""}};
    for (const auto& c : cases) {
        ui->clear();
        onDialog<frm医保类别中心>("frm医保类别中心", [&](frm医保类别中心& d) {
            // Every case is offered 4, because the refused cases wrote nothing.
            EXPECT_EQ(box(d, 0)->text(), QStringLiteral("4"));
            box(d, 0)->setText(u8(c.number));
            box(d, 1)->setText(u8(c.code));
            box(d, 2)->setText(u8("南区"));
            ok(d);
            if (d.isVisible()) d.reject();
        });
        w->centerAdd();
        // value(0) gives an empty QString when nothing was prompted, which matches the "" case.
        EXPECT_EQ(ui->prompts().value(0), u8(c.message));
    }
    // After the save the combo selects the new entry, and chosenCentre reports its number 4.
    EXPECT_EQ(w->cmb中心()->currentText(), u8("04.南区"));
    EXPECT_EQ(w->chosenCentre(), 4);
}

TEST_F(EditorsTest, ParameterEditorAddsAndAsksBeforeOverwriting) {
    exec(u8("DELETE FROM 保险参数"));
    // Class 901 holds a parameter with the same name, to show that the overwrite touches only
    // class 697.
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (697,0,'区域代码','100000',4),(901,0,'区域代码','x',1)"));
    frm医保类别* w = open(697);
    const struct {
        const char* name;
        const char* value;
        int answer;           // to the overwrite question, 0 = none asked
        const char* message;  // the last message shown, "" none
        const char* call;     // "" none
    } cases[] = {
        {"  ", "x", 0, "参数名不能为空!", ""},
        {"区域代码", "200000", ui::vbNo, "请重新输入一个参数名", ""},
        {"区域代码", "200000", ui::vbYes, "参数[区域代码]已经存在，你是要修改它吗?", "kv_保险参数_Insert(697,0,'区域代码','200000',4)"},
        {"联系人", "O'Brien", 0, "", "kv_保险参数_Insert(697,0,'联系人','O''Brien',5)"},
    };
    for (const auto& c : cases) {
        ui->clear();
        comlib::traceSink().clear();
        // An answer is queued only when the overwrite question is expected.
        if (c.answer) ui->answer(c.answer, u8("已经存在"));
        onDialog<frm参数>("frm参数", [&](frm参数& d) {
            EXPECT_EQ(d.windowTitle(), u8("实时参数增加"));
            EXPECT_EQ(d.Command1()->text(), u8("增加(&A)"));
            d.Text2()->setText(u8(c.name));
            d.Text1()->setText(u8(c.value));
            // A screenshot is taken only in cases that write nothing.
            if (!*c.call) kv::test::saveScreenshot(&d, "frm参数_增加");
            d.Command1()->click();
            if (d.isVisible()) d.reject();
        });
        w->parameterAdd();
        // The last prompt is compared because the overwrite case shows its question last.
        EXPECT_EQ(ui->prompts().isEmpty() ? QString() : ui->prompts().back(), u8(c.message)) << c.name;
        EXPECT_EQ(calls().join(u'|'), u8(c.call)) << c.name;
    }
    // The overwrite kept 序号 4 (the third case's insert), and class 901's value is untouched.
    EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=901 AND 参数名='区域代码'")).toText(), u8("x"));
    // The grid was refilled: the new parameter is listed last.
    Grid* g = w->msh参数();
    EXPECT_EQ(g->TextMatrix(g->Rows() - 1, 0), u8("联系人"));
    EXPECT_EQ(g->TextMatrix(g->Rows() - 1, 1), u8("O'Brien"));
    // Row 1 holds the overwritten 区域代码, whose new value is 200000. The new 联系人 row, with 序号 5 (one
    // past 4), is listed last, its apostrophe doubled only in the call text.
    EXPECT_EQ(g->TextMatrix(1, 1), u8("200000"));
}

// A "%" in a class's or a centre's texts is stored as typed: the texts are
// put into the call in one pass, never read again as a format.
TEST_F(EditorsTest, PercentSignsInTextsAreStoredAsTyped) {
    // Clearing the classes above 697 makes the new ones 901, 902 and 903.
    exec(u8("DELETE FROM 保险中心目录 WHERE 险类>697"));
    exec(u8("DELETE FROM 保险类别 WHERE 序号>697"));
    const struct {
        const char* name;
        const char* note;
        const char* code;
    } classes[] = {
        {"X%5", "a%5b", "%1x"},
        {"%1", "%5", "%%"},
        {"50%", "%%1%2", "%5%1"},
    };
    frm医保类别* w = open(697);
    w->show();
    // The counter starts at 900 and is raised before each dialog, following the number the editor
    // proposes after each save.
    int number = 900;
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        ++number;
        onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
            EXPECT_EQ(box(d, 0)->text(), QString::number(number));
            kv::test::click(box(d, 1));
            kv::test::typeText(box(d, 1), u8(c.name));
            auto* note = d.findChild<MemoBox*>(QStringLiteral("txtEdit(2)"));
            kv::test::click(note);
            kv::test::typeText(note, u8(c.note));
            kv::test::click(box(d, 3));
            kv::test::typeText(box(d, 3), u8(c.code));
            kv::test::click(d.findChild<QPushButton*>("cmdOK"));
        });
        w->editAdd();
        // A bound parameter is used, so the check does not put any text into SQL itself.
        RecordsetPtr rs = db->queryNative(u8("SELECT 名称, 说明, 医院编码 FROM 保险类别 WHERE 序号=?"), {number});
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(0).toText(), u8(c.name));
        EXPECT_EQ(rs->value(1).toText(), u8(c.note));
        EXPECT_EQ(rs->value(2).toText(), u8(c.code));
        // The centre 0 row is checked too, since the class name also passes through the second
        // call.
        EXPECT_EQ(scalar(u8("SELECT 名称 FROM 保险中心目录 WHERE 险类=? AND 序号=0"), {number}).toText(), u8(c.name));
    }

    // The centres of a class of several centres.
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (950,'多中心',0,1,0)"));
    // Deleting the window lets open(950) build a new one that lists class 950.
    delete frm医保类别::instance();
    w = open(950);
    w->show();
    const struct {
        const char* code;
        const char* name;
    } centres[] = {{"%1", "50%"}, {"%%", "%5区%1"}};
    // Class 950 starts with no centres, so the added ones are expected as 1 and 2.
    int centre = 0;
    for (const auto& c : centres) {
        SCOPED_TRACE(c.name);
        ++centre;
        onDialog<frm医保类别中心>("frm医保类别中心", [&](frm医保类别中心& d) {
            kv::test::click(box(d, 1));
            kv::test::typeText(box(d, 1), u8(c.code));
            kv::test::click(box(d, 2));
            kv::test::typeText(box(d, 2), u8(c.name));
            kv::test::click(d.findChild<QPushButton*>("cmdOK"));
        });
        w->centerAdd();
        RecordsetPtr rs = db->queryNative(u8("SELECT 编码, 名称 FROM 保险中心目录 WHERE 险类=950 AND 序号=?"), {centre});
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(0).toText(), u8(c.code));
        EXPECT_EQ(rs->value(1).toText(), u8(c.name));
    }
}
