// Two desks on one class: an editor opened on one desk writes over only what
// it read.  The other desk (a second connection to the same database) saves
// or deletes while the editor is open; the editor's save is then refused with
// the message naming the thing, nothing it would have written is written and
// the other desk's rows stand.  A class, centre or group the other desk
// deleted closes the editor and refreshes the window; rows it saved are
// shown again in the editor.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "classes/bandeditor.h"
#include "classes/centreeditor.h"
#include "classes/classeditor.h"
#include "classes/parameditor.h"
#include "classes_fixture.h"
#include "platform/ui/listview.h"
#include "shared/dialogs/frmSet.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

// What the other desk does while the editor is open ("" nothing).
struct Case {
    const char* what;
    const char* otherDesk;  // a stored-procedure call or a statement, on the other desk's connection
    bool edit;              // the operator changes something before 确定
    const char* message;    // "" = saved
    bool closes;            // the editor closes with the message
    bool realBox = false;   // the message box is the real one, answered by Enter
};

class DesksTest : public kv::test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        exec(u8("INSERT INTO 保险人群 (险类,序号,名称) VALUES (903,2,'退休')"));
        exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限,全额统筹,无起付线,无封顶线) VALUES "
                "(903,2,1,1,'青',0,44,0,0,0),(903,2,1,2,'老',45,0,0,0,0)"));
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'P','old',1)"));
    }

    // Everything of class 903 that is stored.
    QStringList setup() {
        QStringList out;
        RecordsetPtr rs = db->queryNative(
            u8("SELECT '类别|'||序号||'|'||名称||'|'||coalesce(说明,'')||'|'||是否禁止 FROM 保险类别 WHERE 序号=903 "
               "UNION ALL SELECT '中心|'||序号||'|'||编码||'|'||名称 FROM 保险中心目录 WHERE 险类=903 "
               "UNION ALL SELECT '人群|'||序号||'|'||名称 FROM 保险人群 WHERE 险类=903 "
               "UNION ALL SELECT '年龄段|'||中心||'|'||在职||'|'||年龄段||'|'||名称||'|'||下限||'|'||上限||'|'||全额统筹 "
               "FROM 保险年龄段 WHERE 险类=903 "
               "UNION ALL SELECT '费用档|'||中心||'|'||档次||'|'||名称||'|'||下限||'|'||上限 FROM 保险费用档 WHERE 险类=903 "
               "UNION ALL SELECT '参数|'||coalesce(中心,'')||'|'||参数名||'|'||参数值 FROM 保险参数 WHERE 险类=903 "
               "ORDER BY 1"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }
    // Runs one case: `open` opens the editor from the window; inside the
    // editor the other desk acts, then `drive` edits (when the case says so)
    // and presses 确定.  Checks what the operator was told, that nothing was
    // written when refused, and whether the editor closed.
    template <class D>
    void run(const Case& c, const char* dialog, const std::function<void(frm医保类别&)>& opener,
             const std::function<void(D&, bool edit)>& drive, const std::function<void(D&)>& afterRefusal = {}) {
        SCOPED_TRACE(c.what);
        frm医保类别* w = openAtXi();
        ui->clear();
        comlib::traceSink().clear();
        ui->answer(ui::vbYes, kQuit);
        QStringList afterOther, told;
        bool closed = false;
        onDialog<D>(u8(dialog), [&](D& d) {
            otherDesk(c.otherDesk);
            afterOther = setup();
            {
                std::optional<kv::test::RealBoxes> real;
                if (c.realBox) real.emplace(Qt::Key_Return);
                drive(d, c.edit);
                if (real) told = real->prompts();
            }
            closed = !d.isVisible();
            if (!closed) {
                if (afterRefusal) afterRefusal(d);
                d.reject();
            }
        });
        opener(*w);
        if (!c.realBox) told = ui->prompts();
        if (*c.message) {
            EXPECT_EQ(told, QStringList{u8(c.message)});
            EXPECT_TRUE(calls().isEmpty()) << calls().join(u' ').toStdString();
            EXPECT_EQ(setup(), afterOther);
            EXPECT_EQ(closed, c.closes);
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(u' ').toStdString();
            EXPECT_EQ(calls().size(), 1);
            EXPECT_TRUE(closed);
        }
        EXPECT_EQ(db->transactionLevel(), 0);
        // What the window lists afterwards.
        classesListed = w->lvwKind_S()->count();
        classNamesListed.clear();
        for (int i = 0; i < classesListed; ++i) classNamesListed << w->lvwKind_S()->text(i);
        centresListed.clear();
        for (int i = 0; i < w->cmb中心()->count(); ++i) centresListed << w->cmb中心()->itemText(i);
        delete frm医保类别::instance();
    }

    int classesListed = 0;
    QStringList classNamesListed;
    QStringList centresListed;
};

QLineEdit* box(QDialog& d, int i) {
    return d.findChild<QLineEdit*>(QStringLiteral("txtEdit(%1)").arg(i));
}

const char* const kClassGone = "医保类别[903]已被其他操作员删除，请刷新后重试。";
const char* const kCentreGone = "医保中心[02.xi]已被其他操作员删除，请刷新后重试。";
// Still there under its number, but not as the window listed it.
const char* const kClassChanged = "医保类别[903]已被其他操作员修改，请刷新后重试。";
const char* const kCentreChanged = "医保中心[02.xi]已被其他操作员修改，请刷新后重试。";
const char* const kGroupGone = "保险人群[在职]已被其他操作员删除，请刷新后重试。";
const char* const kGroupChanged = "保险人群[在职]已被其他操作员修改，请刷新后重试。";
const char* const kRenameClass = "kv_保险类别_Update(903,'改名','说明','H903',0)";
const char* const kRenameCentre = "kv_保险中心目录_Update(903,2,'02','西区')";
const char* const kDeleteClass = "kv_保险类别_delete(903)";
const char* const kDeleteCentre = "kv_保险中心目录_delete(903,2)";
// Deleted, then another owner created under the same number.
const char* const kCentreAgain = "kv_保险中心目录_delete(903,2)\n"
                                 "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,2,'09','新中心')";
const char* const kClassAgain = "kv_保险类别_delete(903)\n"
                                "INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES "
                                "(903,'新类别','','',0,1,0)\n"
                                "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,2,'02','xi')";

}  // namespace

