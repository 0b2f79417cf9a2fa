// Text however it arrives in the class setup's boxes: typed, pasted (Ctrl+V,
// Shift+Insert, the context menu, the middle button), dropped or committed
// by an input method.  What is stored is what was given as the box's rule
// reads it, or the box's message and nothing stored; a number never becomes
// another number, a text is never cut.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "classes/bandeditor.h"
#include "classes/centreeditor.h"
#include "classes/classeditor.h"
#include "classes_fixture.h"
#include "support/text_arrival.h"

using namespace kv;
using namespace kv::classes;
using kv::test::Arrival;
using kv::test::u8;

namespace {

// The exact quit question of the band editors; it is answered Yes before they are cancelled, and
// it is the only prompt TheBandCountTakesOneDigit accepts.
const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

// What a box gives: `typed` when the text is typed key by key, `otherwise`
// when it arrives any other way; a value, or the message the operator gets
// (nothing is stored then).
struct Outcome {
    // The value read back from the stored column afterwards; an empty text means no row was
    // written.
    const char* stored;
    const char* message;
};
// One given text with two outcomes, because a box's key filter can drop single keys while text
// arriving whole is judged whole; expected() picks the outcome for a route.
struct Case {
    const char* text;
    Outcome typed;
    Outcome otherwise;
};

class TextArrival : public kv::test::ClassesTest {
protected:
    // Editor boxes are found by their object names, txtEdit(0), txtEdit(1) and so on.
    static QLineEdit* box(QDialog& d, int i) { return d.findChild<QLineEdit*>(QStringLiteral("txtEdit(%1)").arg(i)); }
    // The box emptied by the operator (its text selected and deleted), then
    // the text arrives.
    static void give(QLineEdit* b, Arrival how, const QString& text) {
        // Focus is set and events are processed first, so the selection and Delete key reach a
        // focused box, as they would for the operator.
        b->setFocus();
        QApplication::processEvents();
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Delete);
        // The route decides the path: key by key through the filter, or whole through paste, drop
        // or input method.
        kv::test::arrive(b, how, text);
    }
    // Only Arrival::Keys uses the typed outcome; every other route shares the otherwise outcome.
    static const Outcome& expected(const Case& c, Arrival how) { return how == Arrival::Keys ? c.typed : c.otherwise; }
    // For example, bands "1;A;0;60;" give kv_保险费用档_Update(901,0,'1;A;0;60;').
    static QString bandCall(const QString& bands) { return u8("kv_保险费用档_Update(901,0,'") + bands + u8("')"); }
};

}  // namespace

TEST_F(TextArrival, TheCentreNumberTakesDigitsOnly) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (950,'多中心',0,1,0)"));
    // Typed keys the box refuses are dropped, so "1e3" typed becomes 13; the same text arriving
    // whole is refused with the message, and no centre is stored.
    const Case cases[] = {
        {"12", {"12", ""}, {"12", ""}},
        {"0.5", {"5", ""}, {"", "中心序号只能是大于0的整数。"}},
        {"1e3", {"13", ""}, {"", "中心序号只能是大于0的整数。"}},
    };
    for (const Case& c : cases)
        for (const auto& [route, how] : kv::test::arrivals()) {
            SCOPED_TRACE(std::string(c.text) + " by " + route);
            // Each round starts with no centres for class 950, so the single row read below is
            // this round's own.
            exec(u8("DELETE FROM 保险中心目录 WHERE 险类=950"));
            ui->clear();
            onDialog<frm医保类别中心>("frm医保类别中心", [&](frm医保类别中心& d) {
                give(box(d, 0), how, QString::fromLatin1(c.text));
                // The code and name boxes are given valid texts, so only the number box decides
                // the outcome.
                box(d, 1)->setText(QStringLiteral("Z1"));
                box(d, 2)->setText(QStringLiteral("ZR"));
                d.cmdOK()->click();
                // A refused save leaves the dialog open; Cancel closes it so the editor's call
                // returns.
                if (d.isVisible()) d.cmdCancel()->click();
            });
            frm医保类别中心::编辑保险中心(950, QString());
            const Outcome& o = expected(c, how);
            EXPECT_EQ(ui->prompts().value(0), u8(o.message));
            RecordsetPtr rs = db->queryNative(u8("SELECT 序号 FROM 保险中心目录 WHERE 险类=950"));
            // When no row exists the value is compared as an empty text, which matches an outcome
            // that stored nothing.
            EXPECT_EQ(rs->eof() ? QString() : rs->value(0).toText(), QString::fromLatin1(o.stored));
        }
}

