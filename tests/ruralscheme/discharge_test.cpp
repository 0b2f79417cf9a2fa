// The discharge category dialog: presets, the diagnosis by list, search or
// picker, and the row it writes.
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include "interface/MdlTAVRTB.h"
#include "interface/support.h"
#include "platform/ui/messages.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme/frm出院类别.h"
#include "ruralscheme_fixture.h"
#include "support/selection_moves.h"

namespace kv::test {
namespace {

using ruralscheme::frm出院类别;

class DischargeTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        hostschema::insertDemoData(*db);
        db->execScript(u8(
            "DELETE FROM 疾病病种对应; DELETE FROM 农合基本信息;\n"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (9021, 697, 'ZZ01', '甲型病', 'JXB'), "
            "(9022, 697, 'ZZ02', '乙型病', 'YXB');\n"
            "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697, 2, 9021);\n"
            "INSERT INTO 农合基本信息 (病人ID, 主页ID) VALUES (1002, 1);"));
        ruralscheme::gint就诊类别 = 0;
        gint外伤 = 0;
        ruralscheme::gstr病种ID.clear();
        ruralscheme::gstr诊断.clear();
    }
    void open(frm出院类别& w, const char* patient = "1002", const char* stay = "1") {
        w.病人ID = u8(patient);
        w.主页id = u8(stay);
        w.load();
    }
};

TEST_F(DischargeTest, LoadsMatchedDiagnosesAndWritesTheChoice) {
    frm出院类别 w;
    open(w);
    EXPECT_EQ(w.cmb就诊类别()->count(), 4);
    EXPECT_EQ(w.cmb就诊类别()->currentText(), u8("普通住院"));
    EXPECT_EQ(w.Label1()->text(), u8("未出院!"));
    ASSERT_EQ(w.List1()->count(), 2);  // the stay's diagnoses of types 3 and 13
    EXPECT_EQ(w.List1()->item(0)->text(), u8("9021--甲型病"));

    w.confirm();  // no diagnosis yet
    EXPECT_EQ(ui->prompts(), QStringList({u8("请输入疾病诊断?")}));
    w.List1()->setCurrentRow(0);
    w.selDe();
    EXPECT_EQ(w.Text1()->text(), u8("甲型病"));
    w.cmb就诊类别()->setCurrentIndex(2);
    w.Option2()->setChecked(true);
    w.show();
    saveScreenshot(&w, QStringLiteral("frm出院类别"));
    w.confirm();
    EXPECT_EQ(rows(u8("SELECT 备用字段1, 备用字段2 FROM 农合基本信息 WHERE 病人ID=1002")),
              QStringList({u8("22|1|9021|甲型病")}));
    EXPECT_FALSE(w.blnCancel());

    // The next opening presets the previous choice.
    frm出院类别 again;
    open(again, "1004", "1");
    EXPECT_EQ(again.cmb就诊类别()->currentText(), u8("住院分娩顺产"));
    EXPECT_TRUE(again.Option2()->isChecked());
    EXPECT_EQ(again.Text1()->text(), u8("甲型病"));
    EXPECT_EQ(again.Label1()->text(), QString());  // discharged
    EXPECT_EQ(again.List1()->count(), 0);
}

TEST_F(DischargeTest, SearchByTypingAndRefusals) {
    frm出院类别 w;
    open(w);
    w.Text1()->setText(u8("yxb"));  // one match by short code
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("9022"));
    EXPECT_EQ(w.Text1()->text(), u8("乙型病"));
    QTest::keyClick(w.Text1(), Qt::Key_A);  // typing forgets the choice
    EXPECT_EQ(ruralscheme::gstr病种ID, QString());
    w.Text1()->setText(u8("没有的病"));
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    EXPECT_EQ(ui->prompts(), QStringList({u8("没有这个疾病病种")}));
    // Several matches open the picker; closing it without a choice empties the box.
    ui->dialog(u8("frmDS"), [](QDialog&) { return 0; });
    w.Text1()->setText(u8("zz0"));
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    EXPECT_TRUE(ui->allAnswersUsed());
    EXPECT_EQ(w.Text1()->text(), QString());

    // A stay without 农合基本信息 keeps the window open; bad keys never reach SQL.
    ruralscheme::gstr病种ID = u8("9022");
    ruralscheme::gstr诊断 = u8("乙型病");
    frm出院类别 other;
    open(other, "1004", "1");
    ui->clear();
    other.confirm();
    EXPECT_EQ(ui->prompts(), QStringList({u8("该次住院没有农合基本信息，出院类别未保存。")}));
    frm出院类别 bad;
    open(bad, "1002 or 1=1", "1");
    ui->clear();
    bad.confirm();
    EXPECT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(rows(u8("SELECT 备用字段2 FROM 农合基本信息")), QStringList({u8("NULL")}));
}