// The class editor: another desk renamed the class and ticked 禁止, or
// deleted it.  Untouched or with only the note typed, the editor's 确定 never
// puts back the name and flag it showed.
TEST_F(DesksTest, TheClassEditorWritesOverOnlyTheClassItRead) {
    const char* renamed = "kv_保险类别_Update(903,'改名','说明','H903',1)";
    const char* changed = "医保类别[903]已被其他操作员修改，请刷新后重试。";
    const Case cases[] = {
        {"nobody else", "", true, "", true},
        {"name and flag saved, untouched", renamed, false, changed, false, true},
        {"name and flag saved, note typed", renamed, true, changed, false},
        {"only the flag saved", "kv_保险类别_Update(903,'省医保','说明','H903',1)", false, changed, false},
        {"class deleted", kDeleteClass, true, kClassGone, true},
    };
    for (const Case& c : cases) {
        SetUp();
        QString shownAfter;
        bool flagAfter = false;
        run<frm医保类别编辑>(
            c, "frm医保类别编辑", [](frm医保类别& w) { w.editModify(); },
            [](frm医保类别编辑& d, bool edit) {
                if (edit) {
                    kv::test::click(d.txtEdit(2));
                    QTest::keyClicks(d.txtEdit(2), QStringLiteral("x"));
                }
                kv::test::click(d.cmdOK());
            },
            [&](frm医保类别编辑& d) {
                shownAfter = d.boxText(1);
                flagAfter = d.chk禁止()->isChecked();
            });
        if (c.otherDesk == renamed) {
            // Refused, the editor shows the class as it stands now.
            EXPECT_EQ(shownAfter, u8("改名"));
            EXPECT_TRUE(flagAfter);
            EXPECT_EQ(scalar(u8("SELECT 名称||是否禁止 FROM 保险类别 WHERE 序号=903")).toText(), u8("改名1"));
        }
        // The window lists the class only while it is there.
        EXPECT_EQ(classesListed, c.otherDesk == kDeleteClass ? 0 : 1);
        TearDown();
    }
}

