// kvhost demo outpatient: the host pays each bill of a charge from the
// insured funds the component's pre-settlement hands back, as its cashier
// window does, so every checkout balances against its bill.
#include "platform/hostdb/sqlite_connection.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv::test::u8;

TEST(HostProgram, DemoOutpatientPaysEachBillFromThePreSettlement) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A centre and a settings store of this run's own: the account balance
    // the pre-settlement pays from is the seeded one, whatever ran before.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SIMCENTRE_DB"), dir.filePath(QStringLiteral("centre.db")));
    env.insert(QStringLiteral("KV_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM),
            {QStringLiteral("demo"), QStringLiteral("outpatient"), QStringLiteral("--no-rural"), QStringLiteral("--db"), file});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString output = QString::fromUtf8(p.readAll());
    ASSERT_EQ(p.exitCode(), 0) << output.right(3000).toStdString();
    ASSERT_TRUE(output.contains(u8("\"统筹支付;76;0|医保帐户;76;0|公务员补偿;0;0|大病补助;0;0\""))) << output.toStdString();

    kv::SqliteConnection::Options o;
    o.path = file;
    auto db = kv::SqliteConnection::open(o);
    // The charge's three bills (65, 37 and 50): the pooled fund pays the
    // first bills, the account the rest; nothing is left to cash.
    kv::RecordsetPtr rs = db->queryNative(
        QStringLiteral("SELECT 结帐ID, 结算方式, 冲预交 FROM 病人预交记录 WHERE 结帐ID BETWEEN 6002 AND 6004 "
                       "ORDER BY 结帐ID, 结算方式 DESC"));
    QStringList lines;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        lines << rs->value(0).toText() + u' ' + rs->value(1).toText() + u' ' + rs->value(2).toText();
    EXPECT_EQ(lines, (QStringList{u8("6002 统筹支付 65"), u8("6003 统筹支付 11"), u8("6003 医保帐户 26"),
                                  u8("6004 医保帐户 50")}));
}

}  // namespace
