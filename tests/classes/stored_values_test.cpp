// What the class window's editors show and write back is what is stored:
// apostrophes kept, over-long stored texts shown whole and refused instead of
// cut, a parameter name never written over another centre's, nothing written
// for a class that is not shown.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "classes/centreeditor.h"
#include "classes/classeditor.h"
#include "classes/parameditor.h"
#include "classes_fixture.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

class StoredValuesTest : public kv::test::ClassesTest {
protected:
    static int rowOf(Grid* g, const QString& text, int col = 0) {
        for (int r = 0; r < g->Rows(); ++r)
            if (g->TextMatrix(r, col) == text) return r;
        return -1;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    static QLineEdit* box(QDialog& d, int i) { return d.findChild<QLineEdit*>(QStringLiteral("txtEdit(%1)").arg(i)); }
    QStringList storedNames(const char* sql) {
        QStringList out;
        RecordsetPtr rs = db->queryNative(u8(sql));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }
};

}  // namespace

TEST_F(StoredValuesTest, AParameterValueIsSavedBackAsStored) {
    exec(u8("DELETE FROM 保险参数"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (697,0,'区域代码','1',1),(697,0,'联系人','it''s',2)"));
    frm医保类别* w = open(697);
    w->show();
    Grid* g = w->msh参数();
    const int row = rowOf(g, u8("联系人"));
    ASSERT_GT(row, 0);
    kv::test::clickCell(g, row, 0);
    ASSERT_EQ(g->Row(), row);
    QString shown;
    onDialog<frm参数>("frm参数", [&](frm参数& d) {
        shown = d.Text1()->text();
        click(d.Command1());
    });
    w->action("munSc")->trigger();
    EXPECT_EQ(shown, u8("it's"));
    EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 参数名='联系人'")).toText(), u8("it's"));
}

TEST_F(StoredValuesTest, BandAndGroupNamesKeepTheirApostrophes) {
    exec(u8("UPDATE 保险人群 SET 名称='退''休' WHERE 险类=697 AND 序号=2"));
    exec(u8("DELETE FROM 保险年龄段 WHERE 险类=697"));
    exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限) VALUES "
            "(697,0,1,1,'O''Brien',0,17),(697,0,1,2,'成''年',18,0)"));
    frm医保类别* w = open(697);
    w->show();
    Grid* g = w->msh分段();
    EXPECT_GT(rowOf(g, u8("O'Brien")), 0);
    EXPECT_GT(rowOf(g, u8("成'年")), 0);
    EXPECT_GT(rowOf(g, u8("退'休")), 0);
    EXPECT_EQ(w->mnuCenterYear(1)->text(), u8("退'休(&2)"));

    // The operator opens group 1's bands from its row and confirms them
    // unchanged: the names go back as they were.
    QStringList inEditor;
    QString caption;
    onDialog<QDialog>("frm医保年龄段", [&](QDialog& d) {
        caption = d.windowTitle();
        auto* bands = d.findChild<Grid*>();
        for (int r = 1; bands && r < bands->Rows(); ++r) inEditor << bands->TextMatrix(r, 1);
        click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
    });
    const int band = rowOf(g, u8("O'Brien"));
    kv::test::clickCell(g, band, 0);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(g, band, 0));
    EXPECT_EQ(caption, u8("在职年龄段设置"));
    EXPECT_EQ(inEditor, (QStringList{u8("O'Brien"), u8("成'年")}));
    EXPECT_EQ(storedNames("SELECT 名称 FROM 保险年龄段 WHERE 险类=697 AND 在职=1 ORDER BY 年龄段"),
              (QStringList{u8("O'Brien"), u8("成'年")}));
}