// The support entry hands back what 确定 wrote, and nothing when 确定 was
// refused and the window then left with Esc.
TEST_F(DischargeTest, TheSupportEntryReportsOnlyWhatWasWritten) {
    struct Case { const char* patient; const char* result; };
    const Case cases[] = {{"1002", "21|0|9022|乙型病"}, {"1004", ""}};  // 1004's stay has no scheme data
    gblnInit = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patient);
        ui->clear();
        ui->dialog(u8("frm出院类别"), [](QDialog& d) {
            d.show();
            auto* box = d.findChild<QLineEdit*>(u8("Text1"));
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClicks(box, u8("yxb"));
            QTest::keyClick(box, Qt::Key_Return);
            QTest::mouseClick(d.findChild<QPushButton*>(u8("cmdOK")), Qt::LeftButton);
            if (d.isVisible()) QTest::keyClick(&d, Qt::Key_Escape);
            return d.result();
        });
        const SupportOutcome out = RunSupportAction(u8("discharge"), {u8(c.patient), u8("1")}, nullptr);
        EXPECT_EQ(out.status, SupportStatus::Done);
        EXPECT_EQ(out.text, u8(c.result));
    }
    gblnInit = false;
}

// The same refusal with the real message service: the operator answers the
// box with Enter and leaves the window with Esc; nothing is reported.
TEST_F(DischargeTest, RefusalAnsweredAtTheRealMessageBox) {
    ui::ServiceGuard real(nullptr);
    QString told;
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != u8("frm出院类别")) return;
        driven = true;
        auto* box = d->findChild<QLineEdit*>(u8("Text1"));
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, u8("yxb"));
        QTest::keyClick(box, Qt::Key_Return);
        QTimer::singleShot(0, [&] {
            QWidget* message = QApplication::activeModalWidget();
            if (auto* m = qobject_cast<QMessageBox*>(message)) told = m->text();
            if (message) QTest::keyClick(message, Qt::Key_Return);
        });
        QTest::mouseClick(d->findChild<QPushButton*>(u8("cmdOK")), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Whatever is still open after a while is closed: the test never blocks.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(5000);
    gblnInit = true;
    const SupportOutcome out = RunSupportAction(u8("discharge"), {u8("1004"), u8("1")}, nullptr);
    gblnInit = false;
    EXPECT_TRUE(driven);
    EXPECT_EQ(told, u8("该次住院没有农合基本信息，出院类别未保存。"));
    EXPECT_EQ(out.status, SupportStatus::Done);
    EXPECT_EQ(out.text, QString());
}

