// Input given while an account action writes: the statement blocks the
// thread, so the window system queues what the operator clicks and types
// meanwhile and delivers it after the action.  None of it acts then (no
// other account chosen, no second action, no list loaded); what the
// operator gives after the action does.
#include <QHeaderView>

#include "accounts/accountstate.h"
#include "platform/comlib/comlib.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

namespace {

class AccountWorkInput : public WindowTest {
protected:
    // Patient 1001's stay 1 registered at the centre and marked insured.
    void admitZhang() {
        std::int32_t patient = 1001, page = 1;
        QString no, adv;
        gint就诊类型 = 4;
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
        db->executeProcedure(u8("kv_病案主页_补办医保入院(1001,1,697,'急性阑尾炎')"));
    }
    // The window listing every account, shown and active, with 张三 (1001)
    // current; its statements run on the slow connection from now on.
    frm医保帐户* openOnZhang() {
        frm医保帐户* w = open();
        accounts::WindowState().mstrFilter = QString();
        w->refresh();
        w->msh帐户_S()->setRow(1);
        EXPECT_EQ(w->msh帐户_S()->TextMatrix(1, 3), u8("1001"));
        QApplication::setActiveWindow(w);
        slow = std::make_shared<SlowConnection>(gcnOracle);
        gcnOracle = slow;
        QueuedInput::settle(w);
        return w;
    }
    // How often the window read its list since the trace was cleared.
    static int listStatements() {
        int n = 0;
        for (const comlib::TraceEntry& e : comlib::traceSink().statements())
            if (e.statement.contains(u8("From 保险帐户 A,病人信息 P,保险病种 D"))) ++n;
        return n;
    }
    static QPoint rowCentre(frm医保帐户* w, int row) { return cellCentre(w->msh帐户_S(), row, 4); }

    std::shared_ptr<SlowConnection> slow;
};

}  // namespace

// 撤为普通病人 of 张三 while the operator clicks another account, presses
// Down, or clicks a heading (which would sort the list): one revert, row 1
// still current, the list neither read again nor sorted; a click after it
// acts.
TEST_F(AccountWorkInput, NothingGivenDuringARevertActsAfterItAndTheNextClickDoes) {
    struct Input {
        const char* name;
        std::function<void(frm医保帐户*)> give;
    };
    const Input inputs[] = {
        {"a click on another account",
         [](frm医保帐户* w) { QueuedInput::click(w->msh帐户_S()->viewport(), rowCentre(w, 3)); }},
        {"Down", [](frm医保帐户* w) { QueuedInput::key(w->msh帐户_S(), Qt::Key_Down); }},
        {"a click on a heading",
         [](frm医保帐户* w) {
             QHeaderView* h = w->msh帐户_S()->horizontalHeader();
             QueuedInput::click(h->viewport(), QPoint(h->sectionViewportPosition(4) + h->sectionSize(4) / 2,
                                                      h->height() / 2));
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        admitZhang();
        frm医保帐户* w = openOnZhang();
        w->msh帐户_S()->setFocus();
        comlib::traceSink().clear();
        ui->clear();
        ui->answer(ui::vbYes, u8("从医保病人转为普通病人"));
        const QString heading = w->msh帐户_S()->TextMatrix(0, 4);
        slow->onceInWrite(u8("KV_病案主页_撤消医保入院"), [&] { input.give(w); });
        w->action(u8("mnuEditRoll"))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(ui->prompts(), (QStringList{u8("你是否要将病人“张三”从医保病人转为普通病人？"),
                                              u8("撤消成功，该病人已经由医保病人转为普通病人。")}));
        EXPECT_EQ(w->msh帐户_S()->Row(), 1);
        EXPECT_EQ(listStatements(), 0);
        EXPECT_EQ(w->msh帐户_S()->TextMatrix(0, 4), heading);  // not sorted by it
        EXPECT_EQ(scalar(u8("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1")), Variant::null());
        closeWindow();
        gcnOracle = cn;
    }
    // Given after the revert, the click chooses its account.
    frm医保帐户* w = openOnZhang();
    QueuedInput::click(w->msh帐户_S()->viewport(), rowCentre(w, 3));
    QApplication::processEvents();
    EXPECT_EQ(w->msh帐户_S()->Row(), 3);
}
