// What the trace keeps of the business log is trusted only while the day
// file is provably the one it read; another process's call just past its
// reply is in flight while that process runs; what a crash left of a
// summary's write is cleared at start-up.
#include "journal_fixture.h"

#include "platform/core/process.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kv;

namespace {

// Calls of the day, another machine's, each opened and closed: checkouts
// 6101 on.
QByteArray charges(int n) {
    QByteArray out;
    for (int k = 1; k <= n; ++k)
        out += QStringLiteral("医保交易意图|c%1|门诊结算|结帐ID=%2|病人ID=1001|主页ID=0|流水号=MZ%1|金额=10.00|"
                              "时间=2026-12-14 09:00:00|主机=另一台电脑|进程=4242|进程启动=1\r\n"
                              "医保交易应答|c%1|门诊结算|流水号=MZ%1|状态=1\r\n医保交易完成|c%1|门诊结算|已记录\r\n")
                   .arg(QString::number(k), QString::number(6100 + k))
                   .toUtf8();
    return out;
}

QByteArray tenCharges() { return charges(10); }

// The call whose completion starts last at least `distance` bytes before
// the end of `bytes` (as charges() writes them).
int completionBefore(const QByteArray& bytes, qsizetype distance) {
    int found = 0;
    for (int k = 1;; ++k) {
        const qsizetype at = bytes.indexOf(QStringLiteral("医保交易完成|c%1|").arg(k).toUtf8());
        if (at < 0 || at > bytes.size() - distance) return found;
        found = k;
    }
}

QByteArray withoutLastLines(QByteArray bytes, int n) {
    for (int k = 0; k < n; ++k) {
        bytes.chop(2);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    return bytes;
}

QStringList ids(const std::vector<journal::Intent>& open) {
    QStringList out;
    for (const journal::Intent& i : open) out << i.id + (i.torn ? QStringLiteral("*") : QString());
    out.sort();
    return out;
}

// A start-up in a process that may write no file longer than `bytes`: one
// that would is ended by the system in the middle of the write.
[[noreturn]] void startUpWritingNoMoreThan(rlim_t bytes) {
    const rlimit noCore{0, 0}, limit{bytes, bytes};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    journal::forget();
    journal::rescan();
    std::_Exit(0);
}

// A running process has read the day file of ten charges; then the file is
// changed under it, and another desk may append its open call.  The next
// touch of the checkout shows what a fresh process finds.
TEST_F(TornLog, AKeptPlaceIsReadOnOnlyWhileTheFileIsProvablyTheOneRead) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the other desk shares the log folder
    // Another desk's charge of checkout 6002: its registration recorded, its
    // settlement accepted by the centre, the desk gone before the
    // hospital's writes.
    auto otherDeskGoneAfterTheCentreAccepted = [] {
        journal::Intent registration;
        registration.what = QStringLiteral("门诊登记");
        registration.patient = 1001;
        journal::begin(registration);
        registration.serial = QStringLiteral("MZ00000001");
        journal::replied(registration, QStringLiteral("状态=1"));
        journal::recorded(registration, QStringLiteral("已登记：流水号=MZ00000001"));
        journal::Intent settlement = reversal();
        settlement.what = QStringLiteral("门诊结算");
        journal::begin(settlement);
        journal::replied(settlement, QStringLiteral("状态=1"));
        std::_Exit(0);
    };
    const QByteArray path = QFile::encodeName(dayFile());
    struct stat read {};
    // Written over in place: the same file, as a copy put back over it.
    auto writeOver = [&](const QByteArray& bytes) {
        QFile f(dayFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        ASSERT_TRUE(f.resize(bytes.size()));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool otherDesk;      // the other desk's settlement of checkout 6002 is appended afterwards
        long long checkout;  // the checkout the next touch names
        int calls = 10;      // the calls the file holds when read
    };
    // One completion's id changed in place `distance` bytes before the place
    // read, the file's times put back: its call is open again.
    const QByteArray forty = charges(40);
    auto reopenedAt = [&](qsizetype distance) {
        const int k = completionBefore(forty, distance);
        return std::pair<int, std::function<void()>>{k, [&, k] {
                                                         QByteArray bytes = forty;
                                                         bytes.replace(QStringLiteral("医保交易完成|c%1|").arg(k).toUtf8(),
                                                                       QStringLiteral("医保交易完成|x%1|").arg(k).toUtf8());
                                                         writeOver(bytes);
                                                         const timespec times[2] = {read.st_atim, read.st_mtim};
                                                         ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
                                                     }};
    };
    const auto [at100, change100] = reopenedAt(100);
    const auto [at600, change600] = reopenedAt(600);
    const auto [at3k, change3k] = reopenedAt(3 << 10);
    ASSERT_GT(at3k, 1);
    ASSERT_LT(at3k, at600);
    const Case cases[] = {
        {"a copy four lines shorter put back over it, then grown past the place read",
         [&] { writeOver(withoutLastLines(tenCharges(), 4)); }, true, 6002},
        {"cut by 450 bytes, then grown",
         [&] {
             QFile f(dayFile());
             ASSERT_TRUE(f.resize(f.size() - 450));
         },
         true, 6002},
        {"one completion's id changed in place, the file's times put back",
         [&] {
             QByteArray bytes = tenCharges();
             bytes.replace("医保交易完成|c3|", "医保交易完成|x3|");
             writeOver(bytes);
             const timespec times[2] = {read.st_atim, read.st_mtim};  // touch -r
             ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         },
         false, 6103},
        {"a byte changed 100 bytes before the place read, times put back, then grown by another desk", change100,
         true, 6100 + at100, 40},
        {"a byte changed 600 bytes before the place read, times put back, then grown by another desk", change600,
         true, 6100 + at600, 40},
        {"a byte changed 3 KB before the place read, times put back, then grown by another desk", change3k, true,
         6100 + at3k, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        journal::forget();
        appendRaw(charges(c.calls));
        ASSERT_TRUE(journal::openFor(c.checkout, 1001, 0).empty());  // a touch: the file is read
        ASSERT_EQ(::stat(path.constData(), &read), 0);
        QThread::msleep(50);  // a change now is stamped with a later time
        c.change();
        if (c.otherDesk) {
            EXPECT_EXIT(otherDeskGoneAfterTheCentreAccepted(), ::testing::ExitedWithCode(0), "");
            ASSERT_GT(QFileInfo(dayFile()).size(), qint64(read.st_size));
        }
        const QStringList touched = ids(journal::openFor(c.checkout, 1001, 0));
        const journal::Findings running = journal::rescanAll();
        journal::forget();  // a fresh process
        const QStringList freshTouch = ids(journal::openFor(c.checkout, 1001, 0));
        const journal::Findings fresh = journal::rescanAll();
        EXPECT_EQ(touched.size(), 1) << touched.join(u',').toStdString();
        EXPECT_EQ(touched, freshTouch);
        EXPECT_EQ(ids(running.open), ids(fresh.open));
        EXPECT_EQ(running.torn.size(), fresh.torn.size());
        EXPECT_TRUE(running.unreadable.isEmpty());
    }
}

// Another process of this machine between its call's reply and the
// completion (the hospital's writes): a start-up lists nothing while it
// runs, and lists the call once it is killed.  In this process, the thread
// that made a call has left it when it looks; to another thread the call is
// still in flight.
TEST_F(TornLog, ACallJustPastItsReplyIsInFlightWhileItsProcessRuns) {
    journal::note(QStringLiteral("本机开始"));
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        journal::Intent i = reversal();
        i.what = QStringLiteral("门诊结算");
        i.checkout = 6004;
        journal::begin(i);
        journal::replied(i, QStringLiteral("状态=1"));
        for (;;) ::pause();
    }
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{other};
    ASSERT_TRUE(test::waitUntil([&] { return contents().contains(QStringLiteral("医保交易应答|").toUtf8()); }, 30000));

    journal::forget();  // a start-up
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(journal::openFor(6004, 1001, 0).empty());
    ASSERT_EQ(::kill(other, SIGKILL), 0);
    ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    const std::vector<journal::Intent> running = journal::openFor(6004, 1001, 0);
    journal::forget();
    const std::vector<journal::Intent> afterwards = journal::rescan();
    ASSERT_EQ(afterwards.size(), 1u);
    EXPECT_EQ(afterwards[0].checkout, 6004);
    EXPECT_TRUE(afterwards[0].replied);
    EXPECT_EQ(ids(running), ids(afterwards));

    journal::Intent mine = reversal();
    mine.checkout = 6005;
    journal::begin(mine);
    journal::replied(mine, QStringLiteral("状态=1"));
    EXPECT_EQ(ids(journal::openFor(6005, 1001, 0)), QStringList{mine.id});
    std::thread another([] { EXPECT_TRUE(journal::openFor(6005, 1001, 0).empty()); });
    another.join();
    journal::recorded(mine);
    EXPECT_TRUE(journal::openFor(6005, 1001, 0).empty());
}

// Which replied calls are in flight: the reply's time against the grace,
// a clock set back, the process gone, a reply without its time.
TEST(InFlightAfterItsReply, OnlyARecentReplyOfARunningProcessKeepsTheCallInFlight) {
    const QDateTime now = QDateTime::currentDateTime();
    auto at = [&](qint64 seconds) { return now.addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    const QString longAgo = at(-journal::kInFlightSeconds - 60);
    struct Case {
        const char* name;
        QString host;
        long long pid;
        QString repliedAt;
        bool inFlight;
    };
    const Case cases[] = {
        {"another machine, replied 5 s ago", QStringLiteral("另一台电脑"), 4242, at(-5), true},
        {"another machine, replied past the grace", QStringLiteral("另一台电脑"), 4242,
         at(-journal::kReplyGraceSeconds - 5), false},
        {"another machine, reply dated two days ahead", QStringLiteral("另一台电脑"), 4242, at(2 * 86400), false},
        {"another machine, reply without its time", QStringLiteral("另一台电脑"), 4242, QString(), false},
        {"a process of this machine that is gone, replied 5 s ago", currentProcess().host, 0x7ffffff0, at(-5), false},
    };
    for (const Case& c : cases) {
        journal::Intent i;
        i.host = c.host;
        i.pid = c.pid;
        i.processStart = QStringLiteral("1");
        i.time = longAgo;  // a call that took long: the intent's own time no longer counts
        i.replied = true;
        i.repliedAt = c.repliedAt;
        EXPECT_EQ(journal::inFlight(i, now), c.inFlight) << c.name;
    }
}

// A closed day's summary whose write was killed part-way (the file size
// limit reached: the process ends inside the write), next to temporaries
// of other writers: the next start-up removes those left by a crash, the one
// after finds none, and both list the same.
TEST_F(TornLog, ASummaryWriteKilledPartWayLeavesNoTemporary) {
    GTEST_FLAG_SET(death_test_style, "fast");
    businesslog::setDateSource([] { return QDate(2026, 12, 12); });
    QDir().mkpath(folder);
    auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(businesslog::dayFileIn(folder, QDate(2026, 12, 10)),
          QStringLiteral("医保交易意图|d1|门诊结算|结帐ID=6001|病人ID=1001|主页ID=0|流水号=MZ1|金额=1.00|"
                         "时间=2026-12-10 09:00:00\r\n医保交易完成|d1|门诊结算|已记录\r\n")
              .toUtf8());
    write(businesslog::dayFileIn(folder, QDate(2026, 12, 11)),
          QStringLiteral("医保交易意图|o1|门诊结算|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ2|金额=2.00|"
                         "时间=2026-12-11 09:00:00\r\n")
              .toUtf8());
    QThread::msleep(120);  // later than the disk's time stamp step: the closed day is summarised
    const QDir trace(folder + QStringLiteral("/.trace"));
    EXPECT_EXIT(startUpWritingNoMoreThan(40), ::testing::KilledBySignal(SIGXFSZ), "");
    ASSERT_EQ(trace.entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 1);
    ASSERT_FALSE(trace.exists(QStringLiteral("2026-12-10.sum")));

    // A process of this machine that runs (the one that started the tests),
    // named without its start.
    const QString live =
        QStringLiteral("2026-12-10.sum.%1.%2..tmp").arg(currentProcess().host, QString::number(::getppid()));
    const QString elsewhere = QStringLiteral("2026-12-10.sum.另一台电脑.4242.1.tmp");
    const QStringList left = {
        QStringLiteral("2026-12-10.sum.%1.tmp").arg(0x7ffffff0),         // an earlier build's, its process gone
        QStringLiteral("2026-12-10.sum.另一台电脑.4243.1.tmp"),             // another machine's, long ago
    };
    for (const QString& name : left + QStringList{live, elsewhere}) write(trace.filePath(name), "KVTS");
    {
        QFile old(trace.filePath(left[1]));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    QStringList listed;
    for (int startUp = 0; startUp < 2; ++startUp) {
        SCOPED_TRACE(startUp);
        journal::forget();
        const journal::Findings f = journal::rescanAll();
        EXPECT_EQ(ids(f.open), QStringList{QStringLiteral("o1")});
        EXPECT_TRUE(f.torn.empty());
        QStringList temporaries = trace.entryList({QStringLiteral("*.tmp")}, QDir::Files);
        temporaries.sort();
        QStringList kept{live, elsewhere};
        kept.sort();
        EXPECT_EQ(temporaries, kept);
        EXPECT_TRUE(trace.exists(QStringLiteral("2026-12-10.sum")));
    }
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'\n').toStdString();
}

}  // namespace
