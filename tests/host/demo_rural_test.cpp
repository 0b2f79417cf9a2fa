// kvhost demo rural: the rural scheme's windows driven headless through the
// component's support entry, the simulated service's state after each step.
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv::test::u8;

TEST(HostProgram, DemoRuralPrintsTheServicesStateAfterEachStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KV_HOST_PROGRAM),
            {QStringLiteral("demo"), QStringLiteral("rural"), QStringLiteral("--db"), dir.filePath(QStringLiteral("demo.db"))});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString output = QString::fromUtf8(p.readAll());
    ASSERT_EQ(p.exitCode(), 0) << output.right(3000).toStdString();
    // Each expected line in order: the person verified and filed as a new
    // patient (after the demo's 1001-1005), the stay's four lines uploaded
    // (one unmatched item let through), then withdrawn with the flags reset.
    const QStringList expected{
        u8("[身份验证] 刘大山 男，个人编号 NH000101，户主 刘大山"),
        u8("[身份验证] 病人ID 1006"),
        u8("1006\t697\tNH0001\tNH000101"),
        u8("[农合服务] 病人 1006：没有住院明细"),
        u8("[农合服务] 最近调用 ncmsAction 202 -> true 找到参合人员：1"),
        u8("[记帐] 单据"),
        u8("kvSupport(upload 1006 1) = 0 \"True\""),
        u8("109 尚未对码,是否继续? -> 6"),
        u8("\t4\t109\t1\n"),
        u8("[农合服务] 病人 1006：10061 明细 4 条"),
        u8("[农合服务] 最近调用 ncmsAction 404 -> true 成功上传：4"),
        u8("[清空明细] 流水号 10061，姓名：刘大山"),
        u8("明细删除成功，你可以重新上传了！"),
        u8("\t4\t109\t\n"),
        u8("[农合服务] 病人 1006：没有住院明细"),
        u8("[农合服务] 最近调用 ncmsAction 405 -> true 删除成功"),
    };
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = output.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString() << "\n" << output.toStdString();
        at = found + line.size();
    }
}

// A line run by "rural do" reaches the script reader as written: quoted
// words keep their escaped quotes, $patient is replaced.
TEST(HostProgram, RuralDoRunsItsLineWithQuotedWordsIntact) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("do.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("rural patient 7\nrural do print \"say \\\"hi\\\" to $patient\"\n");
    script.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KV_HOST_PROGRAM), {QStringLiteral("script"), QStringLiteral("--no-rural"), QStringLiteral("--db"),
                                              dir.filePath(QStringLiteral("demo.db")), script.fileName()});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\"say \\\"hi\\\" to 7\"\n"))) << output.toStdString();
}

}  // namespace
