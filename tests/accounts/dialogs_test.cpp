// The find dialog, the identity-field chooser and the appearance dialog.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QColorDialog>
#include <QFontDialog>

#include "accounts/accountstate.h"
#include "accounts/frmSet帐户.h"
#include "accounts/frm医保帐户信息定义.h"
#include "accounts/frm医保帐户查找.h"
#include "platform/ui/olecolor.h"
#include "shared/dialogs/frmPubSel.h"
#include "shared/params.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户查找;
using accounts::frm医保帐户信息定义;
using accounts::frmSet帐户;

namespace {

// A fixture for the find dialog, which opens modally through frm医保帐户查找::GetFind.
class FindTest : public WindowTest {
protected:
    // Runs GetFind with `drive` as the operator; the result and the text.
    std::pair<bool, QString> run(std::function<void(frm医保帐户查找&)> drive, QString start = u8("unchanged")) {
        // The handler has to be registered before GetFind, because GetFind shows the modal dialog
        // and returns only after the handler has closed it.
        ui->dialog("frm医保帐户查找", [drive](QDialog& d) {
            auto& dlg = shownAs<frm医保帐户查找>(d);
            drive(dlg);
            return dlg.result();
        });
        // GetFind writes the condition into start only when confirmed. The default "unchanged"
        // lets a test see that cancelling left the string alone.
        const bool ok = frm医保帐户查找::GetFind(start);
        return {ok, start};
    }
};

}  // namespace

