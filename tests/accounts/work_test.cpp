// The account list's load holds its window: a few thousand accounts are
// painted row by row, and every attempt to close the window or to act
// while they are is refused or dropped.
#include <QMenu>
#include <QHeaderView>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "accounts/accountstate.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/workinprogress.h"
#include "support/work_attempts.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

namespace {

constexpr int kAccounts = 2000;

class LoadWork : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Accounts whose card numbers sort after the demo's, so that the
        // demo patient 张三 (1001) stays first.
        exec(QStringLiteral("INSERT INTO 病人信息 (病人ID, 姓名, 性别, 出生日期) "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                            "SELECT 50000+i, '测试' || i, '男', '1970-01-01' FROM n")
                 .arg(kAccounts));
        exec(QStringLiteral("INSERT INTO 保险帐户 (病人ID, 险类, 中心, 卡号, 医保号, 在职, 当前状态, 帐户余额, 就诊时间) "
                            "SELECT 病人ID, 697, (SELECT 中心 FROM 保险帐户 WHERE 病人ID=1001), 'K9' || 病人ID, "
                            "'YB' || 病人ID, (SELECT 在职 FROM 保险帐户 WHERE 病人ID=1001), 0, 0, '2026-01-05' "
                            "FROM 病人信息 WHERE 病人ID>50000"));
    }
    // The window open, its list loaded again with every account.
    frm医保帐户* openAll() {
        frm医保帐户* w = open();
        accounts::WindowState().mstrFilter = QString();
        return w;
    }
    // Alt+E, R as the operator types them: the 编辑 menu, then its item.
    static void altER(frm医保帐户* w) {
        QTest::keyClick(w, Qt::Key_E, Qt::AltModifier);
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QTest::keyClick(menu, Qt::Key_R);
            menu->close();
        }
    }
};

class LoadAttempts : public LoadWork, public ::testing::WithParamInterface<AttemptRow> {};

TEST_P(LoadAttempts, TheWindowStaysAndTheLoadEndsOnRowOne) {
    frm医保帐户* w = openAll();
    QPointer<frm医保帐户> alive(w);
    Bystander bystander;
    WorkSubject subject;
    subject.window = [w] { return static_cast<QWidget*>(w); };
    subject.keyInGrid = [w] {
        ui::FlexGrid* g = w->msh帐户_S();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre(g, 3, 4));
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    };
    const auto seen = armAttempt(GetParam().attempt, subject, bystander);
    w->refresh();
    ASSERT_NO_FATAL_FAILURE(kv::test::expectHeldThroughWork(seen));
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->msh帐户_S()->Rows(), kAccounts + 5);  // heading, the demo's four and ours
    EXPECT_EQ(w->msh帐户_S()->Row(), 1);
    EXPECT_EQ(w->msh帐户_S()->TextMatrix(1, 3), u8("1001"));
    EXPECT_EQ(bystander.clicks, 0);
    EXPECT_FALSE(ui::WorkInProgress::running());
}

INSTANTIATE_TEST_SUITE_P(Load, LoadAttempts, ::testing::ValuesIn(workAttempts(false)),
                         [](const ::testing::TestParamInfo<AttemptRow>& i) { return attemptName(i.param); });

// Alt+E, R (撤为普通病人) typed while the list paints does nothing, and the
// grid is not drawn meanwhile; once the list stands the same keys ask about
// the patient of row 1.
TEST_F(LoadWork, RevertDuringTheLoadDoesNothingAndAfterItActsOnRowOne) {
    frm医保帐户* w = openAll();
    bool pumped = false, drawing = true;
    QTimer::singleShot(0, w, [&] {
        pumped = ui::WorkInProgress::running();
        drawing = w->msh帐户_S()->Redraw() || w->msh帐户_S()->updatesEnabled();
        altER(w);
        QTest::keyClick(w->msh帐户_S(), Qt::Key_Down);
    });
    w->refresh();
    QApplication::processEvents();
    EXPECT_TRUE(pumped);
    EXPECT_FALSE(drawing);
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(w->msh帐户_S()->Row(), 1);
    EXPECT_TRUE(w->msh帐户_S()->Redraw());

    ui->answer(ui::vbNo);
    w->activateWindow();
    altER(w);
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(ui->prompts().first(), u8("你是否要将病人“张三”从医保病人转为普通病人？"));
}

// What the list looked like while an activation was delivered inside its
// load, and how often the list statement ran.
struct InsideLoad {
    bool delivered = false;
    bool drawingAfter = true;  // drawing was on right after the activation
    bool drawingAtEnd = false;
};

// The window's list statement as traced, counted from now on.
int listStatements() {
    int n = 0;
    for (const comlib::TraceEntry& e : comlib::traceSink().statements())
        if (e.statement.contains(u8("From 保险帐户 A,病人信息 P,保险病种 D"))) ++n;
    return n;
}

