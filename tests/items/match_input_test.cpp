// Input given while a typed code is looked up and matched: the look-up
// blocks the thread, so the window system queues what the operator clicks
// and types meanwhile and delivers it once the match is made.  None of it
// acts then (no other row marked or edited); the selector the look-up offers
// answers as always, and what is given after the match acts.
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "items_fixture.h"
#include "shared/dialogs/dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::test::QueuedInput;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class MatchInput : public kv::test::ItemsTest {
public:
    void SetUp() override {
        ItemsTest::SetUp();
        // 202 has a stored match that a stray Delete would remove.
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (202, 697, 1, 'XY0002', '硝苯地平', 'n', 1, 0)"));
        slow = std::make_shared<kv::test::SlowConnection>(db);
        gcnOracle = slow;
        open();
        w->show();
        QApplication::setActiveWindow(w);
        click("D5");
    }
    QStringList marks() {
        QStringList out;
        for (int r = 1; r < grid().Rows(); ++r) out << cell(r, col::是否修改);
        return out;
    }
    // The selector takes its first row, as the operator does with Enter.
    void chooseFirst() {
        ui->dialog("frmListSel", [](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            dlg.mshSelect()->setCurrentCell(0, 1);
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            return dlg.result();
        });
    }
    QPoint codeCell(int row) { return kv::test::cellCentre(grid().MsfObj(), row, col::医保项目编码); }

    std::shared_ptr<kv::test::SlowConnection> slow;
};

TEST_F(MatchInput, NothingGivenDuringTheLookUpActsAfterItAndTheNextClickDoes) {
    ui::FlexGrid* cells = grid().MsfObj();
    struct Input {
        const char* name;
        std::function<void(MatchInput&)> give;
    };
    const Input inputs[] = {
        {"a click on another row's code and Delete",
         [cells](MatchInput& t) {
             QueuedInput::click(cells->viewport(), t.codeCell(t.rowOf(202)));
             QueuedInput::key(cells, Qt::Key_Delete);
         }},
        {"a click on another row's code and a code typed",
         [cells](MatchInput& t) {
             QueuedInput::click(cells->viewport(), t.codeCell(t.rowOf(202)));
             for (const QChar c : QStringLiteral("XY"))
                 QueuedInput::key(cells, Qt::Key(c.unicode()), Qt::NoModifier, QString(c));
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        click("D5");
        const int row = rowOf(201);
        ASSERT_GT(row, 0);
        ASSERT_GT(rowOf(202), 0);
        QueuedInput::settle(w);
        chooseFirst();
        slow->onceInQuery(u8("FROM 保险项目 WHERE 险类=697 and (编码 like"), [&] { input.give(*this); });
        enterCode(row, QStringLiteral("XY0001"));
        QApplication::processEvents();
        EXPECT_EQ(slow->slowRuns, 1);  // the look-up once
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_FALSE(grid().EditVisible());
        EXPECT_EQ(cell(row, col::医保项目编码), QStringLiteral("XY0001"));
        QStringList expected(grid().Rows() - 1, QString());
        expected[row - 1] = u8("新增");
        EXPECT_EQ(marks(), expected);
        EXPECT_EQ(scalar(u8("SELECT 项目编码 FROM 保险支付项目 WHERE 收费细目ID=202")).toText(), u8("XY0002"));
    }
    // Given after the match, the click and Delete remove 202's match.
    const int other = rowOf(202);
    ASSERT_GT(other, 0);
    QueuedInput::click(cells->viewport(), codeCell(other));
    QueuedInput::key(cells, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(cell(other, col::是否修改), u8("删除"));
}

}  // namespace
