// kvhost intents: the unfinished centre calls of the business log, run as
// the README shows it.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The arguments after "kvhost" of the README's `kvhost intents` line.
QStringList readmeArguments() {
    QFile readme(QStringLiteral(KV_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        const QString command = line.section(u'#', 0, 0).trimmed();
        if (command.startsWith(QStringLiteral("build/host/kvhost intents")))
            return command.split(QRegularExpression(QStringLiteral("\\s+"))).mid(1);
    }
    return {};
}

TEST(HostProgram, IntentsListsTheCentreCallsWithoutACompletion) {
    const QStringList arguments = readmeArguments();
    ASSERT_FALSE(arguments.isEmpty()) << "README.md shows no `kvhost intents` line";
    ASSERT_EQ(arguments.first(), QStringLiteral("intents"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("NHLOG")));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QFile log(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(day)));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QStringLiteral("医保交易意图|a1|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000007|金额=152.00|时间=%1 09:00:00\r\n"
                             "门诊结算：结帐ID=6002|流水号=MZ00000007|152|76|76|0|0|0|1124\r\n"
                             "医保交易意图|a2|住院结算|结帐ID=7001|病人ID=1001|主页ID=2|流水号=ZY00000003|金额=500.00|时间=%1 09:05:00\r\n"
                             "医保交易完成|a2|住院结算|已记录\r\n"
                             "医保交易意图|a3|入院登记|结帐ID=0|病人ID=1002|主页ID=3|流水号=|金额=|时间=%1 09:10:00\r\n"
                             "医保交易应答|a3|入院登记|流水号=ZY00000009|状态=OK\r\n")
                  .arg(day)
                  .toUtf8());
    log.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM), arguments);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString output = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("门诊结算：结帐ID 6002，病人ID 1001，流水号 MZ00000007"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ZY00000003"))) << output.toStdString();
    // A registration's serial comes from the reply the log holds.
    EXPECT_TRUE(output.contains(QStringLiteral("入院登记：病人ID 1002，主页ID 3，流水号 ZY00000009"))) << output.toStdString();
}

// A day file that cannot be read is named (the listing is incomplete, so
// it never says that nothing is open); a line cut short is told as torn.
TEST(HostProgram, IntentsNamesAnUnreadableDayFileAndATornLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("NHLOG/%1.log").arg(yesterday)));
    QFile log(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(today)));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QStringLiteral("医保交易完成|2026121420").toUtf8());
    log.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM), {QStringLiteral("intents")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString output = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("无法读取业务日志文件：%1").arg(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(yesterday)))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("没有未完成的医保交易"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("业务日志 %1.log 第1行写入中断，记录不完整：医保交易完成|2026121420").arg(today)))
        << output.toStdString();
}

}  // namespace
