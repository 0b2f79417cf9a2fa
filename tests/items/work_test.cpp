// The item save holds its window while the scheme answers slowly: every
// attempt to close it, a click on another window and a key in the grid are
// refused or dropped, and nothing of them acts after the save.
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "items_fixture.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "platform/ui/workinprogress.h"
#include "shared/webservice.h"
#include "support/work_attempts.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class ItemSaveWork : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        gstr医院编码 = QStringLiteral("HOSP001");
        gstr区域代码 = QStringLiteral("100000");
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        // 203 has a stored match that a stray Delete would remove.
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (203, 697, 2, 'ZCY001', '板蓝根颗粒', 'n', 1, 0)"));
        open();
        w->show();
        click("D5");
        // The scheme takes its time over 123.
        rural.setSwitch(QStringLiteral("123"), QStringLiteral("delay"), 300);
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        ItemsTest::TearDown();
    }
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
    // The operator's stray hand: a click on another node of the tree, a
    // click on the code cell of the row of 203 and Delete.
    void strayHand() {
        QTreeWidget* tree = w->tvwMain_S();
        if (QTreeWidgetItem* other = node("E6"))
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
        const int r = rowOf(203);
        if (r > 0) {
            ui::FlexGrid* g = grid().MsfObj();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(g, r, col::医保项目编码));
            QTest::keyClick(g, Qt::Key_Delete);
        }
    }
    std::vector<ruralsim::JournalEntry> calls() {
        std::vector<ruralsim::JournalEntry> out;
        for (const auto& e : rural.journal())
            if (e.code == 123 || e.code == 124) out.push_back(e);
        return out;
    }

    ruralsim::RuralService rural;
};

class ItemSaveAttempts : public ItemSaveWork, public ::testing::WithParamInterface<kv::test::AttemptRow> {};

TEST_P(ItemSaveAttempts, TheWindowStaysAndOnlyTheSaveActs) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    ASSERT_NE(node("E6"), nullptr);
    w->tvwMain_S()->scrollToItem(node("E6"));
    QPointer<QWidget> alive(w);
    kv::test::Bystander bystander;
    kv::test::WorkSubject subject;
    subject.window = [this] { return static_cast<QWidget*>(w); };
    subject.keyInGrid = [this] { strayHand(); };
    const auto seen = kv::test::armAttempt(GetParam().attempt, subject, bystander);
    QTest::mouseClick(w->cmdSave(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(kv::test::expectHeldThroughWork(seen));
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->tvwMain_S()->currentItem(), node("D5"));
    EXPECT_EQ(marks(), QStringList(grid().Rows() - 1, QString()));
    EXPECT_EQ(stored(), (QStringList{u8("201:XY0001"), u8("203:ZCY001")}));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].code, 123);
    EXPECT_EQ(bystander.clicks, 0);
    EXPECT_FALSE(ui::WorkInProgress::running());
}

INSTANTIATE_TEST_SUITE_P(Save, ItemSaveAttempts, ::testing::ValuesIn(kv::test::workAttempts(false)),
                         [](const ::testing::TestParamInfo<kv::test::AttemptRow>& i) {
                             return kv::test::attemptName(i.param);
                         });

// The stray hand while the scheme is slow leaves the node, the marks and the
// stored matches as they were; a second save then sends nothing.
TEST_F(ItemSaveWork, AClickOnAnotherNodeAndDeleteOnARowDuringTheSaveChangeNothing) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    w->tvwMain_S()->scrollToItem(node("E6"));
    bool inside = false;
    QTimer::singleShot(0, w, [&] {
        inside = ui::WorkInProgress::running();
        strayHand();
    });
    QTest::mouseClick(w->cmdSave(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(inside);
    EXPECT_EQ(w->tvwMain_S()->currentItem(), node("D5"));
    EXPECT_EQ(marks(), QStringList(grid().Rows() - 1, QString()));
    EXPECT_EQ(stored(), (QStringList{u8("201:XY0001"), u8("203:ZCY001")}));
    EXPECT_EQ(calls().size(), 1u);
    w->cmdSave_Click();
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(stored(), (QStringList{u8("201:XY0001"), u8("203:ZCY001")}));
}

}  // namespace
