// What the start-up and a member touching a checkout tell of the centre
// calls the hospital never recorded: after a torn line, from another desk,
// from a day file that cannot be read or dated ahead of the clock, and
// what the hospital's own settlement records close.
#include "outpatient_fixture.h"

#include "shared/trace/journal.h"

#include <QDir>

using namespace kv;
using namespace kv::test;

namespace {

class IntentScan : public OutpatientRoad {
protected:
    void TearDown() override {
        businesslog::setDiskLimit({});
        businesslog::setDateSource({});
        OutpatientRoad::TearDown();
    }

    void appendRaw(const QDate& day, const QByteArray& bytes) {
        QDir().mkpath(businesslog::folder());
        QFile f(businesslog::dayFile(day));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes);
    }
    QString serialOf(std::int32_t checkout) {
        return scalar(QStringLiteral("SELECT 支付顺序号 FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额 > 0").arg(checkout))
            .toText();
    }
    long reversalRecords(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额 <= 0").arg(checkout));
    }
    static QStringList containing(const QStringList& prompts, const QString& text) {
        QStringList out;
        for (const QString& p : prompts)
            if (p.contains(text)) out << p;
        return out;
    }
};

// A completion cut inside its id, then a reversal whose host is killed right
// after the centre reversed: the reversal is listed, and told at the next
// start-up with its serial; the cut line is told as torn.
TEST_F(IntentScan, AReversalKilledAfterATornCompletionIsListedWithItsSerial) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the centre file and the log folder
    const std::vector<std::int32_t> checkouts = settledCharge();
    const std::int32_t checkout = checkouts[2];
    const QString serial = serialOf(checkout);
    ASSERT_FALSE(serial.isEmpty());
    appendRaw(businesslog::today(), QStringLiteral("医保交易完成|2026121420").toUtf8());
    EXPECT_EXIT(
        {
            knob(W({"of_balancefee", "exit", "--times", "1"}));
            reverse(checkout);
        },
        ::testing::ExitedWithCode(137), "");
    EXPECT_EQ(settlementState(serial), QStringLiteral("已冲销"));
    EXPECT_EQ(reversalRecords(checkout), 0);

    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(journal::describe(open[0]).contains(
        QStringLiteral("门诊冲销：结帐ID %1，病人ID 1001，流水号 %2").arg(checkout).arg(serial)))
        << journal::describe(open[0]).toStdString();

    const QStringList shown = startUp();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("发现未完成的医保交易"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(serial)) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("写入中断，记录不完整：医保交易完成|2026121420"))) << shown[1].toStdString();
}

// Another desk settles a checkout and is killed right after the centre
// settled; this desk, already running, touches the same checkout and is
// shown the other desk's open settlement, and sends nothing.
TEST_F(IntentScan, ASecondDeskTouchingACrashedCheckoutShowsIt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const QStringList nos = preSettledCharge();
    for (int b = 0; b < 2; ++b) ASSERT_TRUE(settle(checkOut(nos[b]), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData()));
    const QString serial = gstr就诊流水号;
    const std::int32_t last = checkOut(nos[2]);
    EXPECT_TRUE(journal::rescan().empty());  // this desk has read the log
    EXPECT_EXIT(
        {
            knob(W({"of_balancefee", "exit", "--times", "1"}));
            settle(last, "3|3");
        },
        ::testing::ExitedWithCode(137), "");
    ASSERT_EQ(settlementState(serial), QStringLiteral("已结算"));

    // This desk's own state knows nothing of the other desk's charge.
    ResetTransactionState();
    ui->clear();
    EXPECT_FALSE(settle(last, "3|3"));
    const QStringList shown = containing(ui->prompts(), QStringLiteral("发现未完成的医保交易"));
    ASSERT_EQ(shown.size(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("门诊结算：结帐ID %1，病人ID 1001，流水号 %2").arg(last).arg(serial)))
        << shown[0].toStdString();
    EXPECT_EQ(centreRows({QStringLiteral("settlements")}).size(), 1);
}

