// kvhost intents: the unfinished centre calls of the business log.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(HostProgram, IntentsListsTheCentreCallsWithoutACompletion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("NHLOG")));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QFile log(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(day)));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QStringLiteral("医保交易意图|a1|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000007|金额=152.00|时间=%1 09:00:00\r\n"
                             "门诊结算：结帐ID=6002|流水号=MZ00000007|152|76|76|0|0|0|1124\r\n"
                             "医保交易意图|a2|住院结算|结帐ID=7001|病人ID=1001|主页ID=2|流水号=ZY00000003|金额=500.00|时间=%1 09:05:00\r\n"
                             "医保交易完成|a2|住院结算|已记录\r\n")
                  .arg(day)
                  .toUtf8());
    log.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM), {QStringLiteral("intents")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString output = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("门诊结算：结帐ID 6002，病人ID 1001，流水号 MZ00000007"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ZY00000003"))) << output.toStdString();
}

}  // namespace
