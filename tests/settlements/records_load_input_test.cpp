// Input given while the record list loads: the statement blocks the thread,
// so the window system queues the operator's clicks and keys and delivers
// them once the list stands.  None of them acts then (no further load, no
// filter dialog, no other row or tab); what is given after the load does.
#include "records_fixture.h"

#include <QTabBar>
#include <QTest>

#include "support/queued_input.h"
#include "support/slow_connection.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

class RecordsLoadInput : public RecordsTest {
public:
    void SetUp() override {
        RecordsTest::SetUp();
        exec(QString::fromUtf8(kFourOutpatientRecords));
        slow = std::make_shared<SlowConnection>(db);
        gcnOracle = slow;
        w = open();
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(w);
        ASSERT_EQ(w->msh记录_S()->Rows(), 5);
        ui->dialog(QStringLiteral("frm医保结算查找"), [this](QDialog&) {
            ++filterOpened;
            return 0;
        });
        slow->marker = u8("Order by A.登记时间 Desc,A.NO Desc");  // the outpatient list
    }
    QPoint rowCentre(int row) { return cellCentre(w->msh记录_S(), row, 1); }

    frm医保结算* w = nullptr;
    std::shared_ptr<SlowConnection> slow;
    int filterOpened = 0;
};

TEST_F(RecordsLoadInput, NothingGivenDuringTheLoadActsAfterItAndTheNextClickDoes) {
    ui::FlexGrid* list = w->msh记录_S();
    struct Input {
        const char* name;
        std::function<void(RecordsLoadInput&)> give;
    };
    const Input inputs[] = {
        {"a click on another row", [](RecordsLoadInput& t) { QueuedInput::click(t.w->msh记录_S()->viewport(), t.rowCentre(3)); }},
        {"a click on another tab",
         [](RecordsLoadInput& t) { QueuedInput::click(t.w->tab性质(), t.w->tab性质()->tabRect(1).center()); }},
        {"F5 three times and Ctrl+F",
         [](RecordsLoadInput& t) {
             for (int i = 0; i < 3; ++i) QueuedInput::key(t.w, Qt::Key_F5);
             QueuedInput::key(t.w, Qt::Key_F, Qt::ControlModifier);
         }},
        {"Down in the list",
         [](RecordsLoadInput& t) {
             QueuedInput::click(t.w->msh记录_S()->viewport(), t.rowCentre(1));
             QueuedInput::key(t.w->msh记录_S(), Qt::Key_Down);
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        slow->slowRuns = 0;
        filterOpened = 0;
        QueuedInput::settle(w);
        slow->during = [&] {
            slow->during = nullptr;
            input.give(*this);
            QTest::qSleep(30);
        };
        QTest::keyClick(list, Qt::Key_F5);  // the operator's refresh
        QApplication::processEvents();
        EXPECT_EQ(slow->slowRuns, 1);
        EXPECT_EQ(filterOpened, 0);
        EXPECT_EQ(w->nature(), 1);
        EXPECT_EQ(list->Row(), 1);
        EXPECT_EQ(list->Rows(), 5);
    }
    // The operator's next click, given after the load, moves to its row and
    // shows that record's details.
    const QString third = list->TextMatrix(3, 0);
    comlib::traceSink().clear();
    QueuedInput::click(list->viewport(), rowCentre(3));
    QApplication::processEvents();
    EXPECT_EQ(list->Row(), 3);
    bool detailed = false;
    for (const QString& s : statements()) detailed = detailed || s.contains(third);
    EXPECT_TRUE(detailed);
}

}  // namespace
}  // namespace kv::test