// At the load's first pump the window system delivers the window's
// activation (a pump before the load, opening the window, passes it on).
void armActivation(const std::shared_ptr<InsideLoad>& seen, int pumpsLeft) {
    QTimer::singleShot(0, qApp, [seen, pumpsLeft] {
        frm医保帐户* w = frm医保帐户::instance();
        if (!w || !ui::WorkInProgress::running()) {
            if (pumpsLeft > 0) armActivation(seen, pumpsLeft - 1);
            return;
        }
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        seen->delivered = true;
        seen->drawingAfter = w->msh帐户_S()->Redraw();
    });
}

std::shared_ptr<InsideLoad> activateInsideTheLoad() {
    auto seen = std::make_shared<InsideLoad>();
    armActivation(seen, 20);
    return seen;
}

// Opening: ShowForm loads the list once; the activation that arrives inside
// the colour walk starts no second load, drawing stays off until the walk
// ends, and row 1 is current afterwards.
TEST_F(LoadWork, AnActivationInsideTheFirstLoadStartsNoSecondLoad) {
    comlib::traceSink().clear();
    const auto seen = activateInsideTheLoad();
    frm医保帐户* w = open();
    QApplication::processEvents();  // the window system's own activation
    ASSERT_TRUE(seen->delivered);
    EXPECT_FALSE(seen->drawingAfter);
    EXPECT_EQ(listStatements(), 1);
    EXPECT_FALSE(accounts::WindowState().mblnFirst);
    ui::FlexGrid* g = w->msh帐户_S();
    EXPECT_TRUE(g->Redraw());
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->RowSel(), 1);
    EXPECT_EQ(g->TextMatrix(1, 3), u8("1002"));
    // The stripes as the walk leaves them: odd rows white, even rows the
    // grid colour.
    EXPECT_EQ(g->Rows(), 3);
    g->setRow(1);
    EXPECT_EQ(g->CellBackColor(), 0xFFFFFF);
    g->setRow(2);
    EXPECT_NE(g->CellBackColor(), 0xFFFFFF);
    EXPECT_NE(g->CellBackColor(), 0);
}

// A first load that failed leaves mblnFirst set: F5 and a click on a
// heading list the accounts, an activation inside them starts nothing, and
// the next activation after them loads the list again, once.
TEST_F(LoadWork, AfterAFailedFirstLoadTheNextActivationAloneLoadsAgain) {
    exec("ALTER TABLE 保险人群 RENAME TO 保险人群_x");
    frm医保帐户* w = openAll();
    w->activateWindow();
    QApplication::processEvents();  // the activation tries the first load again: it fails again
    ASSERT_FALSE(ui->shown().empty());
    ASSERT_TRUE(w->isActiveWindow());
    ASSERT_TRUE(accounts::WindowState().mblnFirst);
    exec("ALTER TABLE 保险人群_x RENAME TO 保险人群");
    ui->clear();
    accounts::WindowState().mstrFilter = QString();  // every account
    ui::FlexGrid* g = w->msh帐户_S();

    const struct {
        const char* name;
        std::function<void()> act;
        int statements;  // list statements the command runs itself
    } commands[] = {
        {"F5", [&] { QTest::keyClick(g, Qt::Key_F5); }, 1},
        {"heading", [&] {
             QHeaderView* h = g->horizontalHeader();
             const int x = h->sectionViewportPosition(4) + h->sectionSize(4) / 2;
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
         }, 0},
    };
    for (const auto& c : commands) {
        comlib::traceSink().clear();
        const auto seen = activateInsideTheLoad();
        c.act();
        QApplication::processEvents();
        ASSERT_TRUE(seen->delivered) << c.name;
        EXPECT_FALSE(seen->drawingAfter) << c.name;
        EXPECT_EQ(listStatements(), c.statements) << c.name;
        EXPECT_TRUE(accounts::WindowState().mblnFirst) << c.name;
        EXPECT_TRUE(g->Redraw()) << c.name;
        EXPECT_EQ(g->Row(), 1) << c.name;
        EXPECT_EQ(g->Rows(), kAccounts + 5) << c.name;
        EXPECT_TRUE(ui->shown().empty()) << c.name;
    }
    EXPECT_TRUE(g->TextMatrix(0, 4).endsWith(u8("↑")));

    // The window loses its activation and gets it back: the first load runs
    // now, once.
    comlib::traceSink().clear();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w, &activate);
    QApplication::processEvents();
    EXPECT_EQ(listStatements(), 1);
    EXPECT_FALSE(accounts::WindowState().mblnFirst);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_TRUE(g->Redraw());
}

}  // namespace
