// Input given while a node's items load or while a header click sorts them:
// the work blocks the thread, so the window system queues what the operator
// clicks and types meanwhile and delivers it once the work is done, when the
// grid holds other rows.  None of it acts then; what the operator gives
// after the work does.
#include <QHeaderView>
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

// The grid's header as the operator clicks it: the centre of a column's
// section.
QPoint headerCentre(ui::FlexGrid* cells, int column) {
    QHeaderView* h = cells->horizontalHeader();
    return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
}

TEST_F(NodeLoadInput, NothingGivenDuringAHeaderSortActsAfterItAndTheNextClickDoes) {
    // A fresh window on a treatment class, sorted by code as every window starts.
    const auto fresh = [this] {
        closeWindow();
        open();
        w->show();
        QApplication::setActiveWindow(w);
        click("CA1");
    };
    fresh();
    ASSERT_GT(grid().Rows(), 3);
    // Every item has a stored match that a stray Delete would remove.
    for (int r = 1; r < grid().Rows(); ++r)
        if (grid().RowData(r) < 201 || grid().RowData(r) > 203)
            exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                    "Values (?, 697, 1, 'XY0002', '硝苯地平', 'n', 1, 0)"),
                 {Variant(std::int64_t(grid().RowData(r)))});
    fresh();
    const QStringList before = stored();
    const auto names = [this] {
        QStringList out;
        for (int r = 1; r < grid().Rows(); ++r) out << cell(r, col::收费细目);
        return out;
    };
    struct Input {
        const char* name;
        std::function<void(NodeLoadInput&)> give;
    };
    const Input inputs[] = {
        {"a click on a code cell and Delete",
         [](NodeLoadInput& t) {
             ui::FlexGrid* cells = t.grid().MsfObj();
             QueuedInput::click(cells->viewport(), kv::test::cellCentre(cells, 2, col::医保项目编码));
             QueuedInput::key(cells, Qt::Key_Delete);
         }},
        {"a code typed into a code cell",
         [](NodeLoadInput& t) {
             ui::FlexGrid* cells = t.grid().MsfObj();
             QueuedInput::click(cells->viewport(), kv::test::cellCentre(cells, 1, col::医保项目编码));
             for (const QChar c : QStringLiteral("XY0001"))
                 QueuedInput::key(cells, c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key(c.unicode()),
                                  Qt::NoModifier, QString(c));
             QueuedInput::key(cells, Qt::Key_Return);
         }},
        {"a second click on the same header",
         [](NodeLoadInput& t) {
             ui::FlexGrid* cells = t.grid().MsfObj();
             QueuedInput::click(cells->horizontalHeader()->viewport(), headerCentre(cells, col::收费细目));
         }},
    };
    // The order the first click gives.
    const QStringList byCode = names();
    QueuedInput::settle(w);
    QueuedInput::click(grid().MsfObj()->horizontalHeader()->viewport(), headerCentre(grid().MsfObj(), col::收费细目));
    QApplication::processEvents();
    ASSERT_EQ(w->mlngSortCol(), col::收费细目);
    const QStringList ascending = names();
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        fresh();
        ASSERT_EQ(names(), byCode);
        ui::FlexGrid* cells = grid().MsfObj();
        QueuedInput::settle(w);
        // The sort refills the grid: the input is given while it writes.
        bool given = false;
        const QMetaObject::Connection during =
            QObject::connect(cells->model(), &QAbstractItemModel::dataChanged, cells, [&] {
                if (given || grid().Active()) return;  // the sort holds the grid inactive
                given = true;
                input.give(*this);
                QTest::qSleep(30);  // the sort takes its time
            });
        QueuedInput::click(cells->horizontalHeader()->viewport(), headerCentre(cells, col::收费细目));
        // The click, then what was queued during its sort.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QObject::disconnect(during);
        ASSERT_TRUE(given);
        // The first click's order: by name, ascending.
        EXPECT_EQ(names(), ascending);
        EXPECT_EQ(w->mlngSortCol(), col::收费细目);
        EXPECT_FALSE(w->mblnSortDesc());
        EXPECT_EQ(marks(), QStringList(grid().Rows() - 1, QString()));
        EXPECT_FALSE(grid().EditVisible());
        EXPECT_FALSE(w->cmdSave()->isEnabled());
        EXPECT_EQ(stored(), before);
    }
    // The operator's next click on the header, given after the sort, sorts
    // the other way round.
    ui::FlexGrid* cells = grid().MsfObj();
    QueuedInput::click(cells->horizontalHeader()->viewport(), headerCentre(cells, col::收费细目));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(w->mblnSortDesc());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names(), descending);
}

}  // namespace