// The centre editor: the centre changed or deleted by another desk, or its
// class deleted under a centre being added.
TEST_F(DesksTest, TheCentreEditorWritesOnlyUnderWhatIsThere) {
    const Case modify[] = {
        {"nobody else", "", true, "", true},
        {"centre renamed", "kv_保险中心目录_Update(903,2,'02','西区')", false,
         "医保中心[02.xi]已被其他操作员修改，请刷新后重试。", false, true},
        {"centre deleted", kDeleteCentre, true, kCentreGone, true},
        {"class deleted", kDeleteClass, false, kClassGone, true},
    };
    for (const Case& c : modify) {
        SetUp();
        QString codeAfter;
        run<frm医保类别中心>(
            c, "frm医保类别中心", [](frm医保类别& w) { w.centerModify(); },
            [](frm医保类别中心& d, bool edit) {
                if (edit) box(d, 2)->setText(u8("西"));
                kv::test::click(d.cmdOK());
            },
            [&](frm医保类别中心& d) { codeAfter = box(d, 2)->text(); });
        if (QByteArray(c.what) == "centre renamed") {
            EXPECT_EQ(codeAfter, u8("西区"));
        }
        // The window lists the centres that are there.
        if (c.otherDesk == kDeleteCentre) {
            EXPECT_EQ(centresListed, QStringList{QStringLiteral("01.dong")});
        }
        TearDown();
    }
    SetUp();
    run<frm医保类别中心>(
        Case{"class deleted under a new centre", kDeleteClass, true, kClassGone, true},
        "frm医保类别中心", [](frm医保类别& w) { w.centerAdd(); },
        [](frm医保类别中心& d, bool) {
            box(d, 1)->setText(QStringLiteral("03"));
            box(d, 2)->setText(u8("北"));
            kv::test::click(d.cmdOK());
        });
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险中心目录 WHERE 险类=903")), 0);
}

// A run-time parameter added or changed under centre 02.xi.
TEST_F(DesksTest, AParameterIsSavedOnlyUnderItsCentreAndAsRead) {
    const char* pChanged = "参数[P]已被其他操作员修改，请刷新后重试。";
    const Case modify[] = {
        {"nobody else", "", true, "", true},
        {"value saved, untouched", "kv_保险参数_Insert(903,2,'P','other',1)", false, pChanged, false, true},
        {"value saved, typed", "kv_保险参数_Insert(903,2,'P','other',1)", true, pChanged, false},
        {"parameter deleted", "DELETE FROM 保险参数 WHERE 险类=903 AND 参数名='P'", true,
         "参数[P]已被其他操作员删除，请刷新后重试。", true},
        {"centre deleted", kDeleteCentre, true, kCentreGone, true},
        {"centre deleted and another made under its number", kCentreAgain, true, kCentreChanged, true},
        {"centre renamed", kRenameCentre, true, kCentreChanged, true},
        {"class deleted", kDeleteClass, true, kClassGone, true},
        {"class deleted and another made under its number", kClassAgain, true, kClassChanged, true},
        {"class renamed", kRenameClass, false, kClassChanged, true},
    };
    for (const Case& c : modify) {
        SetUp();
        QString valueAfter;
        run<frm参数>(
            c, "frm参数",
            [](frm医保类别& w) {
                kv::test::clickCell(w.msh参数(), 1, 0);
                w.action(QStringLiteral("munSc"))->trigger();
            },
            [](frm参数& d, bool edit) {
                EXPECT_EQ(d.Text2()->text(), QStringLiteral("P"));
                if (edit) {
                    d.Text1()->selectAll();
                    QTest::keyClicks(d.Text1(), QStringLiteral("mine"));
                }
                kv::test::click(d.Command1());
            },
            [&](frm参数& d) { valueAfter = d.Text1()->text(); });
        if (QByteArray(c.what).startsWith("value saved")) {
            EXPECT_EQ(valueAfter, QStringLiteral("other"));
            EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=903 AND 参数名='P'")).toText(),
                      QStringLiteral("other"));
        }
        TearDown();
    }
    const Case add[] = {
        {"nobody else", "", true, "", true},
        {"centre deleted", kDeleteCentre, true, kCentreGone, true},
        {"centre deleted and another made under its number", kCentreAgain, true, kCentreChanged, true},
        {"centre renamed", kRenameCentre, true, kCentreChanged, true, true},
        {"class deleted", kDeleteClass, true, kClassGone, true},
    };
    for (const Case& c : add) {
        SetUp();
        run<frm参数>(
            c, "frm参数", [](frm医保类别& w) { w.action(QStringLiteral("munCadd"))->trigger(); },
            [](frm参数& d, bool) {
                QTest::keyClicks(d.Text2(), QStringLiteral("Q"));
                QTest::keyClicks(d.Text1(), QStringLiteral("mine"));
                kv::test::click(d.Command1());
            });
        if (*c.message) {
            EXPECT_TRUE(centresListed.indexOf(QStringLiteral("02.xi")) < 0 || classesListed == 0);
        }
        TearDown();
    }
    // No centre 2 parameter was written for a centre number a later centre
    // could take.
    SetUp();
    otherDesk(kDeleteCentre);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=903 AND 中心=2")), 0);
}

