// Input given while a node's items load: the statement blocks the thread, so
// the window system queues what the operator clicks and types meanwhile and
// delivers it once the load is done, when the grid holds the new node's
// items.  None of it acts then; what the operator gives after the load does.
#include <QTest>
#include <QTreeWidget>

#include "items_fixture.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

using namespace kv;
using kv::test::QueuedInput;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class NodeLoadInput : public kv::test::ItemsTest {
public:
    void SetUp() override {
        ItemsTest::SetUp();
        // Every drug has a stored match that a stray Delete would remove.
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (201, 697, 1, 'XY0001', '阿莫西林', 'n', 1, 0), (202, 697, 1, 'XY0002', '硝苯地平', 'n', 1, 0), "
                "(203, 697, 2, 'ZCY001', '板蓝根颗粒', 'n', 1, 0)"));
        slow = std::make_shared<kv::test::SlowConnection>(db);
        gcnOracle = slow;
        open();
        w->show();
        QApplication::setActiveWindow(w);
        click("E6");
        ui->dialog(QStringLiteral("frm保险项目查找"), [this](QDialog&) {
            ++finderOpened;
            return 0;
        });
        slow->marker = u8("A,保险支付项目 B");  // every node's item query but the unmatched list's
        slow->slowRuns = 0;
    }

    QTreeWidget* tree() { return w->tvwMain_S(); }
    QPoint nodeCentre(const QString& key) { return tree()->visualItemRect(node(key)).center(); }
    QStringList marks() {
        QStringList out;
        for (int r = 1; r < grid().Rows(); ++r) out << cell(r, col::是否修改);
        return out;
    }
    QStringList stored() {
        QStringList out;
        RecordsetPtr rs = db->queryNative(u8("Select 收费细目ID, 项目编码 From 保险支付项目 Order By 收费细目ID"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText() + u':' + rs->value(1).toText();
        return out;
    }
    // The operator clicks `key` in the tree (the load it starts runs `during`
    // inside its statement) and lets the queued input be delivered after it.
    void loadGiving(const QString& key, const std::function<void()>& during) {
        QueuedInput::settle(w);
        slow->during = [&] {
            slow->during = nullptr;  // only the first load is slow
            during();
            QTest::qSleep(30);  // the statement takes its time
        };
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, nodeCentre(key));
        QApplication::processEvents();
    }

    std::shared_ptr<kv::test::SlowConnection> slow;
    int finderOpened = 0;
};

TEST_F(NodeLoadInput, NothingGivenDuringTheLoadActsAfterItAndTheNextClickDoes) {
    ASSERT_GT(rowOf(203), 0);
    ASSERT_NE(node("F7"), nullptr);
    ui::FlexGrid* cells = grid().MsfObj();
    const QStringList before = stored();
    struct Input {
        const char* name;
        std::function<void(NodeLoadInput&)> give;
    };
    const Input inputs[] = {
        {"a click on another node",
         [](NodeLoadInput& t) { QueuedInput::click(t.tree()->viewport(), t.nodeCentre(QStringLiteral("F7"))); }},
        {"a click on a code cell and Delete",
         [cells](NodeLoadInput& t) {
             QueuedInput::click(cells->viewport(), kv::test::cellCentre(cells, t.rowOf(203), col::医保项目编码));
             QueuedInput::key(cells, Qt::Key_Delete);
         }},
        {"a code typed into a code cell",
         [cells](NodeLoadInput& t) {
             QueuedInput::click(cells->viewport(), kv::test::cellCentre(cells, 1, col::医保项目编码));
             for (const QChar c : QStringLiteral("XY0001"))
                 QueuedInput::key(cells, c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key(c.unicode()),
                                  Qt::NoModifier, QString(c));
             QueuedInput::key(cells, Qt::Key_Return);
         }},
        {"Down in the tree",
         [](NodeLoadInput& t) {
             QueuedInput::click(t.tree()->viewport(), t.nodeCentre(QStringLiteral("F7")));
             QueuedInput::key(t.tree(), Qt::Key_Up);
         }},
        {"F5 and Ctrl+F",
         [](NodeLoadInput& t) {
             QueuedInput::key(t.w, Qt::Key_F5);
             QueuedInput::key(t.w, Qt::Key_F5);
             QueuedInput::key(t.w, Qt::Key_F, Qt::ControlModifier);
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        click("E6");
        slow->slowRuns = 0;
        finderOpened = 0;
        loadGiving(QStringLiteral("D5"), [&] { input.give(*this); });
        EXPECT_EQ(tree()->currentItem(), node("D5"));
        EXPECT_EQ(slow->slowRuns, 1);  // the click's load only
        EXPECT_EQ(marks(), QStringList(grid().Rows() - 1, QString()));
        EXPECT_FALSE(grid().EditVisible());
        EXPECT_FALSE(w->cmdSave()->isEnabled());
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(finderOpened, 0);
    }
    // The operator's next click, given after the load, loads its node.
    QueuedInput::click(tree()->viewport(), nodeCentre(QStringLiteral("F7")));
    QApplication::processEvents();
    EXPECT_EQ(tree()->currentItem(), node("F7"));
    EXPECT_EQ(slow->slowRuns, 2);
}

}  // namespace
