// Input given while the clearing window resets the sent marks after the
// scheme deleted the details: the statement blocks the thread, so the window
// system queues what the operator clicks and types meanwhile and delivers it
// after the clearing.  None of it acts then (no second clearing, nothing
// typed); a click given after the clearing acts.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

namespace kv::test {
namespace {

using ruralscheme::frm清空明细;

class ClearingInput : public SimulatedRuralTest {
public:
    void SetUp() override {
        SimulatedRuralTest::SetUp();
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 10, '2026-02-01');\n"
                          "INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 病人ID, 主页ID, 是否上传) VALUES "
                          "(9101, 'T1', 1, 2, 1, 12, 10, 1);"));
        slow = std::make_shared<SlowConnection>(db);
        gcnOracle = slow;
    }
    static QPushButton* clearButton(frm清空明细& w) { return w.findChild<QPushButton*>(QStringLiteral("Command1")); }

    std::shared_ptr<SlowConnection> slow;
};

TEST_F(ClearingInput, NothingGivenDuringAClearingActsAfterItAndTheNextClickDoes) {
    frm清空明细 w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.Text1()->setText(u8("300012"));
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    ASSERT_EQ(w.Text2()->text(), u8("1210"));
    struct Input {
        const char* name;
        std::function<void()> give;
    };
    const Input inputs[] = {
        {"清空 again", [&] { QueuedInput::click(clearButton(w)); }},
        {"a digit typed into the 住院号",
         [&] {
             QueuedInput::click(w.Text1());
             QueuedInput::key(w.Text1(), Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
         }},
    };
    long cleared = 0;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        ScriptedUi asked;  // this case's operator
        QueuedInput::settle(&w);
        slow->onceInWrite(u8("update 住院费用记录 set 是否上传=null"), input.give);
        QTest::mouseClick(clearButton(w), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(asked->prompts(), QStringList{u8("明细删除成功，你可以重新上传了！")});
        EXPECT_EQ(calls(405), ++cleared);
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(w.Text1()->text(), u8("300012"));
    }
    // Given after the clearing, a click on 清空 clears again.
    ScriptedUi asked;
    QueuedInput::click(clearButton(w));
    QApplication::processEvents();
    EXPECT_EQ(calls(405), cleared + 1);
    EXPECT_EQ(asked->prompts(), QStringList{u8("明细删除成功，你可以重新上传了！")});
}

}  // namespace
}  // namespace kv::test