// A stored text longer than its box is shown whole; left as it is it goes
// back as stored (ticking 禁止 alone never needs a rename), and only what the
// operator types is measured.
TEST_F(StoredValuesTest, EditorsShowStoredTextsWholeAndSaveThemBackUntouched) {
    const QString longCode = QStringLiteral("H") + QString(39, u'9');  // 40 bytes in a box of 30
    const QString longName = QString(25, QChar(0x7701));              // 25 characters in a box of 20
    const QString longNote = QString(60, QChar(0x8BF4));              // 120 bytes in a box of 100
    exec(u8("INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES "
            "(902,?,?,?,0,1,0)"),
         {longName, longNote, longCode});
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'ABCDEFGH','O''Brien区')"));
    frm医保类别* w = open(902);
    ASSERT_EQ(w->cmb中心()->currentText(), u8("ABCDEFGH.O'Brien区"));

    const struct {
        const char* dialog;
        int boxIndex;
        QString shown;
        const char* typed;    // over the box's last character; "" = left as it is
        const char* refusal;  // "" = saved
        const char* call;     // what the save sends
    } cases[] = {
        {"frm医保类别编辑", 3, longCode, "", "", "kv_保险类别_Update(902,'%1','%3','%2',1)"},
        {"frm医保类别编辑", 3, longCode, "8", "所输入内容不能超过30个字符或15个汉字。", ""},
        {"frm医保类别编辑", 1, longName, "x", "所输入内容不能超过20个字符或10个汉字。", ""},
        {"frm医保类别中心", 1, QStringLiteral("ABCDEFGH"), "", "", "kv_保险中心目录_Update(902,1,'ABCDEFGH','O''Brien区')"},
        {"frm医保类别中心", 1, QStringLiteral("ABCDEFGH"), "I", "所输入内容不能超过6个字符或3个汉字。", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " [" + c.typed + "]");
        ui->clear();
        comlib::traceSink().clear();
        ui->answer(ui::vbYes, u8("所有的修改"));
        QString shown, centreName;
        bool stayed = false;
        onDialog<QDialog>(QString::fromUtf8(c.dialog), [&](QDialog& d) {
            shown = box(d, c.boxIndex)->text();
            if (auto* name = box(d, 2)) centreName = name->text();
            if (*c.typed) {
                // The last character typed over.
                click(box(d, c.boxIndex));
                box(d, c.boxIndex)->end(false);
                QTest::keyClick(box(d, c.boxIndex), Qt::Key_Backspace);
                QTest::keyClicks(box(d, c.boxIndex), QString::fromUtf8(c.typed));
            }
            // The operator ticks 禁止 and confirms.
            if (auto* barred = d.findChild<QCheckBox*>(QStringLiteral("chk禁止"))) click(barred);
            click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
            stayed = d.isVisible();
            if (stayed) d.reject();
        });
        if (QByteArray(c.dialog) == "frm医保类别编辑")
            w->editModify();
        else
            w->centerModify();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(stayed, *c.refusal != 0);
        EXPECT_EQ(ui->prompts().value(0), u8(c.refusal));
        QString call = u8(c.call);
        call.replace(QStringLiteral("%1"), longName).replace(QStringLiteral("%2"), longCode).replace(QStringLiteral("%3"), longNote);
        EXPECT_EQ(calls(), *c.call ? QStringList{call} : QStringList());
        if (QByteArray(c.dialog) == "frm医保类别中心") {
            EXPECT_EQ(centreName, u8("O'Brien区"));
        }
        exec(u8("UPDATE 保险类别 SET 是否禁止=0 WHERE 序号=902"));
    }
    // The stored texts are what they were.
    EXPECT_EQ(scalar(u8("SELECT 名称 FROM 保险类别 WHERE 序号=902")).toText(), longName);
    EXPECT_EQ(scalar(u8("SELECT 说明 FROM 保险类别 WHERE 序号=902")).toText(), longNote);
    EXPECT_EQ(scalar(u8("SELECT 医院编码 FROM 保险类别 WHERE 序号=902")).toText(), longCode);
    EXPECT_EQ(scalar(u8("SELECT 编码||名称 FROM 保险中心目录 WHERE 险类=902")).toText(), u8("ABCDEFGHO'Brien区"));
}

TEST_F(StoredValuesTest, AParameterNameBelongsToOneCentreOfItsClass) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (902,'多中心',0,1,0)"));
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'01','东区'),(902,2,'02','西区')"));
    frm医保类别* w = open(902);
    w->show();
    QComboBox* centres = w->cmb中心();
    const auto add = [&](const char* name, const char* value) {
        onDialog<frm参数>("frm参数", [&](frm参数& d) {
            QTest::keyClicks(d.Text2(), u8(name));
            QTest::keyClicks(d.Text1(), u8(value));
            click(d.Command1());
            if (d.isVisible()) d.reject();
        });
        w->action("munCadd")->trigger();
    };
    // West first, at centre 2 (chosen with the keyboard in the combo).
    centres->setFocus();
    QTest::keyClick(centres, Qt::Key_Down);
    ASSERT_EQ(w->chosenCentre(), 2);
    add("P", "west");
    EXPECT_TRUE(ui->prompts().isEmpty());
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), QStringLiteral("P"));

    // The same name at centre 1: refused, naming the centre that holds it.
    QTest::keyClick(centres, Qt::Key_Up);
    ASSERT_EQ(w->chosenCentre(), 1);
    comlib::traceSink().clear();
    add("P", "east");
    EXPECT_EQ(ui->prompts().value(0), u8("参数[P]属于医保中心“02.西区”，不能在当前中心保存。"));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=902 AND 中心=2 AND 参数名='P' AND 参数值='west'")), 1);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=902 AND 中心=1")), 0);

    // A parameter without a centre belongs to every centre: it is changed.
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (902,NULL,'Q','old',9)"));
    ui->clear();
    ui->answer(ui::vbYes, u8("已经存在"));
    add("Q", "new");
    EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=902 AND 参数名='Q'")).toText(), QStringLiteral("new"));
}

