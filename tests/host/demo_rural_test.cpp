// kvhost demo rural: the rural scheme's windows driven headless through the
// component's support entry, the simulated service's state after each step.
#include "support/test_support.h"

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
    // Each expected line in order.
    const QStringList expected{
        u8("== 农合：出院类别"),
        u8("kvSupport(discharge 1002 1) = 0 \"21|0|2|原发性高血压\""),
        u8("1002\t1\t21\t0|2|原发性高血压"),
        u8("== 农合：清空上传明细"),
        u8("[清空明细] 流水号 10021，姓名：李四"),
        u8("[农合服务] 病人 1002：没有住院明细"),
        u8("[农合服务] 最近调用 ncmsAction 405 -> false 没有相关明细"),
    };
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = output.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString() << "\n" << output.toStdString();
        at = found + line.size();
    }
}

}  // namespace