// The conditions come in a fixed order: card, name, date range, then 住院号 last. The card is trimmed
// and uppercased (" ab12 " becomes 'AB12'), the name gets Like '…%', and the end date 2024-05-31
// becomes < 2024-06-01.
TEST_F(FindTest, TheExampleGivesItsConditionThroughTheBoxes) {
    const auto [ok, text] = run([](frm医保帐户查找& dlg) {
        EXPECT_EQ(QApplication::focusWidget(), dlg.txtEdit(0));
        QTest::keyClicks(dlg.txtEdit(0), u8(" ab12 "));
        dlg.txtEdit(2)->setText(u8("张"));
        QTest::keyClicks(dlg.Text1(), u8("1x2y3"));
        EXPECT_EQ(dlg.Text1()->text(), u8("123"));  // only digits can be typed
        // The end date is set before the begin date, because dtpBegin's latest allowed date
        // follows dtpEnd.
        dlg.dtpEnd()->setDate(QDate(2024, 5, 31));
        dlg.dtpBegin()->setDate(QDate(2024, 5, 1));
        saveScreenshot(&dlg, QStringLiteral("frm医保帐户查找"));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, u8(" And A.卡号 = 'AB12' And P.姓名 Like '张%' And A.就诊时间>=to_date('2024-05-01','yyyy-MM-dd') "
                       "And A.就诊时间<to_date('2024-06-01','yyyy-MM-dd') and p.住院号=123"));
}

// With nothing changed, the end defaults to the fixture's server date 2026-05-20 and the begin to
// one month earlier. The result is the date range alone, with the end moved on one day to
// 2026-05-21.
TEST_F(FindTest, UntouchedGivesTheServerDateRangeAlone) {
    const auto [ok, text] = run([](frm医保帐户查找& dlg) {
        EXPECT_EQ(dlg.dtpEnd()->date(), QDate(2026, 5, 20));
        EXPECT_EQ(dlg.dtpBegin()->date(), QDate(2026, 4, 20));
        EXPECT_EQ(dlg.dtpBegin()->maximumDate(), QDate(2026, 5, 20));
        dlg.dtpEnd()->setDate(QDate(2026, 5, 10));  // the begin's latest date follows
        EXPECT_EQ(dlg.dtpBegin()->maximumDate(), QDate(2026, 5, 10));
        dlg.dtpEnd()->setDate(QDate(2026, 5, 20));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, u8(" And A.就诊时间>=to_date('2026-04-20','yyyy-MM-dd') And A.就诊时间<to_date('2026-05-21','yyyy-MM-dd')"));
}

// A typed apostrophe is dropped by the key filter. setText bypasses that filter, so a pasted
// apostrophe reaches the condition, where it is doubled and uppercased: yb'1 becomes 'YB''1'.
// Return moves focus on to the next box.
TEST_F(FindTest, KeysApostropheDiscardedEnterMovesOnPastedApostropheDoubled) {
    const auto [ok, text] = run([](frm医保帐户查找& dlg) {
        dlg.txtEdit(2)->setFocus();
        QTest::keyClicks(dlg.txtEdit(2), u8("O'N"));
        EXPECT_EQ(dlg.txtEdit(2)->text(), u8("ON"));
        QTest::keyClick(dlg.txtEdit(2), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), dlg.txtEdit(3));
        dlg.txtEdit(1)->setText(u8("yb'1"));  // pasted
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(text.startsWith(u8(" And A.医保号 = 'YB''1' And P.姓名 Like 'ON%'"))) << text.toStdString();
}

// The picker handler clicks node "_1" and item 1. The chosen name fills txtEdit(4) fully selected
// and becomes a like '…%' condition.
TEST_F(FindTest, WorkUnitComesFromThePicker) {
    ui->dialog("frmPubSel", [](QDialog& d) {
        auto& dlg = shownAs<dialogs::frmPubSel>(d);
        dlg.clickNode(dlg.node(u8("_1")));
        dlg.clickItem(1);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    const auto [ok, text] = run([](frm医保帐户查找& dlg) {
        QTest::mouseClick(dlg.cmd单位(), Qt::LeftButton);
        EXPECT_EQ(dlg.txtEdit(4)->text(), u8("市教育局"));
        EXPECT_EQ(dlg.txtEdit(4)->selectedText(), u8("市教育局"));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(text.startsWith(u8(" And P.工作单位 like '市教育局%'")));
}

// Three exits are tried: the 取消 button, Escape, and close(). Each returns false and leaves the
// string as it was, even after K1 was typed.
TEST_F(FindTest, CancelAndCloseBoxChangeNothing) {
    for (int how = 0; how < 3; ++how) {
        const auto [ok, text] = run([how](frm医保帐户查找& dlg) {
            dlg.txtEdit(0)->setText(u8("K1"));
            if (how == 0) QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            if (how == 1) QTest::keyClick(&dlg, Qt::Key_Escape);
            if (how == 2) dlg.close();
        });
        EXPECT_FALSE(ok) << how;
        EXPECT_EQ(text, u8("unchanged")) << how;
    }
}

// The 住院号 box takes digits only, yet Tab and Shift+Tab leave it, Delete
// and the arrows edit in it, and Esc there leaves the dialog as 取消 does.
TEST_F(FindTest, TheInpatientNumberBoxKeepsTabDeleteArrowsAndEsc) {
    // Each pass clicks into the box and checks that Tab or Shift+Tab moves focus away.
    const auto [ok, text] = run([](frm医保帐户查找& dlg) {
        QLineEdit* box = dlg.Text1();
        for (const bool back : {false, true}) {
            QTest::mouseClick(box, Qt::LeftButton);
            ASSERT_TRUE(box->hasFocus());
            QTest::keyClick(box, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_FALSE(box->hasFocus()) << (back ? "Shift+Tab" : "Tab");
        }
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, QStringLiteral("12a3"));
        EXPECT_EQ(box->text(), QStringLiteral("123"));
        // In "123", Home then Right puts the cursor after the 1, so Delete removes the 2, leaving
        // "13".
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right);
        QTest::keyClick(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), QStringLiteral("13"));
        // Escape inside the digit box closes the whole dialog, and GetFind then returns false.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, u8("unchanged"));
}

// Two action names, mnuViewFind and Find, both open the dialog. Only a confirmed condition reaches
// mstrFilter and the list: the cancelled second search keeps both the filter and the single
// patient 1001.
TEST_F(FindTest, TheWindowReloadsOnlyWhenConfirmed) {
    accounts::frm医保帐户* w = open();
    ui->dialog("frm医保帐户查找", [](QDialog& d) {
        auto& dlg = shownAs<frm医保帐户查找>(d);
        dlg.txtEdit(2)->setText(u8("张"));
        dlg.dtpBegin()->setDate(QDate(2026, 1, 1));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    w->action(u8("mnuViewFind"))->trigger();
    EXPECT_EQ(listedPatients(w), QStringList{u8("1001")});
    ui->dialog("frm医保帐户查找", [](QDialog& d) {
        auto& dlg = shownAs<frm医保帐户查找>(d);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        return dlg.result();
    });
    const QString filter = accounts::WindowState().mstrFilter;
    w->action(u8("Find"))->trigger();
    EXPECT_EQ(accounts::WindowState().mstrFilter, filter);
    EXPECT_EQ(listedPatients(w), QStringList{u8("1001")});
}

// ---------------------------------------------------------------------------

namespace {

// A fixture for the chooser of identity fields. SelectFields returns true only when the choice is
// saved.
class ChooserTest : public WindowTest {
protected:
    bool run(std::function<void(frm医保帐户信息定义&)> drive) {
        ui->dialog("frm医保帐户信息定义", [drive](QDialog& d) {
            auto& dlg = shownAs<frm医保帐户信息定义>(d);
            drive(dlg);
            return dlg.result();
        });
        return frm医保帐户信息定义::SelectFields();
    }
    // With tickedOnly set, only checked items are returned, in list order.
    static QStringList items(frm医保帐户信息定义& dlg, bool tickedOnly = false) {
        QStringList l;
        for (int i = 0; i < dlg.LvwChoose()->count(); ++i)
            if (!tickedOnly || dlg.LvwChoose()->item(i)->checkState() == Qt::Checked)
                l << dlg.LvwChoose()->item(i)->text();
        return l;
    }
    // Sets the state of every item with that exact text. A name that is not listed is silently
    // ignored.
    static void tick(frm医保帐户信息定义& dlg, const QString& name, bool on) {
        for (int i = 0; i < dlg.LvwChoose()->count(); ++i)
            if (dlg.LvwChoose()->item(i)->text() == name)
                dlg.LvwChoose()->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

}  // namespace

TEST_F(ChooserTest, StoredNamesComeFirstTickedAndTheChoiceIsSaved) {
    // 'Gone' names no column. The two real names should come first and ticked, and Gone should
    // disappear from both the list and what is saved.
    accounts::SaveStoredFields(u8("'民族','住院号','Gone'"));
    EXPECT_TRUE(run([](frm医保帐户信息定义& dlg) {
        const QStringList all = items(dlg);
        ASSERT_GE(all.size(), 3);
        // The first two are compared as a set, because their order between themselves is not
        // fixed. The next line checks that no name is listed twice.
        EXPECT_EQ(QSet<QString>(all.begin(), all.begin() + 2), (QSet<QString>{u8("住院号"), u8("民族")}));
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
        for (const char* never : {"病人ID", "出生日期", "工作单位", "婚姻状况", "Gone"})
            EXPECT_FALSE(all.contains(u8(never))) << never;
        const QStringList ticked = items(dlg, true);
        EXPECT_EQ(QSet<QString>(ticked.begin(), ticked.end()), (QSet<QString>{u8("住院号"), u8("民族")}));
        saveScreenshot(&dlg, QStringLiteral("frm医保帐户信息定义"));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    }));
    // Saved in list order, quoted, without the name that is no column.
    const QString saved = accounts::ReadStoredFields();
    // Either order is accepted, for the same reason.
    EXPECT_TRUE(saved == u8("'住院号','民族'") || saved == u8("'民族','住院号'")) << saved.toStdString();

    // Unticking everything and confirming saves an empty string, not the previous choice.
    EXPECT_TRUE(run([](frm医保帐户信息定义& dlg) {
        for (const QString& n : items(dlg)) tick(dlg, n, false);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    }));
    EXPECT_EQ(accounts::ReadStoredFields(), QString());
}

TEST_F(ChooserTest, CancelSavesNothingAndAMissingDictionaryIsReported) {
    accounts::SaveStoredFields(u8("'民族'"));
    EXPECT_FALSE(run([](frm医保帐户信息定义& dlg) {
        tick(dlg, u8("住院号"), true);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
    EXPECT_EQ(accounts::ReadStoredFields(), u8("'民族'"));

    // The temp view is replaced by one with the same columns and no rows. SelectFields then
    // refuses before showing the dialog, prompts that the data table is incomplete, and keeps the
    // stored fields.
    exec("DROP VIEW temp.ALL_TAB_COLUMNS");
    exec("CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT 'X' AS TABLE_NAME, 'Y' AS COLUMN_NAME WHERE 1=0");
    ui->clear();
    EXPECT_FALSE(frm医保帐户信息定义::SelectFields());
    EXPECT_EQ(ui->prompts(), QStringList{u8("数据表不完整，不能使用该功能！")});
    EXPECT_EQ(accounts::ReadStoredFields(), u8("'民族'"));
}

// With row 1 current, msh身份信息 has 4 rows. Saving 住院号 in the chooser adds a fifth row holding that
// patient's value, but only once Custom has rerun the read.
TEST_F(ChooserTest, TheWindowRereadsTheFieldsOnlyAfterSaving) {
    accounts::frm医保帐户* w = open();
    w->msh帐户_S()->setRow(1);
    EXPECT_EQ(w->msh身份信息()->Rows(), 4);
    ui->dialog("frm医保帐户信息定义", [](QDialog& d) {
        auto& dlg = shownAs<frm医保帐户信息定义>(d);
        tick(dlg, u8("住院号"), true);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        return dlg.result();
    });
    w->action(u8("Custom"))->trigger();
    EXPECT_EQ(w->msh身份信息()->Rows(), 5);
    EXPECT_EQ(w->msh身份信息()->TextMatrix(4, 1), u8("20260002"));
}

// ---------------------------------------------------------------------------

namespace {

// A fixture for frmSet帐户, whose ShowSettings returns true only when the settings were saved.
class AppearanceTest : public WindowTest {
protected:
    bool run(std::function<void(frmSet帐户&)> drive) {
        ui->dialog("frmSet帐户", [drive](QDialog& d) {
            auto& dlg = shownAs<frmSet帐户>(d);
            drive(dlg);
            return dlg.result();
        });
        return frmSet帐户::ShowSettings();
    }
    // The default "missing" tells an absent key apart from a key saved as an empty string.
    QString colour() { return GetPrivateSetting(u8("保险帐户\\间隔颜色"), u8("missing")); }
    QString size() { return GetPrivateSetting(u8("保险帐户\\字体大小"), u8("missing")); }
};

}  // namespace

// With nothing stored, Label3 shows the system 3D-light colour. OK stores the literal colour
// -2147483626 and the size 10.5.
TEST_F(AppearanceTest, FreshOkStoresTheDesignValues) {
    EXPECT_TRUE(run([](frmSet帐户& dlg) {
        EXPECT_EQ(dlg.Label3()->palette().color(QPalette::Window), ui::OleColor(ui::kSysColor3DLight));
        saveScreenshot(&dlg, QStringLiteral("frmSet帐户"));
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
    }));
    EXPECT_EQ(colour(), u8("-2147483626"));
    EXPECT_EQ(size(), u8("10.5"));
}

// Command3 restores a font size of 10 and keeps the dialog open. After cancelling with Command2,
// both keys exist with empty values, which the test expects instead of the stored 255 and 12.
TEST_F(AppearanceTest, RestoreThenCancelLeavesBothEmpty) {
    SavePrivateSetting(u8("保险帐户\\间隔颜色"), u8("255"));
    SavePrivateSetting(u8("保险帐户\\字体大小"), u8("12"));
    EXPECT_FALSE(run([](frmSet帐户& dlg) {
        EXPECT_EQ(dlg.colour(), 255);
        EXPECT_DOUBLE_EQ(dlg.fontSize(), 12);
        QTest::mouseClick(dlg.Command3(), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_DOUBLE_EQ(dlg.fontSize(), 10);
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
    }));
    EXPECT_EQ(colour(), QString());
    EXPECT_EQ(size(), QString());
}

TEST_F(AppearanceTest, ColourAndFontDialogsGoThroughTheMessageService) {
    // Three "cmd" handlers answer three dialogs in turn: the colour is set to RGB 1,2,3 and
    // accepted, the font is set to 14 point bold and accepted, and the second colour dialog is
    // rejected.
    ui->dialog("cmd", [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Accepted);
    });
    ui->dialog("cmd", [](QDialog& d) {
        QFont f = static_cast<QFontDialog&>(d).currentFont();
        f.setPointSizeF(14);
        f.setBold(true);
        static_cast<QFontDialog&>(d).setCurrentFont(f);
        return int(QDialog::Accepted);
    });
    ui->dialog("cmd", [](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(run([](frmSet帐户& dlg) {
        dlg.chooseColour();
        dlg.chooseFont();
        // A rejected colour dialog keeps 1,2,3. Label4 is not shown bold, although the chosen font
        // was.
        dlg.chooseColour();  // cancelled: the colour stays
        EXPECT_FALSE(dlg.Label4()->font().bold());
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
    }));
    // The colour is stored with red in the low byte: QColor(1,2,3) becomes 0x030201. Only the
    // point size, 14, is stored for the font.
    EXPECT_EQ(colour(), QString::number(0x030201));
    EXPECT_EQ(size(), u8("14"));
}

// 就诊时间 is moved to now, so a reload is expected to change the count. Cancel keeps the text at two
// accounts, and only OK reloads and changes it.
TEST_F(AppearanceTest, TheWindowReloadsOnlyWhenSaved) {
    accounts::frm医保帐户* w = open();
    exec("UPDATE 保险帐户 SET 就诊时间=datetime('now') WHERE 病人ID=1001");
    ui->dialog("frmSet帐户", [](QDialog& d) {
        auto& dlg = shownAs<frmSet帐户>(d);
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
        return dlg.result();
    });
    w->action(u8("menuSet"))->trigger();
    EXPECT_EQ(w->statusText(), u8("当前共有2个医保帐户"));
    ui->dialog("frmSet帐户", [](QDialog& d) {
        auto& dlg = shownAs<frmSet帐户>(d);
        QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
        return dlg.result();
    });
    w->action(u8("menuSet"))->trigger();
    EXPECT_NE(w->statusText(), u8("当前共有2个医保帐户"));
}