TEST_F(StoredValuesTest, NoClassShownNoParameterWritten) {
    frm医保类别* w = open(999);  // a class the database does not have
    ASSERT_EQ(w->selectedClassIndex(), -1);
    int opened = 0;
    ui->dialog("frm参数", [&](QDialog& d) {
        ++opened;
        return d.result();
    });
    comlib::traceSink().clear();
    w->action("munCadd")->trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(ui->prompts().value(0), u8("没有选择医保类别，不能增加或修改参数。"));
    EXPECT_TRUE(calls().isEmpty());
}

// The age section's title and header rows stand for group 1: they open its
// bands only when the class has group 1; otherwise a double-click there opens
// nothing and writes nothing.  A group's own row opens that group.
TEST_F(StoredValuesTest, TheAgeTitleRowsOpenGroupOneOnlyWhenItExists) {
    const struct {
        const char* groups;  // the class's insured groups
        const char* sql;
        std::vector<std::pair<const char*, const char*>> rows;  // row text -> caption opened ("" = none)
    } cases[] = {
        {"{1,2}", "", {{"保险人群年龄段", "在职年龄段设置"}, {"名称", "在职年龄段设置"}, {"退休", "退休年龄段设置"}}},
        {"{2,3}", "DELETE FROM 保险人群 WHERE 险类=697 AND 序号=1; INSERT INTO 保险人群 (险类,序号,名称) VALUES (697,3,'离休')",
         {{"保险人群年龄段", ""}, {"名称", ""}, {"退休", "退休年龄段设置"}, {"离休", "离休年龄段设置"}}},
        {"none", "DELETE FROM 保险人群 WHERE 险类=697", {{"保险人群年龄段", ""}, {"名称", ""}}},
    };
    for (const auto& c : cases) {
        exec(u8("DELETE FROM 保险年龄段 WHERE 险类=697"));
        for (const QString& statement : u8(c.sql).split(u';', Qt::SkipEmptyParts)) exec(statement);
        frm医保类别* w = open(697);
        w->show();
        Grid* g = w->msh分段();
        for (const auto& [text, caption] : c.rows) {
            SCOPED_TRACE(std::string(c.groups) + " " + text);
            const int row = rowOf(g, u8(text));
            ASSERT_GE(row, 0);
            comlib::traceSink().clear();
            QString seen;
            // No editor is expected where no caption is: one opening would be
            // an unanswered dialog.
            if (*caption)
                onDialog<QDialog>("frm医保年龄段", [&](QDialog& d) {
                    seen = d.windowTitle();
                    click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
                });
            kv::test::clickCell(g, row, 0);
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(g, row, 0));
            EXPECT_EQ(seen, u8(caption));
            if (*caption) {
                ASSERT_EQ(calls().size(), 1);
                EXPECT_TRUE(calls().value(0).startsWith(QStringLiteral("kv_保险年龄段_Update(697,0,"))) << calls().value(0).toStdString();
            } else {
                EXPECT_TRUE(calls().isEmpty());
            }
        }
        // Bands were written only for groups the class has.
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险年龄段 A WHERE 险类=697 AND NOT EXISTS "
                           "(SELECT 1 FROM 保险人群 B WHERE B.险类=697 AND B.序号=A.在职)")),
                  0);
        delete frm医保类别::instance();
    }
}

