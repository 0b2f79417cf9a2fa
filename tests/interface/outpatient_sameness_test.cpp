// A charge's traces compared with a reference taken from an earlier build:
// the business log, what the centre received and the host rows written are
// the same byte for byte (time stamps, trace ids and today's date stand
// normalised).  Setting KV_WRITE_REFERENCE writes the reference instead.
#include "outpatient_fixture.h"

#include <QDate>
#include <QRegularExpression>

using namespace kv;
using namespace kv::test;

namespace {

// The reference is read for the comparison, or overwritten when KV_WRITE_REFERENCE is set; the
// directory comes from a build-time macro.
const QString kReference = QStringLiteral(KV_INTERFACE_TEST_DIR "/data/outpatient_charge.txt");

class OutpatientSameness : public OutpatientRoad {
protected:
    // Turns a query's result into text, one line per row with each field's debug text joined by
    // tabs, so rows from any table can be compared as plain lines; an empty result gives an empty
    // string.
    QString rows(const QString& sql) {
        QString out;
        RecordsetPtr rs = db->openRecordset(sql);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QStringList values;
            for (int i = 0; i < rs->fieldCount(); ++i) values << rs->value(i).debugText();
            out += values.join(u'\t') + u'\n';
        }
        return out;
    }
};

// Replaces what changes from run to run with fixed tokens. The order matters: the year alone
// between tabs goes first, then the two full date forms. The "#<今天>…#" rule can only match once
// the dates have become <今天>. The last rule catches any hh:mm:ss left outside a 时间= field.
QString normalised(QString text) {
    const QDate today = QDate::currentDate();
    text.replace(QStringLiteral("\t%1\t").arg(today.year()), QStringLiteral("\t<今年>\t"));
    text.replace(today.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("<今天>"));
    text.replace(today.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("<今天>"));
    // Keeps the trace kind captured as \1 and replaces only the id field that follows it.
    text.replace(QRegularExpression(QStringLiteral("(医保交易(意图|应答|完成))\\|[^|]+\\|")), QStringLiteral("\\1|<id>|"));
    text.replace(QRegularExpression(QStringLiteral("时间=[^|\\r\\n]*")), QStringLiteral("时间=<时间>"));
    text.replace(QRegularExpression(QStringLiteral("(主机|进程|进程启动)=[^|\\r\\n]*")), QStringLiteral("\\1=<进程>"));
    text.replace(QRegularExpression(QStringLiteral("#<今天>[^#]*#")), QStringLiteral("#<今天>#"));
    text.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")), QStringLiteral("<时刻>"));
    return text;
}

TEST_F(OutpatientSameness, ChargeWritesWhatItWroteBefore) {
    const std::vector<std::int32_t> checkouts = settledCharge();
    QStringList ids;
    for (std::int32_t c : checkouts) ids << QString::number(c);
    const QString in = ids.join(u',');
    QString dump;
    // Each part opens with an "==" heading, so the line number of a mismatch points into a known
    // section.
    dump += QStringLiteral("== 业务日志\n") + businessLog();
    dump += QStringLiteral("== 医保中心\n") + centre::simulatorControl({QStringLiteral("visits")}) +
            centre::simulatorControl({QStringLiteral("texts"), gstr就诊流水号}) +
            centre::simulatorControl({QStringLiteral("settlements")});
    dump += QStringLiteral("== 保险结算记录\n") +
            rows(QStringLiteral("SELECT * FROM 保险结算记录 WHERE 记录ID IN (%1) ORDER BY 记录ID").arg(in));
    dump += QStringLiteral("== 医保核对表\n") +
            rows(QStringLiteral("SELECT * FROM 医保核对表 WHERE 结帐ID IN (%1) ORDER BY 结帐ID").arg(in));
    dump += QStringLiteral("== tvqx_门诊结算数据\n") +
            rows(QStringLiteral("SELECT * FROM tvqx_门诊结算数据 WHERE 结帐ID IN (%1)").arg(in));
    dump = normalised(dump);

    QFile reference(kReference);
    // Writing returns before any comparison, so a run that records the reference always passes.
    if (qEnvironmentVariableIsSet("KV_WRITE_REFERENCE")) {
        ASSERT_TRUE(reference.open(QIODevice::WriteOnly));
        reference.write(dump.toUtf8());
        return;
    }
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly)) << kReference.toStdString();
    const QString expected = QString::fromUtf8(reference.readAll());
    // The comparison runs line by line, so each differing line is reported with its 1-based
    // number. QStringList::value returns an empty string past the end, so when one side is shorter
    // its missing lines show as differences rather than reading out of range.
    const QStringList want = expected.split(u'\n'), got = dump.split(u'\n');
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i)
        EXPECT_EQ(got.value(i), want.value(i)) << "line " << i + 1;
}

}  // namespace
