// The class window's commands: class deletes, parameter delete, add and
// modify, and the double-clicks of its grids.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "classes/bandeditor.h"
#include "platform/ui/listview.h"
#include "classes/parameditor.h"
#include "classes_fixture.h"
#include "shared/dialogs/frmSet.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

// Adds classes 904 and 905 to the fixture's database, so the delete tests can work on a first, a
// middle and a last item of the list.
class ClassCommandsTest : public kv::test::ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES "
                "(904,'904',0,0,0),(905,'905',0,0,0)"));
        // The error log file is removed before each test, so the refused-delete test reads only
        // the entries it caused.
        QFile::remove(comlib::errLogFile());
    }
    // The window listing classes 901, 904 and 905 (the window lists the class
    // it was opened with, plus classes added meanwhile; each by its 名称).
    frm医保类别* openThree() {
        // open(901) lists 901 alone, so 904 and 905 are added by hand. Each key is "K" plus the
        // class number, the same form the window gives its own items. Column 1 holds the number,
        // and after resort() the list reads K901, K904, K905.
        frm医保类别* w = open(901);
        ListView* list = w->lvwKind_S();
        for (const char* k : {"904", "905"}) {
            const int i = list->add(QStringLiteral("K") + k, QString::fromUtf8(k), "CommonD");
            list->setText(i, 1, QString::fromUtf8(k));
        }
        list->resort();
        return w;
    }
    // Collects the item keys in list order, so a test can compare them with a "|"-joined
    // expectation.
    QStringList keys(frm医保类别* w) {
        QStringList out;
        for (int i = 0; i < w->lvwKind_S()->count(); ++i) out << w->lvwKind_S()->key(i);
        return out;
    }
};

}  // namespace

TEST_F(ClassCommandsTest, DeletingAClassSelectsTheRightItem) {
    const struct {
        const char* selected;
        const char* left;  // keys left, "|"-joined
        const char* now;   // key selected and loaded afterwards
    } cases[] = {
        {"K905", "K901|K904", "K904"},  // the last of three: the new last one
        {"K901", "K904|K905", "K904"},  // the first: the one that took its place
    };
    // Each case opens a fresh window on the three classes. At its end it deletes the window and
    // puts back the rows of 901 and 905. INSERT OR IGNORE skips whichever of the two the case did
    // not delete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        frm医保类别* w = openThree();
        // indexOfKey gives the item's current index, because the positions shift after resort.
        w->lvwKind_S()->select(w->lvwKind_S()->indexOfKey(QString::fromUtf8(c.selected)));
        // The scripted operator answers Yes to the next prompt that contains this text. editDelete
        // asks before it deletes.
        ui->answer(ui::vbYes, u8("医保类别吗"));
        w->editDelete();
        EXPECT_EQ(keys(w).join(u'|'), QString::fromUtf8(c.left));
        EXPECT_EQ(w->lvwKind_S()->key(w->lvwKind_S()->selectedIndex()), QString::fromUtf8(c.now));
        EXPECT_EQ(w->mstrKey(), QString::fromUtf8(c.now));
        // mid(1) strips the "K", so "K905" becomes 905. A count of 0 shows the row is gone from
        // 保险类别, not just the item from the list.
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号=?"), {QString::fromUtf8(c.selected).mid(1).toInt()}), 0);
        delete w;
        exec(u8("INSERT OR IGNORE INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES "
                "(901,'异地医保',0,0,0),(905,'905',0,0,0)"));
    }
    // The only class: the list empties and the grids show their empty forms.
    frm医保类别* w = open(904);
    // Here class 904 is the only class listed. After the delete the list is empty, the centre
    // combo is hidden and empty, and the band grid falls back to its nine-row empty form.
    ui->answer(ui::vbYes, u8("医保类别吗"));
    w->editDelete();
    EXPECT_EQ(w->lvwKind_S()->count(), 0);
    EXPECT_TRUE(w->cmb中心()->isHidden());
    EXPECT_EQ(w->cmb中心()->count(), 0);
    EXPECT_EQ(w->msh分段()->Rows(), 9);
    EXPECT_EQ(w->statusText(), u8("共有医保类别0个"));
    EXPECT_EQ(w->mstrKey(), QString());
}