// The name is looked up as it is saved (trimmed): a blank before or after it
// neither skips the centre check nor the question, and the row written bears
// the trimmed name.
TEST_F(StoredValuesTest, AParameterNameIsLookedUpTrimmed) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (902,'多中心',0,1,0)"));
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'01','东区'),(902,2,'02','西区')"));
    const struct {
        const char* heldBy;  // the centre of the stored P
        const char* prompt;
        QStringList stored;  // 中心|参数名|参数值 afterwards
    } holders[] = {
        {"2", "参数[P]属于医保中心“02.西区”，不能在当前中心保存。", {"2|P|old"}},
        {"NULL", "参数[P]已经存在，你是要修改它吗?", {}},
        {"1", "参数[P]已经存在，你是要修改它吗?", {"1|P|new"}},
    };
    for (const auto& h : holders) {
        for (const char* typed : {"P", "P ", " P"}) {
            SCOPED_TRACE(std::string("held by ") + h.heldBy + " typed [" + typed + "]");
            delete frm医保类别::instance();
            exec(u8("DELETE FROM 保险参数 WHERE 险类=902"));
            exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (902,%1,'P','old',5)").arg(h.heldBy));
            frm医保类别* w = open(902);
            w->show();
            ASSERT_EQ(w->chosenCentre(), 1);
            ui->clear();
            ui->answer(ui::vbYes, u8("已经存在"));
            onDialog<frm参数>("frm参数", [&](frm参数& d) {
                QTest::keyClicks(d.Text2(), u8(typed));
                QTest::keyClicks(d.Text1(), u8("new"));
                click(d.Command1());
                if (d.isVisible()) d.reject();
            });
            w->action("munCadd")->trigger();
            EXPECT_EQ(ui->prompts().value(0), u8(h.prompt));
            const QStringList stored =
                storedNames("SELECT coalesce(中心,'NULL')||'|'||参数名||'|'||参数值 FROM 保险参数 WHERE 险类=902 ORDER BY 中心");
            if (!h.stored.isEmpty()) {
                EXPECT_EQ(stored, h.stored);
            }
            // One row of the name, never a second one with the blank kept.
            EXPECT_EQ(stored.size(), 1) << stored.join(u' ').toStdString();
            EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=902 AND 参数名<>'P'")), 0);
        }
        if (QByteArray(h.heldBy) == "NULL") {
            // A row without a centre is taken as this centre's: its value is changed.
            EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=902")).toText(), QStringLiteral("new"));
        }
    }
}

// A modified parameter is found and written under its stored name, blanks
// included; a value longer than the column gets the length message and
// nothing is written.
TEST_F(StoredValuesTest, AModifiedParameterKeepsItsStoredNameAndTheColumnLength) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (903,'参数类',0,1,0)"));
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,1,'01','东区')"));
    const QString over = u8("参数值所输入内容不能超过500个字符或250个汉字。");
    const struct {
        const char* stored;
        int length;  // of the value pasted; 0: "new" typed
    } cases[] = {{"P3 ", 0}, {" P3", 0}, {"P3 ", 500}, {" P3", 501}};
    for (const auto& c : cases) {
        const QString stored = u8(c.stored);
        const QString value = c.length ? QString(c.length, u'x') : QStringLiteral("new");
        const bool fits = c.length <= 500;
        SCOPED_TRACE("[" + stored.toStdString() + "] " + std::to_string(value.size()));
        delete frm医保类别::instance();
        exec(u8("DELETE FROM 保险参数 WHERE 险类=903"));
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,1,?,'old',1)"), {stored});
        frm医保类别* w = open(903);
        w->show();
        Grid* g = w->msh参数();
        const int row = rowOf(g, stored);
        ASSERT_GT(row, 0);
        kv::test::clickCell(g, row, 0);
        ui->clear();
        bool stayed = false;
        onDialog<frm参数>("frm参数", [&](frm参数& d) {
            EXPECT_TRUE(d.Text2()->isReadOnly());
            EXPECT_EQ(d.Text2()->text(), stored);
            click(d.Text1());
            QTest::keyClick(d.Text1(), Qt::Key_A, Qt::ControlModifier);
            if (c.length) {
                QApplication::clipboard()->setText(value);
                QTest::keyClick(d.Text1(), Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(d.Text1(), value);
            }
            click(d.Command1());
            stayed = d.isVisible();
            if (stayed) d.reject();
        });
        w->action("munSc")->trigger();
        EXPECT_EQ(stayed, !fits);
        EXPECT_EQ(ui->prompts(), fits ? QStringList() : QStringList{over});
        EXPECT_EQ(storedNames("SELECT '['||参数名||']'||参数值 FROM 保险参数 WHERE 险类=903"),
                  QStringList{u8("[%1]%2").arg(stored, fits ? value : QStringLiteral("old"))});
        int listed = 0;
        for (int r = 1; r < g->Rows(); ++r) listed += g->TextMatrix(r, 0).trimmed() == QStringLiteral("P3");
        EXPECT_EQ(listed, 1);
    }
}
