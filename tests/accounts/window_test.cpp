// The insured-account window: opening, loading, the class's start-up, the
// report items, layout, view switches and the failures of loading and
// activation.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "support/tooltext_checks.h"
#include "accounts/accountstate.h"
#include "platform/comlib/comlib.h"
#include "accounts/frm医保帐户补入院.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

TEST_F(WindowTest, OpensOnTheClassAndListsTheLastTwoDaysVisits) {
    frm医保帐户* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->loaded());
    EXPECT_EQ(w->windowTitle(), u8("医保帐户管理"));
    EXPECT_EQ(w->cmb险类()->count(), 1);
    EXPECT_EQ(w->cmb险类()->currentText(), u8("城镇职工医保"));
    EXPECT_EQ(w->lbl年度()->text(), u8("2026"));
    EXPECT_EQ(accounts::WindowState().mstrFilter, u8(" and A.就诊时间>=sysdate-2"));
    // 1002 visited now, 1004 yesterday; 1001 and 1003 ten days ago.
    EXPECT_EQ(listedPatients(w), (QStringList{u8("1002"), u8("1004")}));
    EXPECT_EQ(w->statusText(), u8("当前共有2个医保帐户"));
    EXPECT_TRUE(gstrPrivs.endsWith(u8("增删改")));
    saveScreenshot(w, QStringLiteral("frm医保帐户"));
}

TEST_F(WindowTest, InitialisesTheClassOnceForTheThreadEvenWhenItFailed) {
    for (bool result : {true, false}) {
        accounts::WindowState() = accounts::AccountWindowState{};
        StubMembers stub;
        stub.initResult = result;
        accounts::SetMembers(&stub);
        open();
        closeWindow();
        open();
        closeWindow();
        open();
        EXPECT_EQ(stub.initCalls, 1) << result;
        EXPECT_EQ(accounts::WindowState().mcol初始化.at(697), result);
        closeWindow();
        accounts::SetMembers(nullptr);
    }
}

