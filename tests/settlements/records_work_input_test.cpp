// Input given while the records window corrects a settlement or prints its
// list: the write or the statement blocks the thread, so the window system
// queues what the operator clicks and types meanwhile and delivers it after
// the work.  None of it acts then (the list stays on the corrected or
// printed record); what the operator gives after the work does.
#include "records_fixture.h"

#include <QPushButton>
#include <QTest>

#include "platform/print/print_ask.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

class RecordsWorkInput : public RecordsTest {
public:
    void SetUp() override {
        RecordsTest::SetUp();
        exec(QString::fromUtf8(kFourOutpatientRecords));
        exec(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
        slow = std::make_shared<SlowConnection>(db);
        gcnOracle = slow;
        w = open();
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(w);
        ASSERT_EQ(w->msh记录_S()->Rows(), 5);
    }
    int rowOf(long id) {
        for (int r = 1; r < w->msh记录_S()->Rows(); ++r)
            if (w->msh记录_S()->TextMatrix(r, 0) == QString::number(id)) return r;
        return 0;
    }
    QPoint rowCentre(int row) { return cellCentre(w->msh记录_S(), row, 1); }
    // The inputs of the tables: a click on another record and Down.
    struct Input {
        const char* name;
        std::function<void(RecordsWorkInput&, int other)> give;
    };
    static std::vector<Input> inputs() {
        return {{"a click on another record",
                 [](RecordsWorkInput& t, int other) {
                     QueuedInput::click(t.w->msh记录_S()->viewport(), t.rowCentre(other));
                 }},
                {"Down", [](RecordsWorkInput& t, int) { QueuedInput::key(t.w->msh记录_S(), Qt::Key_Down); }}};
    }

    frm医保结算* w = nullptr;
    std::shared_ptr<SlowConnection> slow;
};

// 校正结算结果 of 5001, confirmed, while the operator clicks another record:
// the write-back is the work, and the list stays on 5001.
TEST_F(RecordsWorkInput, NothingGivenDuringACorrectionActsAfterIt) {
    {
        const Input input = inputs().front();
        exec(QStringLiteral("DELETE FROM 医保核对表 WHERE 结帐ID=5001"));
        exec(QStringLiteral("INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (5001, '统筹金额', 58)"));
        exec(QStringLiteral("UPDATE 保险结算记录 SET 校正=1 WHERE 记录ID=5001"));
        selectId(w->msh记录_S(), 5001);
        const int row = rowOf(5001);
        const int other = row == 1 ? 2 : 1;
        w->msh记录_S()->setFocus();
        QueuedInput::settle(w);
        ui->clear();
        ui->dialog(QStringLiteral("frmMedicareBalance"), [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            slow->onceInWrite(QStringLiteral("kv_门诊收费结算_Update"), [&] { input.give(*this, other); });
            d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            return d.result();
        });
        w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(ui->prompts(), QStringList{u8("结算结果校正成功！")});
        EXPECT_EQ(w->msh记录_S()->Row(), row);
    }
}

// 输出到Excel of the list: reading the server's date for the page is the
// statement that blocks.
TEST_F(RecordsWorkInput, NothingGivenDuringAnOutputActsAfterItAndTheNextClickDoes) {
    for (const Input& input : inputs()) {
        SCOPED_TRACE(input.name);
        selectId(w->msh记录_S(), 5091);
        const int row = rowOf(5091);
        w->msh记录_S()->setFocus();
        QueuedInput::settle(w);
        slow->onceInQuery(QStringLiteral("Sysdate"), [&] { input.give(*this, row == 1 ? 2 : 1); });
        w->PrintList(3);
        QApplication::processEvents();
        EXPECT_EQ(slow->slowRuns, 1);
        EXPECT_EQ(w->msh记录_S()->Row(), row);
    }
    // Given after the output, the click moves to its record.
    const int row = w->msh记录_S()->Row() == 1 ? 2 : 1;
    QueuedInput::click(w->msh记录_S()->viewport(), rowCentre(row));
    QApplication::processEvents();
    EXPECT_EQ(w->msh记录_S()->Row(), row);
}

}  // namespace
}  // namespace kv::test
