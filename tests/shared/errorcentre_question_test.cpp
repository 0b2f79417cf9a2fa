// The error centre's question as the operator reads it in the real box,
// answered by a key: a lock another program holds leads with words a
// cashier reads, then the engine's own text; any other error is told as the
// error centre tells it.  重试 (Enter on the focused button) runs the step
// again, Esc gives up.
#include <QApplication>

#include "platform/comlib/comlib.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

using namespace kv;
using kv::test::u8;

namespace {

// What a desk's write raises while `holder` holds the write lock, or, with
// no holder, a unique key broken: the errors as the engine gives them.
kv::Error raisedByTheEngine(const std::shared_ptr<SqliteConnection>& desk, bool locked) {
    try {
        if (locked)
            desk->execute(u8("update 病人信息 set 姓名=姓名 where 病人ID=1001"));
        else
            desk->execute(u8("insert into 病人信息 (病人ID,姓名) values (1001,'重复')"));
    } catch (const kv::Error& e) {
        return e;
    }
    ADD_FAILURE() << "the statement did not fail";
    return kv::Error(QString());
}

TEST(ErrorCentreQuestion, SaysWhatTheOperatorReadsInTheRealBox) {
    test::TempSettings settings;
    test::SharedHostFile host;
    const std::shared_ptr<SqliteConnection> holder = host.openDesk();
    // A desk whose statements wait 100 ms for another's lock.
    gcnOracle = host.openDesk(100);
    CreateServiceComponents();
    comlib::setErrPolicy({});
    ui::ServiceGuard realBoxes(nullptr);

    holder->beginTrans();
    holder->execute(u8("update 病人信息 set 姓名=姓名 where 病人ID=1001"));
    const kv::Error locked = raisedByTheEngine(std::static_pointer_cast<SqliteConnection>(gcnOracle), true);
    holder->rollbackTrans();
    const kv::Error duplicate = raisedByTheEngine(std::static_pointer_cast<SqliteConnection>(gcnOracle), false);
    ASSERT_TRUE(locked.description().startsWith(u8("ORA-00054"))) << locked.description().toStdString();
    ASSERT_TRUE(duplicate.description().startsWith(u8("ORA-00001"))) << duplicate.description().toStdString();

    const struct Row {
        const char* name;
        const kv::Error& error;
        int key;
        QString text;
        bool retry;
    } rows[] = {
        {"a lock, 重试", locked, Qt::Key_Return,
         u8("数据库正被其他程序占用，请稍后重试。\n\n") + locked.description() + u8("\n\n是否重试？"), true},
        {"a lock, 取消", locked, Qt::Key_Escape,
         u8("数据库正被其他程序占用，请稍后重试。\n\n") + locked.description() + u8("\n\n是否重试？"), false},
        {"another error, 重试", duplicate, Qt::Key_Return,
         u8("操作过程中发生错误：\n\n") + duplicate.description() + u8("\n\n错误号：") +
             QString::number(duplicate.number()) + u8("\n\n是否重试？"),
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto seen = test::pressOnNextModal(r.key);
        const int answer = AskErrCenter(r.error);
        EXPECT_TRUE(seen->answered);
        EXPECT_EQ(seen->text, r.text);
        EXPECT_EQ(answer == 1, r.retry);
    }
    gcnOracle.reset();
}

}  // namespace