// The stay's diagnoses list under the operator's hand: whatever moved the
// highlight, Enter takes the highlighted entry and 确定 writes it.
TEST_F(DischargeTest, EveryMoveOfTheListTakesTheHighlightedDiagnosis) {
    db->execScript(u8(
        "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (9023, 697, 'ZZ03', '丙型病', 'BXB');\n"
        "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697, 1, 9022), (697, 4, 9023);\n"
        "DELETE FROM 病人诊断记录 WHERE 病人ID=1002 AND 诊断类型=13;\n"
        "INSERT INTO 病人诊断记录 (病人ID, 主页ID, 疾病ID, 诊断类型) VALUES (1002, 1, 1, 13), (1002, 1, 4, 3);"));
    for (const bool byMouse : {false, true}) {
        QStringList entries;
        int typedRow = -1;
        {
            frm出院类别 probe;
            open(probe);
            for (int i = 0; i < probe.List1()->count(); ++i) entries << probe.List1()->item(i)->text();
            typedRow = int(entries.indexOf(u8("9023--丙型病")));
        }
        ASSERT_EQ(entries.size(), 3);
        for (const auto& m : selectionMoves(3, u8("9023"), typedRow)) {
            SCOPED_TRACE(std::string(m.name) + (byMouse ? " / double-click" : " / Enter"));
            exec(u8("UPDATE 农合基本信息 SET 备用字段2=NULL"));
            ruralscheme::gstr病种ID.clear();
            ruralscheme::gstr诊断.clear();
            frm出院类别 w;
            open(w);
            w.show();
            QApplication::setActiveWindow(&w);
            QTest::mouseClick(w.Text1(), Qt::LeftButton);
            ASSERT_TRUE(w.List1()->isVisible());
            QTest::keyClick(w.Text1(), Qt::Key_Down);  // into the list
            ASSERT_TRUE(w.List1()->hasFocus());
            clickRow(w.List1(), m.from);
            m.act(w.List1());
            ASSERT_EQ(highlightedRow(w.List1()), m.now);
            if (byMouse) {
                const QModelIndex at = w.List1()->model()->index(m.now, 0);
                // A double-click: a click, then the second press.
                QTest::mouseClick(w.List1()->viewport(), Qt::LeftButton, {}, w.List1()->visualRect(at).center());
                QTest::mouseDClick(w.List1()->viewport(), Qt::LeftButton, {}, w.List1()->visualRect(at).center());
            } else {
                QTest::keyClick(w.List1(), Qt::Key_Return);
            }
            const QString entry = entries[m.now];
            EXPECT_EQ(w.Text1()->text(), entry.mid(6));
            EXPECT_FALSE(w.List1()->isVisible());
            QTest::mouseClick(w.findChild<QPushButton*>(u8("cmdOK")), Qt::LeftButton);
            EXPECT_EQ(rows(u8("SELECT 备用字段2 FROM 农合基本信息 WHERE 病人ID=1002")),
                      QStringList{u8("0|") + entry.left(4) + u8("|") + entry.mid(6)});
        }
    }
}

// After a disease was chosen, any change of the box's text by the operator
// makes it a search term: a key, an input method's commit, a paste.  确定
// then refuses and writes nothing; the dialog's own preset does not forget.
TEST_F(DischargeTest, AnyEditOfTheChosenTextForgetsTheDisease) {
    using Edit = std::function<void(QLineEdit*)>;
    const std::pair<const char*, Edit> edits[] = {
        {"a key", [](QLineEdit* box) { QTest::keyClick(box, Qt::Key_A); }},
        {"an input method's commit",
         [](QLineEdit* box) {
             QInputMethodEvent preedit(u8("bing"), {});
             QApplication::sendEvent(box, &preedit);
             QInputMethodEvent commit;
             commit.setCommitString(u8("丙型病"));
             QApplication::sendEvent(box, &commit);
         }},
        {"a paste",
         [](QLineEdit* box) {
             QApplication::clipboard()->setText(u8("丙"));
             box->selectAll();
             QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        ui->clear();
        exec(u8("UPDATE 农合基本信息 SET 备用字段2=NULL"));
        ruralscheme::gstr病种ID = u8("9021");  // chosen at an earlier opening: preset, kept
        ruralscheme::gstr诊断 = u8("甲型病");
        frm出院类别 w;
        open(w);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_EQ(ruralscheme::gstr病种ID, u8("9021"));
        QTest::mouseClick(w.Text1(), Qt::LeftButton);
        w.Text1()->setText(u8("yxb"));
        QTest::keyClick(w.Text1(), Qt::Key_Return);  // one match: chosen, in red
        ASSERT_EQ(ruralscheme::gstr病种ID, u8("9022"));
        w.Text1()->end(false);
        edit(w.Text1());
        EXPECT_NE(w.Text1()->text(), u8("乙型病"));
        EXPECT_EQ(ruralscheme::gstr病种ID, QString());
        EXPECT_EQ(w.Text1()->palette().color(QPalette::Text), QColor(Qt::black));
        QTest::mouseClick(w.findChild<QPushButton*>(u8("cmdOK")), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), QStringList{u8("请输入疾病诊断?")});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(rows(u8("SELECT 备用字段2 FROM 农合基本信息 WHERE 病人ID=1002")), QStringList{u8("NULL")});
    }
}

}  // namespace
}  // namespace kv::test
