// kvhost intents: the unfinished centre calls of the business log, run as
// the README shows it.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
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

// Runs kvhost with the settings store of `dir`; its standard output and
// error, and the exit status.
struct HostRun {
    int code = -1;
    QString out, err;
};
// `extra`: more of the environment ("NAME=value").
HostRun kvhostIn(const QTemporaryDir& dir, const QStringList& arguments, const QStringList& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    for (const QString& e : extra) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM), arguments);
    HostRun r;
    r.code = p.waitForFinished(60000) ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Writes the business log's day file of today in `dir`'s log folder,
// holding `lines` ("%1" standing for today's date); its path, empty when it
// cannot be written.
QString writeTodaysLog(const QTemporaryDir& dir, const QString& lines) {
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QFile log(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(day)));
    if (!QDir(dir.path()).mkpath(QStringLiteral("NHLOG")) || !log.open(QIODevice::WriteOnly) ||
        log.write(QString(lines).arg(day).toUtf8()) < 0) {
        ADD_FAILURE() << "cannot write " << log.fileName().toStdString();
        return QString();
    }
    return log.fileName();
}

// What a file holds now.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs kvhost with a business log whose day file of today holds `lines`
// ("%1" standing for today's date); its standard output.
QString runWithTodaysLog(const QString& lines, const QStringList& arguments, int& exitCode) {
    QTemporaryDir dir;
    if (writeTodaysLog(dir, lines).isEmpty()) return QString();
    const HostRun r = kvhostIn(dir, arguments);
    exitCode = r.code;
    return r.out;
}

TEST(HostProgram, IntentsListsTheCentreCallsWithoutACompletion) {
    const QStringList arguments = readmeArguments();
    ASSERT_FALSE(arguments.isEmpty()) << "README.md shows no `kvhost intents` line";
    ASSERT_EQ(arguments.first(), QStringLiteral("intents"));

    int code = -1;
    const QString output = runWithTodaysLog(
        QStringLiteral("医保交易意图|a1|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000007|金额=152.00|时间=%1 09:00:00\r\n"
                            "门诊结算：结帐ID=6002|流水号=MZ00000007|152|76|76|0|0|0|1124\r\n"
                            "医保交易意图|a2|住院结算|结帐ID=7001|病人ID=1001|主页ID=2|流水号=ZY00000003|金额=500.00|时间=%1 09:05:00\r\n"
                            "医保交易完成|a2|住院结算|已记录\r\n"
                            "医保交易意图|a3|入院登记|结帐ID=0|病人ID=1002|主页ID=3|流水号=|金额=|时间=%1 09:10:00\r\n"
                            "医保交易应答|a3|入院登记|流水号=ZY00000009|状态=OK\r\n"),
        arguments, code);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("门诊结算：结帐ID 6002，病人ID 1001，流水号 MZ00000007"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ZY00000003"))) << output.toStdString();
    // A registration's serial comes from the reply the log holds.
    EXPECT_TRUE(output.contains(QStringLiteral("入院登记：病人ID 1002，主页ID 3，流水号 ZY00000009"))) << output.toStdString();
}

// The rural scheme's open upload batch and clearing, and details the test
// client sent for a stay, are listed with their own remedy: the next
// upload, the next clearing.
TEST(HostProgram, IntentsTellsTheRuralRemedies) {
    int code = -1;
    const QStringList lines =
        runWithTodaysLog(
            QStringLiteral(
                "医保交易意图|r1|农合费用上传|结帐ID=0|病人ID=12|主页ID=10|流水号=|金额=|时间=%1 09:00:00|明细ID=9001,9002\r\n"
                "医保交易应答|r1|农合费用上传|流水号=|time out\r\n"
                "医保交易意图|r2|农合明细清空|结帐ID=0|病人ID=12|主页ID=10|流水号=1210|金额=|时间=%1 09:05:00\r\n"
                "医保交易应答|r2|农合明细清空|流水号=1210|time out\r\n"
                "医保交易意图|r3|农合测试上传|结帐ID=0|病人ID=12|主页ID=10|流水号=1210|金额=|时间=%1 09:10:00|明细ID=1\r\n"
                "医保交易应答|r3|农合测试上传|流水号=1210|status=true，detail=成功上传：1\r\n"),
            {QStringLiteral("intents")}, code)
            .split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("农合费用上传：病人ID 12，主页ID 10，流水号 （调用前未知），明细ID 9001,9002")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("下次上传"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("农合明细清空：病人ID 12，主页ID 10，流水号 1210"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("再次清空"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("农合测试上传：病人ID 12，主页ID 10，流水号 1210"))) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].contains(QStringLiteral("清空上传明细"))) << lines[5].toStdString();
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("医保中心"))) << line.toStdString();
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

    const HostRun r = kvhostIn(dir, {QStringLiteral("intents")});
    const QString& output = r.out;
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(output.contains(QStringLiteral("无法读取业务日志文件：%1").arg(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(yesterday)))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("没有未完成的医保交易"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("业务日志 %1.log 第1行写入中断，记录不完整：医保交易完成|2026121420").arg(today)))
        << output.toStdString();
}