TEST_F(ClassCommandsTest, ANoOrARefusedDeleteKeepsTheClass) {
    frm医保类别* w = openThree();
    w->lvwKind_S()->select(0);
    // With No as the answer, nothing is deleted. The question the operator saw is then checked:
    // its text, its default button and its icon.
    ui->answer(ui::vbNo, u8("医保类别吗"));
    w->editDelete();
    const auto& q = ui->shown().back().message;
    EXPECT_EQ(q.prompt, u8("你确认要删除“异地医保”医保类别吗？"));
    EXPECT_EQ(q.defaultButton(), 1);
    EXPECT_EQ(q.icon(), ui::Icon::Question);
    EXPECT_EQ(keys(w).size(), 3);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号=901")), 1);

    // The class is in use: the procedure refuses, the item stays, the error
    // is logged.
    exec(u8("INSERT INTO 保险帐户 (病人ID,险类,中心,医保号) VALUES (1,901,0,'Y1')"));
    // 保险帐户 now holds an account of class 901, so the delete procedure refuses it. The fixture's
    // error policy records the description and returns 0, so the call is not tried again.
    ui->answer(ui::vbYes, u8("医保类别吗"));
    w->editDelete();
    EXPECT_EQ(keys(w).join(u'|'), QStringLiteral("K901|K904|K905"));
    // The refused item keeps its place and its selection at index 0.
    EXPECT_EQ(w->lvwKind_S()->selectedIndex(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(u8("已在保险帐户中使用")));
    // The same error text is also written to the error log file that SetUp cleared.
    QFile log(comlib::errLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u8("已在保险帐户中使用")));
    // No override cursor is left set after the failed call.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ClassCommandsTest, ParameterDeleteRemovesTheNamedRowOfTheClassShown) {
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (901,0,'O''Brien地址','x',1),(697,0,'O''Brien地址','y',9)"));
    // 697 also has a row named 'O''Brien地址'. The delete must still act on the class the window
    // shows (901), not on gintInsure.
    gintInsure = 697;  // a host call changed the current class meanwhile
    frm医保类别* w = open(901);
    Grid* g = w->msh参数();
    // In SQL, the doubled quote is one apostrophe, so the grid shows O'Brien地址.
    ASSERT_EQ(g->TextMatrix(1, 0), u8("O'Brien地址"));
    // The header row is not a parameter.
    g->setRow(0);
    w->parameterDelete();
    EXPECT_TRUE(ui->prompts().isEmpty());
    g->setRow(1);
    ui->answer(ui::vbYes, u8("删除参数"));
    // The Delete key in the grid reaches the same command as parameterDelete.
    QTest::keyClick(g, Qt::Key_Delete);  // the Delete key in the grid
    // The question text carries the name with its apostrophe doubled.
    EXPECT_EQ(ui->prompts().back(), u8("你确定要删除参数[O''Brien地址]吗？"));
    // After the delete, an information message is shown with an empty title.
    EXPECT_EQ(ui->shown().back().message.title, QString());
    EXPECT_EQ(ui->shown().back().message.icon(), ui::Icon::Information);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=901")), 0);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=697 AND 参数名='O''Brien地址'")), 1);
    // Once its only parameter is deleted, the grid shows the header and one empty row, the same as
    // an empty listing.
    EXPECT_EQ(g->Rows(), 2);
    EXPECT_EQ(g->TextMatrix(1, 0), QString());
    // The delete's own transaction is closed afterwards.
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(ClassCommandsTest, ParameterDeleteJoinsTheHostsOpenTransaction) {
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (901,0,'分中心','1',1)"));
    frm医保类别* w = open(901);
    w->Fill参数();
    w->msh参数()->setRow(1);
    // Once the operator has answered, the host has work of its own pending
    // on the shared connection when the delete runs (nothing is asked while
    // a transaction is open).
    struct AnswerThenHostWrites : ui::MessageService {
        std::shared_ptr<SqliteConnection> db;
        QStringList asked;
        int msgBox(const ui::Message& m, QWidget*) override {
            asked << m.prompt;
            db->beginTrans();
            db->execute(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (901,0,'主机的','2',2)"));
            return ui::vbYes;
        }
        std::optional<QString> inputBox(const ui::InputRequest&, QWidget*) override { return std::nullopt; }
        int execDialog(QDialog&) override { return 0; }
    } host;
    host.db = db;
    {
        // The guard puts this service in place of the scripted operator for this block only.
        const ui::ServiceGuard answering(&host);
        w->parameterDelete();
    }
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_TRUE(host.asked[0].contains(u8("删除参数")));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 参数名='分中心'")), 0);
    // The transaction level is still 1, so the delete neither committed nor rolled back the host's
    // transaction.
    EXPECT_EQ(db->transactionLevel(), 1);  // the host's transaction is still open
    // The rollback undoes the host's row and the delete together: 主机的 goes to 0 and 分中心 is back to
    // 1. This shows the delete ran inside the host's transaction.
    db->rollbackTrans();
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 参数名='主机的'")), 0);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 参数名='分中心'")), 1);
}

