// An item's match call that timed out at this desk, while another desk's
// call for the same item and class was stored within this desk's reply
// grace: the other desk's save could not close this desk's entry then, and
// this desk's 重试 (refused as changed) or 取消 completes nothing.  The next
// reading of the log closes it by the family's proof; another item's entry,
// untouched since, stays listed.
#include <QTest>

#include "platform/soap/client.h"
#include "shared/trace/journal.h"
#include "support/standing_call.h"
#include "two_desks_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

class MatchClosedOnRead : public kv::test::ItemsTwoDesksTest {
protected:
    void SetUp() override {
        ItemsTwoDesksTest::SetUp();
        rural.clearSwitches();
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (201, 697, 1, 'XY0001', '阿莫西林胶囊', '', 1, 0)"));
        open();
        click("D5");
    }
    // The other desk's call for `item`, traced and stored as its save does.
    void otherDeskStores(long item, const char* code) {
        journal::Intent i;
        i.what = u8("项目匹配上传");
        i.details = QString::number(item);
        i.insuranceClass = 697;
        i.bigClass = QStringLiteral("01");
        journal::begin(i);
        journal::replied(i, QStringLiteral("status=true"));
        other->executeProcedure(u8("KV_保险支付项目_Modify(%1,697,1,'%2','其他','',1)").arg(item).arg(u8(code)));
        journal::complete(i, QStringLiteral("已记录"));
    }

    test::ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.rural;
};

TEST_F(MatchClosedOnRead, ATimedOutCallIsClosedOnceAnotherDesksLaterCallForTheItemIsStored) {
    struct Case {
        const char* name;
        int answer;  // to the error centre's question after the time-out: 1 重试, 0 取消
        bool closedBySave;  // a refused 重试 closes its own entry once the log proves it settled
    };
    const Case cases[] = {{"重试, refused as changed", 1, true}, {"取消", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Another item's entry that nothing settles.
        journal::Intent untouched;
        untouched.what = u8("项目匹配上传");
        untouched.details = QStringLiteral("202");
        untouched.insuranceClass = 697;
        untouched.bigClass = QStringLiteral("01");
        journal::begin(untouched);
        journal::replied(untouched, QStringLiteral("time out"));

        // The scheme takes this desk's 123, but its answer never comes back.
        auto client = std::make_shared<test::StandingCall>(
            std::make_shared<soap::HttpClient>(rural.address().toString()), test::StandingCall::During{},
            [](const QString&, int call) {
                if (call == 1) throw kv::Error(QStringLiteral("time out"), soap::err::Transport, QStringLiteral("soap"));
            });
        SetSoapClient(client);
        // While the error centre asks, the other desk stores its own call.
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked == 1) otherDeskStores(201, "XY0003");
            return asked == 1 ? c.answer : 0;
        });
        setMatch(rowOf(201), "XY0002");
        QTest::mouseClick(w->cmdSave(), Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(client->calls(), 1);  // the 重试 re-reads and sends nothing
        EXPECT_EQ(!listed(201).empty(), !c.closedBySave);

        // A start-up of this desk reads the log: the entry is closed, the
        // untouched item's is told.
        journal::forget();
        ui->clear();
        journal::report(journal::rescanAll());
        const QStringList told = ui->prompts();
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("明细ID 202"))) << told[0].toStdString();
        EXPECT_TRUE(listed(201).empty());
        EXPECT_FALSE(listed(202).empty());
        journal::complete(untouched, QStringLiteral("测试结束"));
    }
}

}  // namespace