// Another program holds today's day file's lock past the bound: the listing
// waits for it once (its proofs, which read the log after the open entries,
// and the completion of an entry they prove, which goes to that file, wait
// no second time: the entry is listed as closable), names the file and that
// another program holds it, and exits 1.  The bound is shortened for the
// test.
TEST(HostProgram, IntentsWaitsOnceForADayFileAnotherProgramHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Open registrations of yesterday, which their proof reads the log
    // after: one settled by another desk's registration of the stay for the
    // same person since.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    QFile before(dir.filePath(QStringLiteral("NHLOG/%1.log").arg(yesterday.toString(QStringLiteral("yyyy-MM-dd")))));
    const QString path = writeTodaysLog(dir, QStringLiteral("医保交易完成|x1|门诊结算|已记录\r\n"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write(QStringLiteral("医保交易意图|a1|入院登记|结帐ID=0|病人ID=1001|主页ID=60|流水号=|金额=|时间=%1 09:00:00|医保号=0101000001\r\n"
                                "医保交易意图|a2|入院登记|结帐ID=0|病人ID=1001|主页ID=61|流水号=|金额=|时间=%1 09:00:02\r\n"
                                "医保交易意图|b1|入院登记|结帐ID=0|病人ID=1001|主页ID=60|流水号=|金额=|时间=%1 09:00:04|医保号=0101000001\r\n"
                                "医保交易完成|b1|入院登记|已记录：流水号=ZY00000060\r\n")
                     .arg(yesterday.toString(QStringLiteral("yyyy-MM-dd")))
                     .toUtf8());
    before.close();
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo locked; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "the second process did not take the lock";
    constexpr int kBoundMs = 3000;

    QElapsedTimer took;
    took.start();
    const HostRun r = kvhostIn(dir, {QStringLiteral("intents")}, {QStringLiteral("KV_LOG_LOCK_WAIT_MS=%1").arg(kBoundMs)});
    const qint64 elapsed = took.elapsed();
    holder.closeWriteChannel();
    holder.waitForFinished(10000);

    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("无法读取业务日志文件：%1（另一程序占用该文件，已等待3秒）").arg(path)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[a1] "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("【可关闭：由b1关闭"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[a2] "))) << r.out.toStdString();
    EXPECT_GE(elapsed, kBoundMs);
    EXPECT_LT(elapsed, 2 * kBoundMs) << "waited for the held file more than once";
}