// The settings window (1600 → 参数) writes the class's service address only
// while the class is the one it read: deleted by another desk, or deleted
// and another made under its number (known by its 名称), with an address
// stored or none, 确定 is refused with the message (deleted, or changed for
// one made again), nothing is written (no row left for a class made again
// under its number, no question about the address the class lost), the
// window closes without asking about the edit and the class window lists
// what is there.
TEST_F(DesksTest, TheSettingsWindowWritesOnlyForTheClassItRead) {
    struct Row {
        Case c;
        bool addressStored;
    };
    const Row rows[] = {
        {{"nobody else", "", true, "", true}, false},
        {{"nobody else, an address stored", "", true, "", true}, true},
        {{"class deleted, no address stored", kDeleteClass, true, kClassGone, true}, false},
        {{"class deleted, an address stored", kDeleteClass, true, kClassGone, true, true}, true},
        {{"class made again, no address stored", kClassAgain, true, kClassChanged, true}, false},
        {{"class made again, an address stored", kClassAgain, true, kClassChanged, true, true}, true},
        {{"class renamed, an address stored", kRenameClass, true, kClassChanged, true}, true},
    };
    for (const Row& row : rows) {
        SetUp();
        if (row.addressStored)
            exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,NULL,'服务器地址','http://old',2)"));
        dialogs::frmSet::setTester([](const QString&) { return true; });
        run<dialogs::frmSet>(
            row.c, "frmSet", [](frm医保类别& w) { w.centerParameter(); },
            [](dialogs::frmSet& d, bool) {
                d.txtServer()->selectAll();
                QTest::keyClicks(d.txtServer(), QStringLiteral("http://new"));
                kv::test::click(d.cmdOK());
            });
        dialogs::frmSet::setTester({});
        const long written = count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=903 AND 参数名='服务器地址'"));
        if (row.c.otherDesk == kDeleteClass) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(classesListed, 0);
        } else if (*row.c.message) {
            // What the other desk left: the class made again or renamed,
            // listed as it stands now.
            EXPECT_EQ(written, row.c.otherDesk == kRenameClass && row.addressStored ? 1 : 0);
            if (written) {
                EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=903 AND 参数名='服务器地址'")).toText(),
                          QStringLiteral("http://old"));
            }
            EXPECT_EQ(classNamesListed,
                      QStringList{row.c.otherDesk == kRenameClass ? QStringLiteral("改名") : QStringLiteral("新类别")});
        } else {
            EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=903 AND 参数名='服务器地址'")).toText(),
                      QStringLiteral("http://new"));
            EXPECT_EQ(classesListed, 1);
        }
        TearDown();
    }
}