TEST_F(ClassCommandsTest, ParameterModifyKeepsStoredValuesSavedUnchanged) {
    exec(u8("DELETE FROM 保险参数"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (697,0,'卡种类','1',1),(697,0,'中心管理口令','abc',2)"));
    frm医保类别* w = open(697);
    const struct {
        int row;
        const char* name;
        const char* boxShown;
        bool masked;
        const char* stored;
    } cases[] = {{1, "卡种类", "1", false, "1"}, {2, "中心管理口令", "", true, "abc"}};
    for (const auto& c : cases) {
        w->msh参数()->setRow(c.row);
        // onDialog queues a driver for the next frm参数 dialog. The driver checks the caption and
        // fields, then clicks Command1 without changing the box.
        onDialog<frm参数>("frm参数", [&](frm参数& dlg) {
            EXPECT_EQ(dlg.windowTitle(), u8("实时参数修改"));
            EXPECT_EQ(dlg.Text2()->text(), u8(c.name));
            EXPECT_TRUE(dlg.Text2()->isReadOnly());
            EXPECT_EQ(dlg.Text1()->text(), u8(c.boxShown));
            EXPECT_EQ(dlg.Text1()->echoMode() == QLineEdit::Password, c.masked);
            EXPECT_EQ(dlg.Command1()->text(), u8("修改(&C)"));
            if (c.masked) kv::test::saveScreenshot(&dlg, "frm参数_修改");
            dlg.Command1()->click();
        });
        w->parameterModify();
        // After each modify, the stored 参数值 is compared with the value from before the dialog.
        EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 参数名=?"), {u8(c.name)}).toText(), u8(c.stored));
    }
    // 卡种类 is stored as '1' but shown in the grid as 输入型.
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 1), u8("输入型"));
}

TEST_F(ClassCommandsTest, DoubleClicksReachTheirCommands) {
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (697,0,'卡种类','1',3)"));
    frm医保类别* w = open(697);
    // Parameter grid: the run-time parameter settings of the class.
    int settings = 0;
    // Counts every frmSet dialog and returns its result unchanged.
    ui->dialog("frmSet", [&](QDialog& d) {
        ++settings;
        return d.result();
    });
    emit w->msh参数()->DblClick();
    EXPECT_EQ(settings, 1);

    // Band grid: an age row opens its group's bands, a fee row the fee bands.
    const struct {
        int row;
        const char* dialog;
        const char* caption;
    } cases[] = {{0, "frm医保年龄段", "在职年龄段设置"}, {1, "frm医保年龄段", "在职年龄段设置"},
                 {3, "frm医保年龄段", "退休年龄段设置"}, {4, "frm医保类别档次", "支付费用档设置"},
                 {6, "frm医保类别档次", "支付费用档设置"}};
    Grid* g = w->msh分段();
    for (const auto& c : cases) {
        QString seen;
        ui->dialog(QString::fromUtf8(c.dialog), [&](QDialog& d) {
            seen = d.windowTitle();
            // Each dialog is rejected, so nothing is saved. Only the caption is recorded.
            return int(QDialog::Rejected);
        });
        g->setRow(c.row);
        emit g->DblClick();
        EXPECT_EQ(seen, u8(c.caption)) << c.row << " " << g->TextMatrix(c.row, 0).toStdString();
    }
    // Every scripted answer queued in this test has been used.
    EXPECT_TRUE(ui->allAnswersUsed());
    delete w;

}