// A call the hospital recorded whose completion line the full disk took:
// the hospital's settlement record of the checkout with the same serial
// closes it, with a line saying so, at the start-up or at the next touch.
TEST_F(IntentScan, ACallWhoseCompletionWasLostIsClosedByTheHospitalsRecord) {
    struct Case {
        const char* name;
        const char* what;
        bool byStartUp;          // else by touching the checkout again
        const char* touchSays;   // the box of that touch
    };
    const Case cases[] = {
        {"settlement, start-up", "门诊结算", true, ""},
        {"settlement, touched again", "门诊结算", false, "门诊结算失败：该结帐单已经进行过医保结算"},
        {"reversal, start-up", "门诊冲销", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString what = QString::fromUtf8(c.what);
        const bool reversing = what == QStringLiteral("门诊冲销");
        QFile::remove(businesslog::dayFile(businesslog::today()));
        journal::forget();
        const QStringList nos = preSettledCharge();
        for (int b = 0; b < 2; ++b) settle(checkOut(nos[b]), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData());
        const std::int32_t last = checkOut(nos[2]);
        const QByteArray completion = QStringLiteral("医保交易完成|").toUtf8();
        auto loseCompletions = [&] {
            businesslog::setDiskLimit([&](const QByteArray& e) { return e.startsWith(completion) ? 0 : e.size(); });
        };
        if (!reversing) loseCompletions();
        ui->clear();
        ASSERT_TRUE(settle(last, "3|3"));
        if (reversing) {
            loseCompletions();
            ASSERT_TRUE(reverse(last));
            EXPECT_EQ(reversalRecords(last), 1);
        }
        businesslog::setDiskLimit({});
        EXPECT_FALSE(containing(ui->prompts(), QStringLiteral("已处理，但业务日志无法写入")).isEmpty())
            << ui->prompts().join(u'\n').toStdString();
        const QString serial = serialOf(last);
        const std::vector<journal::Intent> lost = journal::rescan();
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].what, what);

        if (c.byStartUp) {
            EXPECT_TRUE(startUp().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        } else {
            ui->clear();
            EXPECT_FALSE(settle(last, "3|3"));
            ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
            EXPECT_TRUE(ui->prompts()[0].startsWith(QString::fromUtf8(c.touchSays))) << ui->prompts()[0].toStdString();
        }
        EXPECT_TRUE(journal::rescan().empty());
        EXPECT_TRUE(businessLog().contains(
            QStringLiteral("由医院记录关闭：保险结算记录中结帐ID %1 已有流水号 %2 的%3记录").arg(last).arg(serial, what)))
            << businessLog().toStdString();
        EXPECT_EQ(centreRows({QStringLiteral("settlements")}).size(), 1);
        centre::simulatorControl({QStringLiteral("reset")});
        gint就诊类型 = 2;
    }
}

// An intent of another machine in a day file dated two days after this
// desk's clock (a clock set back, or a desk whose clock is behind) and
// dated ahead of its time: reported at the start-up.
TEST_F(IntentScan, AClockTwoDaysBehindStillReports) {
    const QDate ahead = QDate::currentDate().addDays(2);
    appendRaw(ahead, QStringLiteral("医保交易意图|a1|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000009|金额=65.00|"
                                    "时间=%1 09:00:00|主机=另一台电脑|进程=4242|进程启动=1\r\n")
                         .arg(ahead.toString(QStringLiteral("yyyy-MM-dd")))
                         .toUtf8());
    const QStringList shown = startUp();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("门诊结算：结帐ID 6002，病人ID 1001，流水号 MZ00000009"))) << shown[0].toStdString();
}

// A day file that cannot be read is named at the start-up, never taken as
// holding nothing.
TEST_F(IntentScan, ADayFileThatCannotBeReadIsNamed) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
    };
    const Case cases[] = {
        {"a folder in its place", [](const QString& path) { QDir().mkpath(path); }},
        {"a link to itself", [](const QString& path) { QFile::link(QFileInfo(path).fileName(), path); }},
    };
    const QDate yesterday = QDate::currentDate().addDays(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = businesslog::dayFile(yesterday);
        QDir(path).removeRecursively();
        QFile::remove(path);
        c.spoil(path);
        const journal::Findings found = journal::rescanAll();
        ASSERT_EQ(found.unreadable.size(), 1);
        EXPECT_TRUE(found.unreadable[0].startsWith(path)) << found.unreadable[0].toStdString();
        const QStringList shown = startUp();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("业务日志文件无法读取：") + path)) << shown[0].toStdString();
    }
}

}  // namespace
