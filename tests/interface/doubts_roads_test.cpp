// Another machine's accepted call, known here only by its in-doubt record in
// the host database: a desk of this machine waits for its write within the
// grace, and past it is told which machine holds the reply; the centre is
// not called either way.
#include "two_desk_road.h"

#include "platform/core/process.h"
#include "shared/trace/doubts.h"
#include "support/test_support.h"

#include <QDateTime>

using namespace kv;
using namespace kv::test;

namespace {

TEST_F(TwoDeskRoad, AnotherMachinesAcceptedReversalIsWaitedForThenNamed) {
    int stay = 0;
    const std::int32_t checkout = checkedOutStay(stay);
    ASSERT_TRUE(staySettle(checkout));
    struct Row {
        const char* name;
        int age;  // seconds since its reply, by the database's clock
        const char* words;
    };
    const int pastTheGrace = journal::kReplyGraceSeconds + 10;
    const Row table[] = {
        {"within the reply's grace", 5, "结帐单[%1]的医保结算或冲销已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。"},
        {"past the grace", pastTheGrace,
         "结帐单[%1]的医保结算或冲销已被医保中心接受（流水号：ZY00000077），医院的记录尚未写入，医保中心的应答只记在工作站 "
         "另一台电脑 的业务日志中（业务日志项 R-1）。请在该工作站再次办理以补写医院的记录，本次没有调用医保中心。"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        db->execute(QStringLiteral("delete from 医保交易待核"));
        db->execute(QStringLiteral("insert into 医保交易待核 (业务日志项,对象类别,对象,交易,结帐ID,病人ID,主页ID,票据,流水号,主机,日志,"
                                   "进程,进程启动,状态,已应答,时间) values ('R-1','结帐单','%1','住院结算冲销',%1,1001,%2,'',"
                                   "'ZY00000077','另一台电脑','/elsewhere/NHLOG',4242,'1','已受理待写入','1','%3')")
                        .arg(QString::number(checkout), QString::number(stay),
                             QDateTime::currentDateTime().addSecs(-row.age).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        const int calls = centreCalls();
        RealBoxes real(Qt::Key_Return);
        EXPECT_FALSE(stayReverse(checkout));
        EXPECT_EQ(real.prompts(), QStringList{QString::fromUtf8(row.words).arg(checkout)});
        EXPECT_EQ(centreCalls(), calls);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
    }
    // Once the other machine's log is read and closes it, the reversal goes on.
    db->execute(QStringLiteral("delete from 医保交易待核"));
    ui->clear();
    EXPECT_TRUE(stayReverse(checkout)) << ui->prompts().join(u'\n').toStdString();
}

}  // namespace