TEST_F(ClassCommandsTest, ClassAddAndModifyThroughTheToolbar) {
    frm医保类别* w = open(697);
    onDialog<QDialog>("frm医保类别编辑", [](QDialog& d) {
        // The edit dialog proposes 906, one above 905, the highest class number present after
        // SetUp.
        EXPECT_EQ(d.findChild<QLineEdit*>("txtEdit(0)")->text(), QStringLiteral("906"));
        d.findChild<QLineEdit*>("txtEdit(1)")->setText(u8("新类别"));
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    // The New toolbar button adds class 906, which is then listed, selected and loaded. A class
    // without centres shows a single combo entry: "1." plus its name.
    w->button("New")->trigger();
    ASSERT_EQ(w->lvwKind_S()->count(), 2);
    EXPECT_EQ(w->lvwKind_S()->key(w->lvwKind_S()->selectedIndex()), QStringLiteral("K906"));
    EXPECT_EQ(w->mstrKey(), QStringLiteral("K906"));
    EXPECT_EQ(w->cmb中心()->itemText(0), u8("1.新类别"));
    EXPECT_EQ(w->statusText(), u8("共有医保类别2个，所选的为新类别"));

    // The second edit, reached by double-clicking the list, keeps the number field disabled. The
    // new name lands both in the list and in the 保险类别 row.
    onDialog<QDialog>("frm医保类别编辑", [](QDialog& d) {
        EXPECT_FALSE(d.findChild<QLineEdit*>("txtEdit(0)")->isEnabled());
        d.findChild<QLineEdit*>("txtEdit(1)")->setText(u8("改过的"));
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    emit w->lvwKind_S()->doubleClicked();
    EXPECT_EQ(w->lvwKind_S()->text(w->lvwKind_S()->selectedIndex()), u8("改过的"));
    EXPECT_EQ(scalar(u8("SELECT 名称 FROM 保险类别 WHERE 序号=906")).toText(), u8("改过的"));
}

TEST_F(ClassCommandsTest, DeletingTheLastCentreEmptiesTheCombo) {
    exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (906,'多中心',0,1,0)"));
    exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (906,1,'01','东区'),(906,2,'02','西区')"));
    exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (906,2,'西区参数','1',1)"));
    frm医保类别* w = open(906);
    QComboBox* combo = w->cmb中心();
    combo->setCurrentIndex(1);
    // activated(1) is emitted by hand after setCurrentIndex, as a choice by the operator would
    // emit it. The parameter grid then lists the rows of centre 2.
    emit combo->activated(1);
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 0), u8("西区参数"));
    // A No answer keeps both centres.
    ui->answer(ui::vbNo, u8("医保中心吗"));
    w->centerDelete();
    EXPECT_EQ(ui->prompts().back(), u8("你确认要删除“02.西区”医保中心吗？"));
    EXPECT_EQ(combo->count(), 2);
    // Two Yes answers are queued, one each for the next two deletes. The first removes 02.西区
    // together with its parameter row. The second removes the last centre.
    ui->answer(ui::vbYes, u8("医保中心吗")).answer(ui::vbYes, u8("医保中心吗"));
    w->centerDelete();
    EXPECT_EQ(combo->currentText(), u8("01.东区"));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=906")), 0);
    w->centerDelete();
    EXPECT_EQ(combo->count(), 0);
    // The combo stays visible although it is empty, because class 906 has 具有中心 set. This differs
    // from the hidden combo of a class without centres.
    EXPECT_FALSE(combo->isHidden());
    EXPECT_EQ(w->msh分段()->Rows(), 9);
    // With no centre left, only adding a centre stays enabled.
    EXPECT_TRUE(w->action("mnuCenterAdd")->isEnabled());
    EXPECT_FALSE(w->action("mnuCenterDelete")->isEnabled());
    EXPECT_FALSE(w->action("mnuCenterSect")->isEnabled());
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险中心目录 WHERE 险类=906")), 0);
}
