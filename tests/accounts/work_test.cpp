// The account list's load holds its window: a few thousand accounts are
// painted row by row, and every attempt to close the window or to act
// while they are is refused or dropped.
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "accounts/accountstate.h"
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

}  // namespace
