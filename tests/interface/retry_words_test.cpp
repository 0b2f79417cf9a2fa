// What a 重试 at the error centre's question says when the business was
// settled elsewhere while the question stood: another desk did it, this
// desk's own call never having reached the centre; or someone closed the
// call's entry by hand.  Through the real boxes, each answered by Return
// (the error centre's question by its first button, 重试).
#include <QRegularExpression>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hostschema/host_writes.h"
#include "shared/trace/journal.h"
#include "support/standing_call.h"
#include "two_desk_road.h"

using namespace kv;
using namespace kv::test;

namespace {

class RetryWords : public TwoDeskRoad {
protected:
    // The other desk: a process of its own running `work` to its end.
    static void otherDesk(const std::function<bool()>& work) {
        const pid_t other = ::fork();
        if (other == 0) {
            ScriptedUi own;  // the other desk's boxes
            std::_Exit(work() ? 0 : 1);
        }
        int status = -1;
        ::waitpid(other, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other desk did not do its business";
    }
    // Someone closes the open entry of `what` by hand (kvhost intents
    // --close) while this desk's question stands; the text the log then
    // holds for its time.
    QString closedByHand(const QString& what, long long checkout, long long stay, const QString& by,
                         const QString& note, QString& serial) {
        for (const journal::Intent& i : journal::openFor(checkout, kZhang, stay, true)) {
            if (i.what != what) continue;
            serial = i.serial;
            journal::closeByHand(i, by, note);
            const QRegularExpression line(QStringLiteral("医保交易完成\\|%1\\|%2\\|人工核对：操作员=%3，时间=([^，]+)，说明=")
                                              .arg(QRegularExpression::escape(i.id), what, by));
            return line.match(businessLog()).captured(1);
        }
        ADD_FAILURE() << "no open entry of " << what.toStdString();
        return QString();
    }
};

}  // namespace

TEST_F(RetryWords, TheRetrysWordsThroughTheRealBox) {
    struct Row {
        const char* name;
        const char* what;
        // Sets up and runs the member; gives the text expected last.
        std::function<bool(QString& expected)> run;
        bool result;
        std::function<bool()> written;  // the hospital's record as the row leaves it
    };
    std::int32_t checkout = 0;
    int stay = 0;
    const QString byHand =
        QStringLiteral("医保中心的%1（流水号：%2）已于%3由王会计人工核对关闭（中心已撤销，见电话记录），本次没有写入，也未调用医保中心。");
    const Row rows[] = {
        {"a settlement whose call never reached the centre, done by another desk", "门诊结算",
         [&](QString& expected) {
             checkout = preSettledCheckout();
             knob(W({"of_balancefee", "unavailable", "--times", "1"}));
             StandingBox standing(ui::service(), QStringLiteral("是否重试"),
                                  [&] { otherDesk([&] { return clinicSettle(checkout); }); });
             expected = QStringLiteral("医保中心的门诊结算已由其他操作员办理，本次没有调用医保中心，也没有写入。");
             return clinicSettle(checkout);
         },
         true, [&] { return records(checkout) == 1; }},
        {"an admission cancel whose call never reached the centre, done by another desk", "入院登记撤销",
         [&](QString& expected) {
             stay = registeredStay();
             knob(W({"of_updatetreat", "unavailable", "--times", "1"}));
             StandingBox standing(ui::service(), QStringLiteral("是否重试"),
                                  [&] { otherDesk([&] { return cancelCall(stay); }); });
             expected = QStringLiteral("医保中心的入院登记撤销已由其他操作员办理，本次没有调用医保中心，也没有写入。");
             return cancelCall(stay);
         },
         true, [&] { return serialOf(stay).isEmpty(); }},
        {"a settlement's entry closed by hand while its write waited", "门诊结算",
         [&](QString& expected) {
             checkout = preSettledCheckout();
             lockAtFirstWrite();
             StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
                 release();
                 QString serial;
                 const QString at = closedByHand(QStringLiteral("门诊结算"), checkout, 0, QStringLiteral("王会计"),
                                                 QStringLiteral("中心已撤销，见电话记录"), serial);
                 expected = byHand.arg(QStringLiteral("门诊结算"), serial, at);
             });
             return clinicSettle(checkout);
         },
         false, [&] { return records(checkout) == 0; }},
        {"a registration's entry closed by hand while its write waited", "入院登记",
         [&](QString& expected) {
             gint就诊类型 = 4;
             stay = hostschema::admitPatient(*db, kZhang);
             desk->afterClaim = true;  // the stay's claim before the call is no such write
             lockAtFirstWrite();
             StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
                 release();
                 QString serial;
                 const QString at = closedByHand(QStringLiteral("入院登记"), 0, stay, QStringLiteral("王会计"),
                                                 QStringLiteral("中心已撤销，见电话记录"), serial);
                 expected = byHand.arg(QStringLiteral("入院登记"), serial, at);
             });
             return admitCall(stay);
         },
         false, [&] { return serialOf(stay).isEmpty(); }},
        {"an admission cancel's entry closed by hand while its write waited", "入院登记撤销",
         [&](QString& expected) {
             stay = registeredStay();
             desk->afterClaim = true;
             lockAtFirstWrite();
             StandingBox standing(ui::service(), QStringLiteral("是否重试"), [&] {
                 release();
                 QString serial;
                 const QString at = closedByHand(QStringLiteral("入院登记撤销"), 0, stay, QStringLiteral("王会计"),
                                                 QStringLiteral("中心已撤销，见电话记录"), serial);
                 expected = byHand.arg(QStringLiteral("入院登记撤销"), serial, at);
             });
             return cancelCall(stay);
         },
         false, [&] { return !serialOf(stay).isEmpty(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (&r != rows) {  // a fresh centre and desk for each row; the host file goes on
            TearDown();
            SetUp();
        }
        QString expected;
        bool result = !r.result;
        QStringList shown;
        {
            RealBoxes real;
            result = r.run(expected);
            shown = real.prompts();
        }
        EXPECT_EQ(result, r.result) << shown.join(u'\n').toStdString();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), expected) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(r.written());
        EXPECT_EQ(listed(QString::fromUtf8(r.what)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), 0);
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}
