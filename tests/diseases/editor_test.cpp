// The disease editor: adding with the proposed code, modifying with the
// special items replaced, validation, the cap, the transaction, closing.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "diseases/frm保险病种编辑.h"
#include "diseases_fixture.h"
#include "support/text_arrival.h"

namespace kv::test {
namespace {

using diseases::frm保险病种编辑;
using Handler = std::function<void(frm保险病种编辑&)>;

class EditorTest : public DiseasesTest {
protected:
    // Runs the editor from the catalogue window's command with `steps`
    // driving the dialog while it is shown.
    void runEditor(bool modify, Handler steps, bool failureExpected = false) {
        // Clearing the current error first keeps an error left from an earlier run from failing
        // this one.
        comlib::clearCurrentError();
        // The handler runs when the editor is shown: `steps` drive it, and any current error fails
        // the test unless failureExpected is set. A dialog that is still visible or has result 0
        // is then rejected so the modal call returns; that reject can raise the close question, so
        // the steps must already have scripted its answer.
        ui->dialog(QStringLiteral("frm保险病种编辑"), [steps, failureExpected](QDialog& d) {
            auto& e = static_cast<frm保险病种编辑&>(d);
            steps(e);
            if (auto err = comlib::currentError(); err && !failureExpected)
                ADD_FAILURE() << err->description().toStdString();
            if (e.isVisible() || e.result() == 0) e.reject();
            return e.result();
        });
        // When the test chooses no row, modifyDisease edits the first row, A01 (ID 11), as the
        // modify tests that select nothing show.
        if (modify) w->modifyDisease();
        else w->addDisease();
    }
    // A click on the disease's row of the list.
    void clickDisease(const QString& key) {
        // Rows are matched by key ("K" plus the disease ID); scrolling first puts the row's
        // rectangle inside the viewport so the click lands on it.
        QTreeView* list = w->lvwItem()->details();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex i = list->model()->index(r, 0);
            if (w->lvwItem()->key(r) != key) continue;
            list->scrollTo(i);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
            return;
        }
        ADD_FAILURE() << "no row " << key.toStdString();
    }
    // Returns a disease's special items as "大类|收费细目ID|性质", ordered so that comparisons do not
    // depend on insert order.
    QStringList items(long id) {
        return rows(QStringLiteral("SELECT 大类,收费细目ID,性质 FROM 保险特准项目 WHERE 病种ID=%1 ORDER BY 大类,收费细目ID").arg(id));
    }
};

TEST_F(EditorTest, ModifyShowsTheStoredValuesAndReplacesEveryItem) {
    db->execScript(QStringLiteral("UPDATE 保险病种 SET 简码='ZDY' WHERE ID=11;"));
    open();
    // Of ID 11's seeded items, three have 大类 1 (收费细目ID 1, 2 and 3) and two have 大类 0 (8101 and
    // 8102). Removing K8102 from the details and K3 from the classes leaves 0|8101|1, 1|1|2 and
    // 1|2|1, and the catalogue's special-item list then shows those three.
    runEditor(true, [&](frm保险病种编辑& e) {
        EXPECT_EQ(e.txtEdit(0)->text(), QStringLiteral("A01"));
        EXPECT_EQ(e.txtEdit(1)->text(), u8("慢性肾衰"));
        EXPECT_EQ(e.txtEdit(2)->text(), QStringLiteral("ZDY"));  // the stored short code wins
        EXPECT_TRUE(e.opt类别(1)->isChecked());
        EXPECT_TRUE(e.chk封顶线()->isChecked());
        EXPECT_TRUE(e.txt封顶线()->isEnabled());
        EXPECT_EQ(e.txt封顶线()->text(), QString());
        ASSERT_EQ(e.lvw大类()->count(), 3);
        ASSERT_EQ(e.Lvw明细()->count(), 2);
        EXPECT_FALSE(e.changed());
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("frm保险病种编辑")).isEmpty());
        e.SSTab()->setCurrentIndex(1);
        e.tabClicked(1);
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("frm保险病种编辑_明细")).isEmpty());
        // The name rewrites the short code; one big class and one item go.
        e.txtEdit(1)->setText(u8("慢性肾衰竭"));
        EXPECT_EQ(e.txtEdit(2)->text(), QStringLiteral("MXSSJ"));
        e.Lvw明细()->select(e.Lvw明细()->indexOfKey(QStringLiteral("K8102")));
        e.clearSelected();
        e.SSTab()->setCurrentIndex(0);
        e.tabClicked(0);
        e.lvw大类()->select(e.lvw大类()->indexOfKey(QStringLiteral("K3")));
        e.clearSelected();
        e.opt类别(2)->click();
        e.cmdOK()->click();
        EXPECT_FALSE(e.isVisible());
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码,名称,简码,类别,特殊封顶线,封顶线金额 FROM 保险病种 WHERE ID=11")),
              QStringList{u8("A01|慢性肾衰竭|MXSSJ|2|1|NULL")});
    EXPECT_EQ(items(11), (QStringList{"0|8101|1", "1|1|2", "1|2|1"}));
    EXPECT_EQ(listed().first(), u8("A01|慢性肾衰竭|MXSSJ|特种病|有|无封顶线"));
    EXPECT_EQ(w->lvwLimit()->count(), 3);  // SetMenu refreshed the special items
}