// A registration reconciled at the centre by hand: listed with its id,
// closed with who and why, then no longer listed; an unknown id, or a
// close without its operator or note, changes nothing.
TEST(HostProgram, IntentsClosesAnEntryReconciledByHand) {
    QTemporaryDir dir;
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = writeTodaysLog(
        dir, QStringLiteral("医保交易意图|k1|入院登记|结帐ID=0|病人ID=1002|主页ID=3|流水号=|金额=|时间=%1 09:10:00\r\n"
                            "医保交易意图|k2|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ7|金额=152.00|时间=%1 09:20:00\r\n"));
    ASSERT_FALSE(path.isEmpty());
    HostRun r = kvhostIn(dir, {QStringLiteral("intents")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("[k1] %1 09:10:00 入院登记：病人ID 1002，主页ID 3").arg(day))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[k2] "))) << r.out.toStdString();

    const QString before = fileText(path);
    struct Refused {
        const char* name;
        QStringList arguments;
    };
    const Refused refused[] = {
        {"unknown id", {"intents", "--close", "k9", "--by", "王会计", "--note", "已核对"}},
        {"no operator", {"intents", "--close", "k1", "--note", "已核对"}},
        {"no note", {"intents", "--close", "k1", "--by", "王会计"}},
    };
    for (const Refused& c : refused) {
        r = kvhostIn(dir, c.arguments);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(fileText(path), before) << c.name;
    }

    r = kvhostIn(dir, {QStringLiteral("intents"), QStringLiteral("--close"), QStringLiteral("k1"), QStringLiteral("--by"),
                       QStringLiteral("王会计"), QStringLiteral("--note"), QStringLiteral("中心已撤销该登记|核对单12")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString after = fileText(path);
    ASSERT_TRUE(after.startsWith(before));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^医保交易完成\\|k1\\|入院登记\\|人工核对：操作员=王会计，时间=\\d{4}-\\d\\d-\\d\\d "
                                                  "\\d\\d:\\d\\d:\\d\\d，说明=中心已撤销该登记｜核对单12\r\n$"))
                    .match(after.mid(before.size()))
                    .hasMatch())
        << after.mid(before.size()).toStdString();

    r = kvhostIn(dir, {QStringLiteral("intents")});
    EXPECT_FALSE(r.out.contains(QStringLiteral("[k1]"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[k2]"))) << r.out.toStdString();
}

// One entry per family whose desk is gone and that what is stored since shows
// settled, beside one of each family about an object no one touched since:
// the listing closes the first kind, each with its reason, and lists the
// others.  Without the host database only what the log itself proves is
// closed: the cancel, which needs the stay's registration, stays listed.
TEST(HostProgram, IntentsClosesWhatIsProvedSettledAndListsTheRest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("host.db"));
    ASSERT_EQ(kvhostIn(dir, {QStringLiteral("sql"), QStringLiteral("--db"), db, QStringLiteral("--init"),
                             QStringLiteral("--demo")})
                  .code,
              0);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = writeTodaysLog(
        dir, QStringLiteral(
            // A registration hung while another desk registered the stay.
            "医保交易意图|a1|入院登记|结帐ID=0|病人ID=1001|主页ID=50|流水号=|金额=|时间=%1 09:00:00|医保号=0101000001\r\n"
            "医保交易意图|b1|入院登记|结帐ID=0|病人ID=1001|主页ID=50|流水号=|金额=|时间=%1 09:00:04|医保号=0101000001\r\n"
            "医保交易应答|b1|入院登记|流水号=ZY00000050|状态=1；返回=ZY00000050；时间=%1 09:00:05\r\n"
            "医保交易完成|b1|入院登记|已记录：流水号=ZY00000050\r\n"
            "医保交易意图|a2|入院登记|结帐ID=0|病人ID=1001|主页ID=51|流水号=|金额=|时间=%1 09:01:00\r\n"
            // A cancel hung while another desk cancelled the same registration.
            "医保交易意图|c1|入院登记撤销|结帐ID=0|病人ID=1001|主页ID=52|流水号=ZY00000052|金额=|时间=%1 09:02:00\r\n"
            "医保交易意图|d1|入院登记撤销|结帐ID=0|病人ID=1001|主页ID=52|流水号=ZY00000052|金额=|时间=%1 09:02:04\r\n"
            "医保交易应答|d1|入院登记撤销|流水号=ZY00000052|状态=1；返回=；时间=%1 09:02:05\r\n"
            "医保交易完成|d1|入院登记撤销|已记录\r\n"
            "医保交易意图|c2|入院登记撤销|结帐ID=0|病人ID=1001|主页ID=53|流水号=ZY00000053|金额=|时间=%1 09:03:00\r\n"
            // An item match timed out; another desk's call for the item was stored after it.
            "医保交易意图|m1|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:04:00|明细ID=106|险类=697|大类=03\r\n"
            "医保交易应答|m1|项目匹配上传|流水号=|time out；时间=%1 09:04:30\r\n"
            "医保交易意图|n1|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:04:40|明细ID=106|险类=697|大类=03\r\n"
            "医保交易应答|n1|项目匹配上传|流水号=|status=true；时间=%1 09:04:41\r\n"
            "医保交易完成|n1|项目匹配上传|已记录\r\n"
            "医保交易意图|m2|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:05:00|明细ID=107|险类=697|大类=03\r\n"
            // An item moved to big class 04 whose write failed; another desk's removal under 03
            // was stored after it: the scheme still holds the match under 04.
            "医保交易意图|m3|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:05:10|明细ID=108|险类=697|大类=04\r\n"
            "医保交易应答|m3|项目匹配上传|流水号=|status=true；时间=%1 09:05:11\r\n"
            "医保交易意图|n3|项目匹配取消|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:05:20|明细ID=108|险类=697|大类=03\r\n"
            "医保交易应答|n3|项目匹配取消|流水号=|status=true；时间=%1 09:05:21\r\n"
            "医保交易完成|n3|项目匹配取消|已记录\r\n"
            // An earlier build's item entry, without its big class, and a stored call for the item since.
            "医保交易意图|m4|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:05:30|明细ID=109|险类=697\r\n"
            "医保交易应答|m4|项目匹配上传|流水号=|time out；时间=%1 09:05:31\r\n"
            "医保交易意图|n4|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:05:40|明细ID=109|险类=697|大类=03\r\n"
            "医保交易应答|n4|项目匹配上传|流水号=|status=true；时间=%1 09:05:41\r\n"
            "医保交易完成|n4|项目匹配上传|已记录\r\n"
            // A fee-upload batch killed in flight, then the stay cleared.
            "医保交易意图|u1|农合费用上传|结帐ID=0|病人ID=12|主页ID=10|流水号=|金额=|时间=%1 09:06:00|明细ID=9001,9002\r\n"
            "医保交易意图|k1|农合明细清空|结帐ID=0|病人ID=12|主页ID=10|流水号=1210|金额=|时间=%1 09:06:30\r\n"
            "医保交易应答|k1|农合明细清空|流水号=1210|detail=成功；时间=%1 09:06:31\r\n"
            "医保交易完成|k1|农合明细清空|已清空\r\n"
            "医保交易意图|u2|农合费用上传|结帐ID=0|病人ID=12|主页ID=11|流水号=|金额=|时间=%1 09:07:00|明细ID=9003\r\n"));
    ASSERT_FALSE(path.isEmpty());
    const QStringList untouched{QStringLiteral("a2"), QStringLiteral("c2"), QStringLiteral("m2"), QStringLiteral("m3"),
                                QStringLiteral("m4"), QStringLiteral("u2")};

    HostRun r = kvhostIn(dir, {QStringLiteral("intents")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const QString& id : untouched + QStringList{QStringLiteral("c1")})
        EXPECT_TRUE(r.out.contains(QStringLiteral("[%1] ").arg(id))) << id.toStdString() << "\n" << r.out.toStdString();
    for (const char* id : {"a1", "m1", "u1"})
        EXPECT_FALSE(r.out.contains(QStringLiteral("[%1] ").arg(QString::fromUtf8(id)))) << id << "\n" << r.out.toStdString();

    r = kvhostIn(dir, {QStringLiteral("intents"), QStringLiteral("--db"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const QString& id : untouched)
        EXPECT_TRUE(r.out.contains(QStringLiteral("[%1] ").arg(id))) << id.toStdString() << "\n" << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("[c1] "))) << r.out.toStdString();
    // The earlier build's item entry says why no save closes it.
    EXPECT_TRUE(r.out.contains(QStringLiteral("该记录未记医保大类，保存后不会自动关闭"))) << r.out.toStdString();

    struct Closed {
        const char* id;
        const char* why;
    };
    const Closed closed[] = {
        {"a1", "|入院登记|由b1关闭：该次住院已重新登记（流水号：ZY00000050）"},
        {"c1", "|入院登记撤销|由d1关闭：该次住院的医保登记（流水号：ZY00000052）已由其他操作员撤销并记录"},
        {"m1", "|项目匹配上传|由n1关闭：该项目的对码已重新上传并保存"},
        {"u1", "|农合费用上传|由k1关闭：该次住院的上传明细已在此后清空（流水号：1210）"},
    };
    const QString log = fileText(path);
    for (const Closed& c : closed)
        EXPECT_TRUE(log.contains(QStringLiteral("医保交易完成|%1%2").arg(QString::fromUtf8(c.id), QString::fromUtf8(c.why))))
            << c.id << "\n" << log.toStdString();
    for (const QString& id : untouched) EXPECT_FALSE(log.contains(QStringLiteral("医保交易完成|%1|").arg(id))) << id.toStdString();
}

// A registration whose desk is gone and a later registration of the same
// stay recorded after it: the listing closes the earlier entry only when both
// lines name the same 医保号 (the centre keeps another person's registration
// open); a line naming none proves nothing either way.
TEST(HostProgram, IntentsClosesAnEarlierRegistrationOnlyForTheSamePerson) {
    QTemporaryDir dbDir;
    ASSERT_TRUE(dbDir.isValid());
    const QString db = dbDir.filePath(QStringLiteral("host.db"));
    ASSERT_EQ(kvhostIn(dbDir, {QStringLiteral("sql"), QStringLiteral("--db"), db, QStringLiteral("--init")}).code, 0);
    const struct {
        const char* name;
        const char* earlier;  // the earlier line's person ("" = an earlier build's line, none)
        const char* later;    // the later registration's person
        bool listed;
    } rows[] = {
        {"another person registered the stay since", "0300003292", "0101000001", true},
        {"the same person registered the stay since", "0300003292", "0300003292", false},
        {"the earlier line names no person", "", "0300003292", true},
        {"the later line names no person", "0300003292", "", true},
    };
    const auto person = [](const char* no) {
        return *no ? QStringLiteral("|医保号=") + QString::fromUtf8(no) : QString();
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = writeTodaysLog(
            dir, QStringLiteral("医保交易意图|e1|入院登记|结帐ID=0|病人ID=3291|主页ID=1|流水号=|金额=|时间=%1 09:00:00") +
                     person(r.earlier) +
                     QStringLiteral("\r\n"
                                    "医保交易意图|r1|入院登记|结帐ID=0|病人ID=3291|主页ID=1|流水号=|金额=|时间=%1 09:10:00") +
                     person(r.later) +
                     QStringLiteral("\r\n"
                                    "医保交易应答|r1|入院登记|流水号=ZY00000002|状态=1；返回=ZY00000002；时间=%1 09:10:01\r\n"
                                    "医保交易完成|r1|入院登记|已记录：流水号=ZY00000002\r\n"));
        ASSERT_FALSE(path.isEmpty());
        const HostRun run = kvhostIn(dir, {QStringLiteral("intents"), QStringLiteral("--db"), db});
        EXPECT_EQ(run.out.contains(QStringLiteral("[e1] ")), r.listed) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(fileText(path).contains(QStringLiteral("医保交易完成|e1|入院登记|由r1关闭：该次住院已重新登记（流水号：ZY00000002）")),
                  !r.listed)
            << fileText(path).toStdString();
    }
}

// A log the listing cannot write to (the day file made immutable): the
// entry its proof shows settled is still listed, marked as closable with
// what closes it, and the listing does not fail.
TEST(HostProgram, IntentsListsAProvenEntryAsClosableWhereTheLogCannotBeWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = writeTodaysLog(
        dir, QStringLiteral("医保交易意图|a1|入院登记|结帐ID=0|病人ID=1001|主页ID=60|流水号=|金额=|时间=%1 09:00:00|医保号=0101000001\r\n"
                            "医保交易意图|b1|入院登记|结帐ID=0|病人ID=1001|主页ID=60|流水号=|金额=|时间=%1 09:00:04|医保号=0101000001\r\n"
                            "医保交易完成|b1|入院登记|已记录：流水号=ZY00000060\r\n"));
    ASSERT_FALSE(path.isEmpty());
    const auto chattr = [&](const char* flag) {
        QProcess p;
        p.start(QStringLiteral("chattr"), {QString::fromUtf8(flag), path});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!chattr("+i")) {
        chattr("-i");
        GTEST_SKIP() << "the file system here cannot make the business log immutable";
    }
    const HostRun r = kvhostIn(dir, {QStringLiteral("intents")});
    ASSERT_TRUE(chattr("-i"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[a1] %1 09:00:00 入院登记：病人ID 1001，主页ID 60，流水号 （调用前未知），"
                                              "医保号 0101000001【可关闭：由b1关闭：该次住院已重新登记（流水号：ZY00000060），医保中心未保留此前的登记；"
                                              "业务日志无法写入，未能关闭】")
                                   .arg(day)))
        << r.out.toStdString();

    // Writable again, the next listing closes it.
    const HostRun again = kvhostIn(dir, {QStringLiteral("intents")});
    EXPECT_FALSE(again.out.contains(QStringLiteral("[a1]"))) << again.out.toStdString();
}

}  // namespace

namespace {

// Two change-upload batches of the disease matching whose desks are gone:
// one whose diseases the class's change log no longer holds (another
// desk's 修改上传 sent them), one whose disease is still logged.  The
// listing with the host database closes the first by its proof; without
// the database, and for the second, they stay listed.
TEST(HostProgram, IntentsClosesAChangeUploadBatchWhoseEntriesLeftTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("host.db"));
    ASSERT_EQ(kvhostIn(dir, {QStringLiteral("sql"), QStringLiteral("--db"), db, QStringLiteral("--init")}).code, 0);
    ASSERT_EQ(kvhostIn(dir, {QStringLiteral("sql"), QStringLiteral("--db"), db,
                             QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) "
                                            "VALUES (697,1003,5003,Sysdate,'INSERT','病种对码')")})
                  .code,
              0);
    const QString path = writeTodaysLog(
        dir, QStringLiteral(
                 "医保交易意图|e1|农合病种对码上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:00:00|明细ID=1001,1002|险类=697\r\n"
                 "医保交易应答|e1|农合病种对码上传|流水号=|time out；时间=%1 09:00:30\r\n"
                 "医保交易意图|e2|农合病种对码上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%1 09:01:00|明细ID=1003|险类=697\r\n"
                 "医保交易应答|e2|农合病种对码上传|流水号=|time out；时间=%1 09:01:30\r\n"));
    ASSERT_FALSE(path.isEmpty());

    HostRun r = kvhostIn(dir, {QStringLiteral("intents")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[e1] "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[e2] "))) << r.out.toStdString();

    r = kvhostIn(dir, {QStringLiteral("intents"), QStringLiteral("--db"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("[e1] "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[e2] "))) << r.out.toStdString();
    const QString log = fileText(path);
    EXPECT_TRUE(log.contains(QStringLiteral("医保交易完成|e1|农合病种对码上传|已结清：对照日志中已没有这批病种对码"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("医保交易完成|e2|"))) << log.toStdString();
}

}  // namespace