// The fee bands of centre 02.xi: another desk replaced the list or deleted
// what it belongs to.
TEST_F(DesksTest, FeeBandsReplaceOnlyTheListTheEditorRead) {
    const char* replaced = "kv_保险费用档_Update(903,2,'1;甲;0;100;2;乙;100;200;3;丙;200;0;')";
    const char* listChanged = "医保中心[02.xi]的支付费用档已被其他操作员修改，请刷新后重试。";
    const Case cases[] = {
        {"nobody else", "", true, "", true},
        {"list replaced, untouched", replaced, false, listChanged, false, true},
        {"list replaced, a name typed", replaced, true, listChanged, false},
        {"centre deleted", kDeleteCentre, false, kCentreGone, true},
        {"centre deleted and another made under its number", kCentreAgain, true, kCentreChanged, true},
        {"centre renamed", kRenameCentre, true, kCentreChanged, true},
        {"class deleted", kDeleteClass, true, kClassGone, true},
        {"class deleted and another made under its number", kClassAgain, false, kClassChanged, true},
        {"class renamed", kRenameClass, true, kClassChanged, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        QString gridAfter;
        run<frm医保类别档次>(
            c, "frm医保类别档次", [](frm医保类别& w) { w.centerSect(); },
            [](frm医保类别档次& d, bool edit) {
                if (edit) {
                    Grid* g = d.msh分段();
                    kv::test::clickCell(g, 1, 1);
                    d.openEditor();
                    d.txtInput()->setText(u8("最低"));
                    QTest::keyClick(d.txtInput(), Qt::Key_Return);
                }
                kv::test::click(d.cmdOK());
            },
            [&](frm医保类别档次& d) {
                QStringList names;
                for (int r = 1; r < d.msh分段()->Rows(); ++r) names << d.msh分段()->TextMatrix(r, 1);
                gridAfter = names.join(u',');
                EXPECT_FALSE(d.changed());
            });
        if (c.otherDesk == replaced) {
            EXPECT_EQ(gridAfter, u8("甲,乙,丙"));
        }
        TearDown();
    }
}

// The age bands of group 在职 at centre 02.xi: the list replaced (flags
// included), the group, centre or class deleted.
TEST_F(DesksTest, AgeBandsReplaceOnlyTheListTheEditorRead) {
    const char* ageChanged = "保险人群[在职]的年龄段已被其他操作员修改，请刷新后重试。";
    const Case cases[] = {
        {"nobody else", "", true, "", true},
        {"list replaced", "kv_保险年龄段_Update(903,2,1,0,0,0,'1;幼;0;17;2;壮;18;0;')", false, ageChanged, false, true},
        {"only a flag saved", "kv_保险年龄段_Update(903,2,1,1,0,0,'1;青;0;44;2;老;45;0;')", true, ageChanged, false},
        {"group deleted", "DELETE FROM 保险人群 WHERE 险类=903 AND 序号=1", false, kGroupGone, true},
        {"group deleted and another made under its number",
         "DELETE FROM 保险人群 WHERE 险类=903 AND 序号=1\nINSERT INTO 保险人群 (险类,序号,名称) VALUES (903,1,'农民工')", true,
         kGroupChanged, true},
        {"group renamed", "UPDATE 保险人群 SET 名称='在岗' WHERE 险类=903 AND 序号=1", false, kGroupChanged, true, true},
        {"centre deleted and another made under its number", kCentreAgain, true, kCentreChanged, true},
        {"centre renamed", kRenameCentre, false, kCentreChanged, true},
        {"centre deleted", kDeleteCentre, true, kCentreGone, true},
        {"class deleted", kDeleteClass, false, kClassGone, true},
        {"class renamed", kRenameClass, true, kClassChanged, true},
    };
    for (const Case& c : cases) {
        SetUp();
        run<frm医保年龄段>(
            c, "frm医保年龄段", [](frm医保类别& w) { w.centerYear(0); },
            [](frm医保年龄段& d, bool edit) {
                if (edit) kv::test::click(d.chk属性(2));
                kv::test::click(d.cmdOK());
            });
        TearDown();
    }
}

// 修改 on a class or centre another desk deleted after the window listed it:
// the operator is told it is gone and the window lists what is there.
TEST_F(DesksTest, ModifyOnAClassOrCentreGoneSaysSoAndRefreshes) {
    struct Modify {
        const char* what;
        const char* otherDesk;
        const char* message;
        int classesAfter;
        QStringList centresAfter;
    };
    const Modify cases[] = {
        {"class", kDeleteClass, "该医保类别已不存在", 0, {}},
        {"centre", kDeleteCentre, "该医保中心已不存在", 1, {QStringLiteral("01.dong")}},
    };
    for (const Modify& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        frm医保类别* w = openAtXi();
        otherDesk(c.otherDesk);
        ui->clear();
        const bool ofClass = QByteArray(c.what) == "class";
        bool opened = false;
        onDialog<QDialog>(ofClass ? QStringLiteral("frm医保类别编辑") : QStringLiteral("frm医保类别中心"), [&](QDialog& d) {
            opened = true;
            d.reject();
        });
        if (ofClass)
            w->action(QStringLiteral("mnuEditModify"))->trigger();
        else
            w->action(QStringLiteral("mnuCenterModify"))->trigger();
        EXPECT_FALSE(opened);
        EXPECT_EQ(ui->prompts(), QStringList{u8(c.message)});
        EXPECT_EQ(w->lvwKind_S()->count(), c.classesAfter);
        QStringList centres;
        for (int i = 0; i < w->cmb中心()->count(); ++i) centres << w->cmb中心()->itemText(i);
        EXPECT_EQ(centres, c.centresAfter);
        delete frm医保类别::instance();
        TearDown();
    }
}

// Each editor's error question stands with nothing held: while it is shown
// another desk's statement and procedure call go through within a short
// busy wait.  重试 runs the save again from its check and saves; 取消
// leaves everything as it was and the editor open.
TEST_F(DesksTest, AnEditorsErrorQuestionHoldsNoLockAndRetryRunsTheWholeSave) {
    struct Editor {
        const char* name;
        const char* table;  // whose writes fail until the question is answered
        std::function<void(DesksTest&)> run;
    };
    bool closed = false;
    const auto drive = [&closed](QDialog& d, QAbstractButton* ok) {
        kv::test::click(ok);
        closed = !d.isVisible();
        if (!closed) d.reject();
    };
    const std::vector<Editor> editors = {
        {"class", "保险类别",
         [&](DesksTest&) {
             this->onDialog<frm医保类别编辑>(u8("frm医保类别编辑"), [&](frm医保类别编辑& d) {
                 kv::test::click(d.txtEdit(2));
                 QTest::keyClicks(d.txtEdit(2), QStringLiteral("x"));
                 drive(d, d.cmdOK());
             });
             frm医保类别::instance()->editModify();
         }},
        {"centre", "保险中心目录",
         [&](DesksTest&) {
             this->onDialog<frm医保类别中心>(u8("frm医保类别中心"), [&](frm医保类别中心& d) {
                 box(d, 2)->setText(u8("西"));
                 drive(d, d.cmdOK());
             });
             frm医保类别::instance()->centerModify();
         }},
        {"fee bands", "保险费用档",
         [&](DesksTest&) {
             this->onDialog<frm医保类别档次>(u8("frm医保类别档次"), [&](frm医保类别档次& d) {
                 kv::test::clickCell(d.msh分段(), 1, 1);
                 d.openEditor();
                 d.txtInput()->setText(u8("最低"));
                 QTest::keyClick(d.txtInput(), Qt::Key_Return);
                 drive(d, d.cmdOK());
             });
             frm医保类别::instance()->centerSect();
         }},
        {"age bands", "保险年龄段",
         [&](DesksTest&) {
             this->onDialog<frm医保年龄段>(u8("frm医保年龄段"), [&](frm医保年龄段& d) {
                 kv::test::click(d.chk属性(0));  // 全额统筹
                 drive(d, d.cmdOK());
             });
             frm医保类别::instance()->centerYear(0);
         }},
        {"parameter", "保险参数",
         [&](DesksTest&) {
             this->onDialog<frm参数>(u8("frm参数"), [&](frm参数& d) {
                 d.Text1()->selectAll();
                 QTest::keyClicks(d.Text1(), QStringLiteral("mine"));
                 drive(d, d.Command1());
             });
             kv::test::clickCell(frm医保类别::instance()->msh参数(), 1, 0);
             frm医保类别::instance()->action(QStringLiteral("munSc"))->trigger();
         }},
    };
    for (const Editor& e : editors) {
        for (const int answer : {int(ui::vbRetry), int(ui::vbCancel)}) {
            SCOPED_TRACE(std::string(e.name) + (answer == ui::vbRetry ? " retry" : " cancel"));
            SetUp();
            for (const char* when : {"insert", "update", "delete"})
                db->execNative(u8("create trigger fail_%1 before %1 on %2 begin select raise(abort, 'boom'); end")
                                   .arg(QString::fromLatin1(when), u8(e.table)));
            openAtXi();
            const QStringList before = setup();
            ui->clear();
            ui->answer(ui::vbYes, kQuit);
            ui->answer(answer, u8("是否重试？"));
            auto quick = host->openDesk(300);  // a desk that would give up on a held lock
            int asked = 0;
            bool heldWhenAsked = true;
            comlib::setErrPolicy([&](const Error& error) {
                ++asked;
                heldWhenAsked = db->holdsWriteTransaction();
                for (const char* when : {"insert", "update", "delete"})
                    quick->execNative(u8("drop trigger fail_%1").arg(QString::fromLatin1(when)));
                EXPECT_NO_THROW(quick->execute(
                    u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (697,0,'另一台语句','1',1)")));
                EXPECT_NO_THROW(quick->executeProcedure(u8("kv_保险参数_Int(697,'另一台过程','1')")));
                return comlib::defaultErrPolicy(error);
            });
            closed = false;
            e.run(*this);
            comlib::setErrPolicy({});
            EXPECT_EQ(asked, 1);
            EXPECT_FALSE(heldWhenAsked);
            EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=697 AND 参数名 LIKE '另一台%'")), 2);
            EXPECT_EQ(closed, answer == ui::vbRetry);
            if (answer == ui::vbCancel) {
                EXPECT_EQ(setup(), before);
            } else {
                EXPECT_NE(setup(), before);
            }
            EXPECT_EQ(db->transactionLevel(), 0);
            quick.reset();
            delete frm医保类别::instance();
            TearDown();
        }
    }
}