TEST_F(WindowTest, ADisabledClassGivesAnInertWindow) {
    exec("UPDATE 保险类别 SET 是否禁止=1 WHERE 序号=697");
    frm医保帐户* w = open();
    EXPECT_EQ(ui->prompts(), QStringList{u8("没有可用保险类别，不能使用本功能。")});
    EXPECT_FALSE(w->loaded());
    EXPECT_EQ(w->cmb险类()->count(), 0);
    ui->clear();
    w->refresh();
    w->Txt_查住院号()->setText(u8("20260002"));
    w->quickSearch();
    w->action(u8("mnuViewFind"))->trigger();
    EXPECT_TRUE(ui->shown().empty());  // nothing asked, nothing run
    EXPECT_FALSE(accounts::WindowState().mrs帐户);
    // Nothing to print or export either.
    for (const char* name : {"Print", "Preview", "mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        EXPECT_FALSE(w->action(u8(name))->isEnabled()) << name;
    saveScreenshot(w, QStringLiteral("frm医保帐户-inert"));
}

TEST_F(WindowTest, ReportItemsFollowThePrivilegeText) {
    const struct {
        const char* privs;
        QStringList items;
        bool menuShown;
    } cases[] = {
        {"增删改;医保帐户清单;医保结算汇总", {u8("医保帐户清单"), u8("医保结算汇总")}, true},
        {"医保结算汇总", {u8("医保结算汇总")}, true},
        {"增删改", {}, false},
        // A plain substring test: a longer privilege holding the name counts.
        {"看医保帐户清单吧", {u8("医保帐户清单")}, true},
    };
    for (const auto& c : cases) {
        gstrPrivs = u8(c.privs);
        frm医保帐户* w = open();
        QStringList items;
        for (int i = 1; QAction* a = w->action(QStringLiteral("menRsub(%1)").arg(i)); ++i) items << a->text();
        EXPECT_EQ(items, c.items) << c.privs;
        EXPECT_EQ(w->menRp()->menuAction()->isVisible(), c.menuShown) << c.privs;
        EXPECT_EQ(w->action(u8("menRsub(0)"))->isVisible(), !c.menuShown) << c.privs;
        if (!c.items.isEmpty()) {
            EXPECT_EQ(w->action(u8("menRsub(1)"))->data().toString().left(14), u8("KV1_REPORT_160"));
        }
        closeWindow();
    }
}

TEST_F(WindowTest, SplitterKeepsItsMargins) {
    frm医保帐户* w = open();
    w->resize(800, 500);
    w->ResizeLayout(w->cbr()->height() * 15);
    const int width = w->centralWidget()->width() * 15;
    const int left = w->splitterLeft();
    EXPECT_EQ(left, width - 3000);
    // Right: more than 1000 twips must stay for the pane (splitter 45 wide).
    const int maxRight = width - 1000 - 45 - left;
    EXPECT_FALSE(w->dragSplitter(maxRight));
    EXPECT_TRUE(w->dragSplitter(maxRight - 15));
    // Left: the splitter must stay more than 2000 twips from the grid's left.
    EXPECT_FALSE(w->dragSplitter(2000 - w->splitterLeft()));
    EXPECT_TRUE(w->dragSplitter(2001 - w->splitterLeft()));
    EXPECT_EQ(w->splitterLeft(), 2001);
}

TEST_F(WindowTest, CoolBarTextLabelsAndStatusBarSwitches) {
    frm医保帐户* w = open();
    QAction* button = w->action(u8("mnuViewToolButton"));
    QAction* text = w->action(u8("mnuViewToolText"));
    QAction* status = w->action(u8("mnuViewStatus"));
    EXPECT_TRUE(button->isChecked() && text->isChecked() && status->isChecked());
    const int topWithBar = w->msh帐户_S()->y();
    EXPECT_GT(topWithBar, 0);

    button->trigger();
    EXPECT_TRUE(w->cbr()->isHidden());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_EQ(w->msh帐户_S()->y(), 0);
    button->trigger();
    EXPECT_FALSE(w->cbr()->isHidden());
    EXPECT_TRUE(text->isEnabled());

    text->trigger();
    EXPECT_EQ(w->action(u8("Custom"))->text(), QString());
    text->trigger();
    EXPECT_EQ(w->action(u8("Custom"))->text(), u8("Custom"));  // the tag comes back
    EXPECT_EQ(w->action(u8("Find"))->text(), u8("查找"));

    // A right click on the toolbar pops the toolbar submenu.
    emit w->tbrThis()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(w->mnuViewTool()->isVisible());
    w->mnuViewTool()->hide();

    // The grid takes the status bar's room at once, and gives it back.
    const int gridHeight = w->msh帐户_S()->height();
    const int barHeight = w->stbThis()->height();
    ASSERT_GT(barHeight, 0);
    status->trigger();
    EXPECT_TRUE(w->stbThis()->isHidden());
    EXPECT_EQ(w->msh帐户_S()->height(), gridHeight + barHeight);
    status->trigger();
    EXPECT_FALSE(w->stbThis()->isHidden());
    // Shown again the bar takes its own height (one pixel more once laid out
    // for the count's glyphs), and the grid the rest.
    EXPECT_EQ(w->msh帐户_S()->height() + w->stbThis()->height(), gridHeight + barHeight);
}

// 文本标签 off and on again shows every caption whole at once: the band is
// refitted to the toolbar before the window is laid out.
TEST_F(WindowTest, TextLabelsBackOnShowWholeCaptionsAtOnce) {
    frm医保帐户* w = open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QAction* text = w->action(u8("mnuViewToolText"));
    expectToolTextBackWhole(w->tbrThis(), w->cbr(), [text] { text->trigger(); });
    saveScreenshot(w, QStringLiteral("frm医保帐户_text_labels"));
}

TEST_F(WindowTest, FailingLoadIsShownAndLogged) {
    exec("DROP TABLE kvtools.kvrptputs");
    frm医保帐户* w = open();
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_FALSE(w->loaded());
    const QString log = businessLog();
    EXPECT_TRUE(log.startsWith(u8("保险帐户Load错误 ：\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(u8("\r\nselect t.编号,t.名称\r\nfrom kvtools.kvreports t,kvtools.kvrptputs z")));
    EXPECT_TRUE(log.contains(ui->shown()[0].message.prompt));
}

TEST_F(WindowTest, FailingFirstActivationIsRetriedByTheNext) {
    exec("ALTER TABLE 保险人群 RENAME TO 保险人群_x");
    frm医保帐户* w = open();
    ASSERT_EQ(ui->shown().size(), 1u) << ui->prompts().join(u8("|")).toStdString();
    EXPECT_TRUE(accounts::WindowState().mblnFirst);
    EXPECT_TRUE(businessLog().startsWith(u8("保险帐户激活错误：\r\n")));
    EXPECT_TRUE(businessLog().contains(u8("From 保险帐户 A,病人信息 P,保险病种 D,保险人群 E")));

    exec("ALTER TABLE 保险人群_x RENAME TO 保险人群");
    ui->clear();
    w->Form_Activate();
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_FALSE(accounts::WindowState().mblnFirst);
    EXPECT_EQ(w->statusText(), u8("当前共有2个医保帐户"));
}

TEST_F(WindowTest, StateSurvivesClosingAndAnOpenWindowKeepsItsCombo) {
    frm医保帐户* w = open();
    w->Txt_查住院号()->setText(u8("20260004"));
    w->quickSearch();
    EXPECT_EQ(accounts::WindowState().mstrFilter, u8(" and p.住院号=20260004"));
    // ShowForm on the open window with another class: later reloads use it.
    frm医保帐户::ShowForm(nullptr, 901);
    EXPECT_EQ(w->cmb险类()->currentText(), u8("城镇职工医保"));
    w->refresh();
    EXPECT_TRUE(listedPatients(w) == QStringList{QString()});  // no 901 account
    closeWindow();
    EXPECT_EQ(accounts::WindowState().mstrFilter, u8(" and p.住院号=20260004"));
    EXPECT_TRUE(accounts::WindowState().mrs帐户);
}

// An error raised in a handler of the account window or of its admission
// dialog (a table its statement reads is missing) is shown, and the window
// stays, takes the next input and works again once the table is back.
TEST_F(WindowTest, HandlerErrorsAreShownAndTheWindowStays) {
    struct Family {
        const char* name;
        const char* table;                              // made missing while the handler runs
        bool centre;                                    // shown through the error centre, else in a box of its own
        std::function<QWidget*()> open;                 // the window, shown
        std::function<void(QWidget*)> reach;            // the operator's input that runs the handler
        std::function<bool(QWidget*)> worked;           // the handler's work, once the table is back
    };
    std::unique_ptr<accounts::frm医保帐户补入院> admission;
    const Family families[] = {
        {"account window, F5", "保险帐户", false,
         [this]() -> QWidget* {
             auto* w = open();
             accounts::WindowState().mstrFilter = QString();
             return w;
         },
         [](QWidget* w) {
             w->activateWindow();
             QTest::keyClick(w, Qt::Key_F5);
         },
         [](QWidget* w) {
             return static_cast<accounts::frm医保帐户*>(w)->msh帐户_S()->TextMatrix(1, 3) == u8("1001");
         }},
        {"admission dialog, the patient box's Enter", "病人信息", true,
         [&]() -> QWidget* {
             admission = std::make_unique<accounts::frm医保帐户补入院>(false);
             admission->mint险类 = 697;
             admission->show();
             QApplication::processEvents();
             return admission.get();
         },
         [](QWidget* w) {
             QLineEdit* box = static_cast<accounts::frm医保帐户补入院*>(w)->box(u8("txt病人ID"));
             box->setFocus();
             box->selectAll();
             QTest::keyClicks(box, QStringLiteral("A1001"));
             QTest::keyClick(box, Qt::Key_Return);
         },
         [](QWidget* w) { return static_cast<accounts::frm医保帐户补入院*>(w)->patientId() == 1001; }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        SetUp();
        QWidget* w = f.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        db->execScript(u8("ALTER TABLE %1 RENAME TO 缺表;").arg(u8(f.table)));
        QStringList centred;  // what reached the error centre (the operator gives up at once)
        comlib::setErrPolicy([&centred](const kv::Error& e) {
            centred << e.description();
            return 0;
        });
        ui->clear();
        f.reach(w);
        if (f.centre) {
            ASSERT_EQ(centred.size(), 1) << centred.join(u'\n').toStdString();
            EXPECT_TRUE(centred[0].contains(u8(f.table))) << centred[0].toStdString();
        } else {
            EXPECT_TRUE(centred.isEmpty()) << centred.join(u'\n').toStdString();
            ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
            EXPECT_TRUE(ui->prompts()[0].contains(u8(f.table))) << ui->prompts()[0].toStdString();
            EXPECT_FALSE(ui->shown()[0].message.isQuestion());
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(db->transactionLevel(), 0);
        // The table back, the same input does the handler's work.
        db->execScript(u8("ALTER TABLE 缺表 RENAME TO %1;").arg(u8(f.table)));
        ui->clear();
        centred.clear();
        f.reach(w);
        EXPECT_TRUE(centred.isEmpty()) << centred.join(u'\n').toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_TRUE(f.worked(w));
        EXPECT_TRUE(w->isVisible());
        admission.reset();
        TearDown();
    }
}