// Saving with both lists emptied removes every stored item of ID 11 and inserts none.
TEST_F(EditorTest, BothListsEmptiedLeaveTheDiseaseWithoutItems) {
    open();
    runEditor(true, [&](frm保险病种编辑& e) {
        e.clearAll();
        e.SSTab()->setCurrentIndex(1);
        e.tabClicked(1);
        e.clearAll();
        EXPECT_FALSE(e.CmdDel()->isEnabled());
        EXPECT_FALSE(e.CmdClear()->isEnabled());
        e.clearAll();  // empty list: both stay disabled
        EXPECT_FALSE(e.CmdClear()->isEnabled());
        e.cmdOK()->click();
    });
    EXPECT_TRUE(items(11).isEmpty());
}

TEST_F(EditorTest, AddProposesTheNextCodeAndStaysOpenKeepingKindAndCap) {
    // The codes become 000111 to 000115, so GetMax over six-character codes of class 697 proposes
    // 000116; after the save, the dialog proposes 000117 for the next disease. Kind 1 and the 8000
    // cap stay set across the save, while the texts and lists are cleared.
    db->execScript(QStringLiteral("UPDATE 保险病种 SET 编码='0001'||ID WHERE 险类=697;"));
    open();
    const QString first = gobjDatabase->GetMax(QStringLiteral("保险病种"), QStringLiteral("编码"), 6,
                                               QStringLiteral(" where 险类=697"));
    QString second;
    runEditor(false, [&](frm保险病种编辑& e) {
        EXPECT_EQ(e.txtEdit(0)->text(), first);
        EXPECT_TRUE(e.opt类别(0)->isChecked());
        EXPECT_FALSE(e.txt封顶线()->isEnabled());
        e.txtEdit(1)->setText(u8("痛风"));
        e.opt类别(1)->click();
        e.chk封顶线()->click();
        e.txt封顶线()->setText(QStringLiteral("8000"));
        // appendSpecialItems(false, ...) fills the classes list, saved with 大类 1, and true fills
        // the details, saved with 大类 0. The 性质 is the number before the dash, so 1-允许 gives 1 and
        // 2-排斥 gives 2.
        e.appendSpecialItems(false, {{1, QStringLiteral("01"), u8("西药"), QString(), u8("1-允许")}});
        e.appendSpecialItems(true, {{8101, QStringLiteral("C0101"), u8("胸部摄片"), QStringLiteral("14*17"), u8("2-排斥")}});
        e.cmdOK()->click();
        // Still open for the next disease.
        second = e.txtEdit(0)->text();
        EXPECT_EQ(e.txtEdit(1)->text(), QString());
        EXPECT_EQ(e.txtEdit(2)->text(), QString());
        EXPECT_EQ(e.lvw大类()->count(), 0);
        EXPECT_EQ(e.Lvw明细()->count(), 0);
        EXPECT_TRUE(e.opt类别(1)->isChecked());
        EXPECT_TRUE(e.chk封顶线()->isChecked());
        EXPECT_EQ(e.txt封顶线()->text(), QStringLiteral("8000"));
        EXPECT_FALSE(e.changed());
        e.cmdCancel()->click();  // no question: nothing changed since the save
    });
    EXPECT_TRUE(ui->prompts().isEmpty());
    EXPECT_EQ(first, QStringLiteral("000116"));
    EXPECT_EQ(second, QStringLiteral("000117"));
    const QStringList stored =
        rows(QStringLiteral("SELECT ID,编码,名称,简码,类别,特殊封顶线,封顶线金额 FROM 保险病种 WHERE 名称='痛风'"));
    ASSERT_EQ(stored.size(), 1);
    // The short code TF comes from the name, and the amount 8000 is stored with cap flag 1.
    EXPECT_TRUE(stored[0].endsWith(u8("|%1|痛风|TF|1|1|8000").arg(first))) << stored[0].toStdString();
    const long id = stored[0].section(u'|', 0, 0).toLong();
    EXPECT_EQ(items(id), (QStringList{"0|8101|2", "1|1|1"}));
    EXPECT_EQ(w->lvwItem()->count(), 6);
    // The new disease is added as the sixth row, keyed by its new ID.
    EXPECT_EQ(w->lvwItem()->key(5), QStringLiteral("K%1").arg(id));
    EXPECT_EQ(listed().last(), u8("%1|痛风|TF|慢性病|有|8000").arg(first));
    EXPECT_EQ(w->stbText()->text(), u8("城镇职工医保共有6条病种记录"));
}

