// A desk that has read the business log, then another desk's call on a
// checkout or stay that the hospital never recorded: every member touching
// that checkout or stay tells it before anything else it says, whatever it
// then refuses.
#include "inpatient_fixture.h"

#include "shared/trace/journal.h"

#include <QDir>
#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

class MemberTouch : public InpatientRoad {
protected:
    // Another desk's intent and its reply (the call came back unknown), as
    // another machine's process writes them to today's day file.
    void otherDeskCall(const QString& id, const QString& what, long long checkout, long long stay) {
        const QString time = QDateTime::currentDateTime().addSecs(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString serial = QStringLiteral("ZY%1").arg(id);
        QDir().mkpath(businesslog::folder());
        QFile f(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(QStringLiteral("医保交易意图|%1|%2|结帐ID=%3|病人ID=1001|主页ID=%4|流水号=%5|金额=|时间=%6|主机=另一台电脑|"
                               "进程=4242|进程启动=1\r\n医保交易应答|%1|%2|流水号=%5|出错：连接中断\r\n")
                    .arg(id, what)
                    .arg(checkout)
                    .arg(stay)
                    .arg(serial, time)
                    .toUtf8());
    }
};

TEST_F(MemberTouch, EveryMemberTellsAnotherDesksOpenCallFirst) {
    constexpr std::int32_t kCheckout = 9902;  // no such checkout here: each checkout member refuses
    constexpr std::int32_t kNoStay = 9;       // no such stay of 张三: each admission member refuses
    struct Case {
        const char* member;
        const char* what;          // the other desk's call
        long long checkout, stay;  // what it names
        std::function<void()> call;
    };
    const Case cases[] = {
        {"ClinicSwap", "门诊结算", kCheckout, 0,
         [this] {
             std::int32_t c = kCheckout;
             Currency a, b, d, e;
             QString adv;
             cls.ClinicSwap(c, a, b, d, e, 697, adv);
         }},
        {"ClinicDelSwap", "门诊冲销", kCheckout, 0,
         [this] {
             std::int32_t c = kCheckout;
             QString adv;
             cls.ClinicDelSwap(c, true, 697, adv);
         }},
        {"SettleSwap", "住院结算", kCheckout, 1, [this] { settle(kCheckout); }},
        {"SettleDelSwap", "住院结算冲销", kCheckout, 1, [this] { reverse(kCheckout); }},
        {"WipeoffMoney", "住院结算", kCheckout, 1, [this] { wipeoff(); }},
        {"ComeInSwap", "入院登记", 0, kNoStay,
         [this] {
             std::int32_t p = kZhang, s = kNoStay;
             QString no, adv;
             cls.ComeInSwap(p, s, no, 697, adv);
         }},
        {"ComeInDelSwap", "入院登记撤销", 0, kNoStay,
         [this] {
             std::int32_t p = kZhang, s = kNoStay;
             QString adv;
             cls.ComeInDelSwap(p, s, 697, adv);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const QString id = QStringLiteral("od%1").arg(++n);
        EXPECT_TRUE(journal::rescan().empty());  // this desk has read the log
        otherDeskCall(id, QString::fromUtf8(c.what), c.checkout, c.stay);
        ui->clear();
        c.call();
        const QStringList shown = ui->prompts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("发现未完成的医保交易："))) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("%1：").arg(QString::fromUtf8(c.what)) +
                                      (c.checkout ? QStringLiteral("结帐ID %1，").arg(c.checkout) : QString()) +
                                      QStringLiteral("病人ID 1001，") +
                                      (c.stay ? QStringLiteral("主页ID %1，").arg(c.stay) : QString()) +
                                      QStringLiteral("流水号 ZY") + id))
            << shown[0].toStdString();
        // Told once, and the call is closed so the next case starts clean.
        EXPECT_EQ(shown.filter(QStringLiteral("发现未完成的医保交易")).size(), 1) << shown.join(u'\n').toStdString();
        journal::Intent told;
        told.id = id;
        told.what = QString::fromUtf8(c.what);
        journal::complete(told, QStringLiteral("测试已核对"));
    }
}

}  // namespace