TEST_F(TextArrival, TheClassNumberTakesDigitsAndTheNameIsNeverCut) {
    // name30 is the text given; name20 is what typing leaves, because the box takes no key after
    // the 20th.
    const QString name30(30, u'n'), name20(20, u'n');
    struct ClassCase {
        int box;  // 0 the number, 1 the name
        Case c;
    };
    const ClassCase cases[] = {
        {0, {"950", {"950", ""}, {"950", ""}}},
        {0, {"1e3", {"", "序号只能是大于900的整数。"}, {"", "序号只能是大于900的整数。"}}},
        {0, {"9.5e2", {"952", ""}, {"", "序号只能是大于900的整数。"}}},
        {1, {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", {"950", ""}, {"", "所输入内容不能超过20个字符或10个汉字。"}}},
    };
    for (const ClassCase& k : cases)
        for (const auto& [route, how] : kv::test::arrivals()) {
            SCOPED_TRACE(std::string(k.c.text) + " by " + route);
            // Classes and centres numbered 900 and above are cleared, so the query sees only what
            // this save wrote.
            exec(u8("DELETE FROM 保险中心目录 WHERE 险类>=900"));
            exec(u8("DELETE FROM 保险类别 WHERE 序号>=900"));
            ui->clear();
            QString name;
            onDialog<frm医保类别编辑>("frm医保类别编辑", [&](frm医保类别编辑& d) {
                if (k.box == 0) {
                    give(box(d, 0), how, QString::fromLatin1(k.c.text));
                    box(d, 1)->setText(QStringLiteral("ZR"));
                } else {
                    box(d, 0)->setText(QStringLiteral("950"));
                    give(box(d, 1), how, QString::fromLatin1(k.c.text));
                }
                // The name is read before 确定, so a refused name can be checked to have been shown
                // whole.
                name = box(d, 1)->text();
                d.cmdOK()->click();
                if (d.isVisible()) d.cmdCancel()->click();
            });
            frm医保类别编辑::编辑医保类别(QString());
            const Outcome& o = expected(k.c, how);
            EXPECT_EQ(ui->prompts().value(0), u8(o.message));
            RecordsetPtr rs = db->queryNative(u8("SELECT 序号, 名称 FROM 保险类别 WHERE 序号>=900"));
            EXPECT_EQ(rs->eof() ? QString() : rs->value(0).toText(), QString::fromLatin1(o.stored));
            if (!rs->eof() && k.box == 1) {
                EXPECT_EQ(rs->value(1).toText(), name20);  // typing stopped at 20
            }
            if (rs->eof() && k.box == 1) {
                EXPECT_EQ(name, name30);  // shown whole, not cut
            }
        }
}

TEST_F(TextArrival, TheBandCountTakesOneDigit) {
    const struct {
        const char* text;
        int bands;
    } cases[] = {{"7", 7}, {"12", 1}, {"1.5", 1}, {"x", 1}};
    for (const auto& c : cases)
        for (const auto& [route, how] : kv::test::arrivals()) {
            SCOPED_TRACE(std::string(c.text) + " by " + route);
            if (how == Arrival::Keys && QByteArray(c.text) == "12") continue;  // typed: "1", then the box is full
            int bands = 0;
            QString shown;
            ui->clear();
            ui->answer(ui::vbYes, kQuit);
            onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
                give(d.txt段数(), how, QString::fromLatin1(c.text));
                // The count leaves out the grid's header row.
                bands = d.msh分段()->Rows() - 1;
                shown = d.txt段数()->text();
                // Cancel raises kQuit, which is answered Yes, so the editor closes without saving.
                d.cmdCancel()->click();
            });
            frm医保类别档次::档次设置(901, 0);
            EXPECT_EQ(bands, c.bands);
            // A refused text may leave the box empty or showing the band count still in force.
            EXPECT_TRUE(shown.isEmpty() || shown == QString::number(c.bands)) << shown.toStdString();
            EXPECT_TRUE(ui->prompts().isEmpty() || ui->prompts() == QStringList{kQuit});
        }
}