// A checked cap with an empty amount stores 1 and NULL, replacing A03's stored 5000. Unchecking
// A02's cap empties and disables the amount box and stores 0 and NULL.
TEST_F(EditorTest, ACheckedCapWithoutAmountSavesCapOneAndNull) {
    open();
    w->lvwItem()->select(2);  // A03: no own cap, amount 5000 stored
    runEditor(true, [&](frm保险病种编辑& e) {
        EXPECT_FALSE(e.chk封顶线()->isChecked());
        e.chk封顶线()->click();
        e.cmdOK()->click();
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 特殊封顶线,封顶线金额 FROM 保险病种 WHERE ID=13")), QStringList{"1|NULL"});
    EXPECT_EQ(listed()[2], u8("A03|感冒|GM|普通病|有|无封顶线"));
    w->lvwItem()->select(1);  // A02: cap 12345.6, unchecked → cap 0, null
    runEditor(true, [&](frm保险病种编辑& e) {
        EXPECT_EQ(e.txt封顶线()->text(), QStringLiteral("12345.6"));
        e.chk封顶线()->click();
        EXPECT_EQ(e.txt封顶线()->text(), QString());
        EXPECT_FALSE(e.txt封顶线()->isEnabled());
        e.cmdOK()->click();
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 特殊封顶线,封顶线金额 FROM 保险病种 WHERE ID=12")), QStringList{"0|NULL"});
}

TEST_F(EditorTest, ValidationRefusesBlankCodeOrNameAndAnAmountThatIsNoNumber) {
    open();
    struct Case {
        const char* code;
        const char* name;
        const char* amount;  // nullptr: cap unchecked
        const char* message;
        int focusBox;  // -1: the amount box
    };
    // Each case leaves the dialog open with its message as the first prompt. A code or name of
    // only spaces counts as blank and its box is emptied; "12a" is no number; "123456789" has nine
    // integer digits, one more than the limit of eight.
    const std::vector<Case> cases = {
        {"   ", "名称", nullptr, "编码或名称都不能为空。", 0},
        {"X01", "  ", nullptr, "编码或名称都不能为空。", 1},
        {"X01", "名称", "12a", "封顶线金额必须是数值。", -1},
        {"X01", "名称", "123456789", "封顶线金额的整数部分不能超过8位。", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui->clear();
        runEditor(false, [&](frm保险病种编辑& e) {
            e.txtEdit(0)->setText(u8(c.code));
            e.txtEdit(1)->setText(u8(c.name));
            if (c.amount) {
                e.chk封顶线()->click();
                e.txt封顶线()->setText(u8(c.amount));
            }
            EXPECT_FALSE(e.IsValid());
            if (c.focusBox >= 0) {
                EXPECT_EQ(e.txtEdit(c.focusBox)->text(), QString());
            }
            e.setProperty("done", true);
            ui->answer(ui::vbYes);  // the close question: changes are dropped
        });
        EXPECT_EQ(ui->prompts().value(0), u8(c.message));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 保险病种")), QStringList{"6"});
}

TEST_F(EditorTest, AFailingItemInsertLeavesNoDiseaseAndTheDialogAsItWas) {
    // The trigger makes every special-item insert fail, so the disease row inserted in the same
    // save must be rolled back with it. The dialog keeps the typed name and its one class, and
    // failureExpected keeps the raised error from failing the test.
    db->execScript(QStringLiteral("CREATE TRIGGER no_items BEFORE INSERT ON 保险特准项目 BEGIN "
                                  "SELECT RAISE(ABORT, 'ORA-00001: unique constraint violated'); END;"));
    open();
    runEditor(false, [&](frm保险病种编辑& e) {
        e.txtEdit(1)->setText(u8("痛风"));
        e.appendSpecialItems(false, {{1, QStringLiteral("01"), u8("西药"), QString(), u8("1-允许")}});
        e.cmdOK()->click();
        EXPECT_FALSE(e.saved());
        EXPECT_EQ(e.txtEdit(1)->text(), u8("痛风"));
        EXPECT_EQ(e.lvw大类()->count(), 1);
        ui->answer(ui::vbYes);
    }, true);
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE 名称='痛风'")).isEmpty());
    EXPECT_EQ(w->lvwItem()->count(), 5);
}

TEST_F(EditorTest, ClosingAsksOnlyAfterAChangeAndNoKeepsTheDialog) {
    open();
    runEditor(true, [&](frm保险病种编辑& e) {
        e.clearAll();  // list changes set no flag: closes without a question
        e.reject();
        EXPECT_EQ(e.result(), int(QDialog::Rejected));
    });
    EXPECT_TRUE(ui->prompts().isEmpty());
    // vbNo to the close question keeps the dialog open with its change. Then vbYes answers the
    // question raised by the runner's own reject, which closes the dialog without storing the new
    // name.
    runEditor(true, [&](frm保险病种编辑& e) {
        e.txtEdit(1)->setText(u8("改名"));
        ui->answer(ui::vbNo);
        e.reject();
        EXPECT_TRUE(e.changed());
        ui->answer(ui::vbYes);
    });
    EXPECT_EQ(ui->prompts().first(), u8("是否确认退出？\r\n如果你就这样退出的话，所有的修改都不会生效。"));
    EXPECT_EQ(rows(QStringLiteral("SELECT 名称 FROM 保险病种 WHERE ID=11")), QStringList{u8("慢性肾衰")});
}

TEST_F(EditorTest, AKindOutsideTheOptionsIsKeptUnlessOneIsChosen) {
    // Kind 5 matches none of the three options, so none is checked and the save keeps 5. The list
    // shows such a kind as 普通病, both after the save and after mnuViewRefresh.
    db->execScript(QStringLiteral("UPDATE 保险病种 SET 类别=5 WHERE ID=11;"));
    open();
    runEditor(true, [&](frm保险病种编辑& e) {
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(e.opt类别(k)->isChecked());
        e.txtEdit(1)->setText(u8("慢性肾衰2"));
        e.cmdOK()->click();
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 类别,名称 FROM 保险病种 WHERE ID=11")), QStringList{u8("5|慢性肾衰2")});
    // Listed as the list's own query shows a kind outside 0 to 2.
    const auto kindListed = [&] { return w->lvwItem()->text(w->lvwItem()->indexOfKey(QStringLiteral("K11")), 3); };
    EXPECT_EQ(kindListed(), u8("普通病"));
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_EQ(kindListed(), u8("普通病"));
}

// A stored apostrophe (a downloaded code) is no reason to refuse a save that
// leaves it as it is; an apostrophe the operator types is still refused.
TEST_F(EditorTest, AStoredApostropheIsSavedBackWhenOnlyTheKindChanges) {
    // Each doubled quote in the SQL stores one apostrophe. The editor shows them, and with only
    // the kind changed it saves code, name and short code back unchanged without a prompt.
    db->execScript(u8("UPDATE 保险病种 SET 编码='Z''01', 名称='肠''病', 简码='C''B', 类别=0 WHERE ID=11;"));
    open();
    w->show();
    clickDisease(QStringLiteral("K11"));
    runEditor(true, [&](frm保险病种编辑& e) {
        EXPECT_EQ(e.txtEdit(0)->text(), u8("Z'01"));
        EXPECT_EQ(e.txtEdit(1)->text(), u8("肠'病"));
        QTest::mouseClick(e.opt类别(2), Qt::LeftButton);  // only the kind changes
        QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
        EXPECT_TRUE(e.saved());
    });
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u' ').toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码,名称,简码,类别 FROM 保险病种 WHERE ID=11")), QStringList{u8("Z'01|肠'病|C'B|2")});
    EXPECT_EQ(listed().value(w->lvwItem()->indexOfKey(QStringLiteral("K11"))).section(u'|', 0, 3), u8("Z'01|肠'病|C'B|特种病"));

    // The name changed by the operator, still holding its apostrophe: refused.
    runEditor(true, [&](frm保险病种编辑& e) {
        e.txtEdit(1)->setText(u8("肠'病2"));
        QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
        EXPECT_FALSE(e.saved());
        ui->answer(ui::vbYes);  // the close question
    });
    EXPECT_EQ(ui->prompts().value(0), u8("所输入内容含有非法字符(')。"));
    EXPECT_EQ(rows(QStringLiteral("SELECT 名称 FROM 保险病种 WHERE ID=11")), QStringList{u8("肠'病")});
}

TEST_F(EditorTest, StoredTextsLongerThanTheirBoxesAreShownWholeAndRefusedOnSave) {
    // Each case first resets both columns to lengths within their limits and then makes one too
    // long: an eight-character code against 6, or a twelve-character short code against 10. The
    // box shows the whole stored text, the save is refused, and the row keeps kind 1.
    const struct {
        const char* column;
        const char* stored;
        int box;
        const char* message;
    } cases[] = {
        {"编码", "AA01.001", 0, "所输入内容不能超过6个字符或3个汉字。"},
        {"简码", "ABCDEFGHIJKL", 2, "所输入内容不能超过10个字符或5个汉字。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        db->execScript(QStringLiteral("UPDATE 保险病种 SET 编码='A01', 简码='MXSS' WHERE ID=11;"
                                      "UPDATE 保险病种 SET %1='%2' WHERE ID=11;")
                           .arg(QString::fromUtf8(c.column), QString::fromUtf8(c.stored)));
        open();
        w->show();
        clickDisease(QStringLiteral("K11"));
        ui->clear();
        runEditor(true, [&](frm保险病种编辑& e) {
            EXPECT_EQ(e.txtEdit(c.box)->text(), QString::fromUtf8(c.stored));
            QTest::mouseClick(e.opt类别(0), Qt::LeftButton);  // only the kind changes
            {
                ui::ServiceGuard real(nullptr);  // the refusal as the operator sees it
                // The key press is set up before the click because the refusal box is modal and
                // the click returns only once the box is answered.
                const auto box = kv::test::pressOnNextModal(Qt::Key_Return);
                QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
                EXPECT_TRUE(box->answered);
                EXPECT_TRUE(box->text.contains(u8(c.message))) << box->text.toStdString();
            }
            EXPECT_FALSE(e.saved());
            EXPECT_EQ(e.txtEdit(c.box)->text(), QString::fromUtf8(c.stored));
            ui->answer(ui::vbYes);  // the close question: changes are dropped
        });
        EXPECT_EQ(rows(QStringLiteral("SELECT %1,类别 FROM 保险病种 WHERE ID=11").arg(QString::fromUtf8(c.column))),
                  QStringList{QString::fromUtf8(c.stored) + QStringLiteral("|1")});
        // Deleting the window makes the next case's open() reload the updated row.
        closeWindow();
    }
}

TEST_F(EditorTest, AKindOutsideTheOptionsChangesNoOtherTextOfTheSave) {
    // A name and short code that contain ",类别," beside a kind of 5, outside the options, come back
    // exactly as saved, with the kind still 5.
    db->execScript(u8("UPDATE 保险病种 SET 类别=5, 名称='甲,类别,乙', 简码='J,类别' WHERE ID=11;"));
    open();
    runEditor(true, [&](frm保险病种编辑& e) {
        EXPECT_EQ(e.txtEdit(1)->text(), u8("甲,类别,乙"));
        e.txtEdit(2)->setText(u8("J,类别,"));
        QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
        EXPECT_TRUE(e.saved());
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 类别,名称,简码 FROM 保险病种 WHERE ID=11")), QStringList{u8("5|甲,类别,乙|J,类别,")});
}

TEST_F(EditorTest, ASecondShowFormWithAnotherClassKeepsTheClassTheWindowLists) {
    open();
    // A second ShowForm returns the existing instance, which still lists the five diseases of 697,
    // and a disease added in it is stored under 697, not 901.
    diseases::frm保险病种::ShowForm(nullptr, 901);
    EXPECT_EQ(diseases::frm保险病种::instance(), w);
    EXPECT_EQ(w->lvwItem()->count(), 5);
    runEditor(false, [&](frm保险病种编辑& e) {
        e.txtEdit(1)->setText(u8("痛风"));
        QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
        EXPECT_TRUE(e.saved());
    });
    EXPECT_EQ(rows(u8("SELECT 险类 FROM 保险病种 WHERE 名称='痛风'")), QStringList{"697"});
    EXPECT_EQ(w->lvwItem()->count(), 6);
}


// A disease name given by every way text arrives: typed, it stops at 50
// characters and is saved so; otherwise it is taken whole and 确定 refuses
// it with the length message, nothing saved.
TEST_F(EditorTest, ANameOverItsLimitIsNeverCutHoweverItArrives) {
    // For a 60-character name, typed keys stop at 50 and those 50 are saved. Every other way of
    // arriving keeps all 60, and the save is refused with the length message, leaving the stored
    // name at 旧名.
    const QString name(60, u'n');
    for (const auto& [route, how] : kv::test::arrivals()) {
        SCOPED_TRACE(route);
        db->execScript(QStringLiteral("UPDATE 保险病种 SET 名称='旧名' WHERE ID=11;"));
        open();
        w->show();
        clickDisease(QStringLiteral("K11"));
        ui->clear();
        QString shown;
        bool saved = false;
        runEditor(true, [&](frm保险病种编辑& e) {
            QLineEdit* box = e.txtEdit(1);
            box->setFocus();
            // Selecting all and pressing Delete empties the box first, so it then holds only the
            // text that arrives.
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            kv::test::arrive(box, how, name);
            shown = box->text();
            QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
            saved = e.saved();
            if (!saved) ui->answer(ui::vbYes);  // the close question: changes are dropped
        });
        const QStringList stored = rows(QStringLiteral("SELECT 名称 FROM 保险病种 WHERE ID=11"));
        if (how == kv::test::Arrival::Keys) {
            EXPECT_EQ(shown, name.left(50));
            EXPECT_TRUE(saved);
            EXPECT_EQ(stored, QStringList{name.left(50)});
        } else {
            EXPECT_EQ(shown, name);
            EXPECT_FALSE(saved);
            EXPECT_EQ(ui->prompts().value(0), u8("所输入内容不能超过50个字符或25个汉字。"));
            EXPECT_EQ(stored, QStringList{u8("旧名")});
        }
        closeWindow();
    }
}

}  // namespace
}  // namespace kv::test
