// kvhost script's `bill refund`: a checkout is refunded once.  A second
// refund of the same checkout is refused with an error naming the refund
// that stands, the script stops there, and nothing more is written.
#include "component.h"

#include "platform/hostschema/schema.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv::test::u8;

TEST(HostProgram, ASecondBillRefundOfOneCheckoutIsRefusedAndWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("refund.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(u8("bill b 1003 new 101\n"
                    "bill checkout b 现金 60\n"
                    "bill refund b\n"
                    "bill refund b\n")
                     .toUtf8());
    script.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KV_HOST_PROGRAM), {QStringLiteral("script"), QStringLiteral("--no-rural"), QStringLiteral("--db"),
                                              dir.filePath(QStringLiteral("host.db")), script.fileName()});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_NE(p.exitCode(), 0) << output.toStdString();
    // The first refund is written and named; the second names it and stops
    // the script at its line.
    const QString written = u8("退费，退费结帐ID ");
    ASSERT_EQ(output.count(written), 1) << output.toStdString();
    const QString refund = output.mid(output.indexOf(written) + written.size()).section(u'\n', 0, 0).trimmed();
    EXPECT_TRUE(output.contains(u8(":4: ORA-20002: 结帐单[")) && output.contains(u8("]已经退费（退费结帐ID %1）").arg(refund)))
        << output.toStdString();

    kv::hostschema::registerAll();
    const kv::ConnectionPtr db = kv::host::openHostDatabase(dir.filePath(QStringLiteral("host.db")));
    const auto count = [&](const QString& sql) {
        kv::RecordsetPtr rs = db->openRecordset(sql);
        rs->moveFirst();
        return rs->value(0).toLong();
    };
    // The bill's checkout, its one refund and the refund's lines, once.
    EXPECT_EQ(count(u8("select count(*) from 病人结帐记录 where 记录状态=2 and ID=%1").arg(refund)), 1);
    EXPECT_EQ(count(u8("select count(*) from 病人结帐记录 where 记录状态=2 and NO="
                       "(select NO from 病人结帐记录 where ID=%1)").arg(refund)),
              1);
    EXPECT_EQ(count(u8("select count(*) from 病人预交记录 where 结帐ID>=%1").arg(refund)), 1);
    EXPECT_EQ(count(u8("select count(*) from 门诊费用记录 where 结帐ID>=%1").arg(refund)), 1);
}

}  // namespace