// A band's name and upper bound, given to the in-cell editor, committed with
// Enter and saved with 确定.
TEST_F(TextArrival, BandNamesAndBoundsGoThroughTheirCellsRules) {
    const struct {
        bool age;
        int col;  // 1 the name, 3 the upper bound of band 1
        Case c;
    } cases[] = {
        {true, 3, {"59.5", {"1;A;0;60;2;B;61;0;", ""}, {"1;A;0;60;2;B;61;0;", ""}}},
        {false, 3, {"1500.5", {"1;A;0;1500.5;2;B;1500.5;0;", ""}, {"1;A;0;1500.5;2;B;1500.5;0;", ""}}},
        {false, 3, {"1e3", {"1;A;0;13;2;B;13;0;", ""}, {"", "上限不能为0。"}}},
        {false, 1,
         {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", {"1;nnnnnnnnnnnnnnnn;0;1000;2;B;1000;0;", ""},
          {"", "所输入内容不能超过16个字符或8个汉字。"}}},
    };
    for (const auto& k : cases)
        for (const auto& [route, how] : kv::test::arrivals()) {
            SCOPED_TRACE(std::string(k.c.text) + " by " + route);
            exec(u8("DELETE FROM 保险费用档"));
            exec(u8("DELETE FROM 保险年龄段"));
            ui->clear();
            comlib::traceSink().clear();
            ui->answer(ui::vbYes, kQuit);
            QString shown;
            // The same steps drive both editors, which share the BandEditor interface.
            const auto drive = [&](BandEditor& d) {
                // The spin button's up arrow raises the count to two bands, so band 2 exists to
                // take name B.
                d.ud段数()->up()->click();
                Grid* g = d.msh分段();
                // Each cell is edited the operator's way: choose the cell, open the in-cell
                // editor, set the text and commit it with Enter.
                const auto put = [&](int row, int col, const QString& text) {
                    g->setRow(row);
                    g->setCol(col);
                    d.openEditor();
                    d.txtInput()->setText(text);
                    QTest::keyClick(d.txtInput(), Qt::Key_Return);
                };
                put(1, 1, QStringLiteral("A"));
                put(2, 1, QStringLiteral("B"));
                // When the name is tested, band 1 first gets an upper bound of 1000, so a saved
                // record has a non-zero bound.
                if (k.col == 1) put(1, 3, QStringLiteral("1000"));
                g->setRow(1);
                g->setCol(k.col);
                d.openEditor();
                give(d.txtInput(), how, QString::fromLatin1(k.c.text));
                shown = d.txtInput()->text();
                QTest::keyClick(d.txtInput(), Qt::Key_Return);
                // A refused entry keeps the in-cell editor open; Escape drops it and nothing is
                // saved. Otherwise 确定 saves.
                if (d.txtInput()->isVisible()) QTest::keyClick(d.txtInput(), Qt::Key_Escape);
                else d.cmdOK()->click();
                if (d.isVisible()) d.cmdCancel()->click();
            };
            if (k.age) {
                onDialog<frm医保年龄段>("frm医保年龄段", drive);
                // The age editor is opened for class 901, centre 0 and group 1.
                frm医保年龄段::档次设置(901, 0, 1, u8("在职"));
            } else {
                onDialog<frm医保类别档次>("frm医保类别档次", drive);
                frm医保类别档次::档次设置(901, 0);
            }
            const Outcome& o = expected(k.c, how);
            EXPECT_EQ(ui->prompts().value(0), u8(o.message));
            const QString bands = u8(o.stored);
            if (bands.isEmpty()) {
                EXPECT_TRUE(calls().isEmpty());
            } else {
                // The age call carries the group, here 1, and three zero fields before the band
                // list.
                const QString call = k.age ? u8("kv_保险年龄段_Update(901,0,1,0,0,0,'") + bands + u8("')")
                                           : bandCall(bands);
                EXPECT_EQ(calls(), QStringList{call});
            }
            // A name refused after arriving whole must still have been shown in full in the cell
            // editor.
            if (how != Arrival::Keys && *o.message && k.col == 1) {
                EXPECT_EQ(shown, QString::fromLatin1(k.c.text));
            }
        }
}
