/*
 * Tests the business log, which appends each entry as UTF-8 text ending in CRLF to a per-day file
 * named yyyy-MM-dd.log, or to a named file, inside a folder read from the settings store. The
 * fixture points the store's key at a folder that does not exist yet, and it swaps the date source
 * for a member so a test can change the day. The tests cover how the folder and file are made and
 * their permissions, the refusal of names that leave the folder, and rereading the folder at each
 * write. They also cover remaking a day file that was removed, keeping concurrent writers' entries
 * whole, and giving up within a set wait on another process's lock, which the journal scan then
 * reports.
 */
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"

#include "platform/core/error.h"
#include "platform/settings/registry.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

using namespace kv;

namespace {

class BusinessLog : public ::testing::Test {
protected:
    test::TempSettings settings;
    QTemporaryDir root;
    // Both logs and NHLOG are missing at first, so the first write has to create the whole path
    // under the temporary root.
    QString folder = root.filePath(QStringLiteral("logs/NHLOG"));
    QDate day{2024, 3, 6};

    void SetUp() override {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), folder);
        // The lambda reads day on every call, so assigning day inside a test moves later entries
        // to another file; TearDown clears the source because the lambda holds this, which stops
        // being valid once the fixture is gone.
        businesslog::setDateSource([this] { return day; });
    }
    void TearDown() override { businesslog::setDateSource({}); }

    QByteArray contents(const QString& name) const {
        QFile f(folder + u'/' + name);
        // A missing file gives the marker "<missing>", so it never compares equal to an expected
        // empty log.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

}  // namespace

TEST_F(BusinessLog, FirstEntryCreatesOwnerOnlyFolderAndDayFile) {
    ASSERT_FALSE(QFileInfo::exists(folder));
    WriteLog(QStringLiteral("入院登记错误：ORA-1"));
    const QFileInfo dir(folder);
    ASSERT_TRUE(dir.isDir());
    // The mask 0x0777 keeps the user, group and other bits and drops the owner bits, so the folder
    // must come out readable, writable and searchable by the user alone.
    EXPECT_EQ(dir.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QFileInfo file(folder + QStringLiteral("/2024-03-06.log"));
    ASSERT_TRUE(file.isFile());
    EXPECT_EQ(file.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(contents("2024-03-06.log"), QStringLiteral("入院登记错误：ORA-1\r\n").toUtf8());
}

TEST_F(BusinessLog, EntriesAppendInOrderAndTheNextDayStartsANewFile) {
    WriteLog(QStringLiteral("one"));
    WriteLog(QStringLiteral("入参:\r\n<params>\r\n</params>"));
    WriteLog(QString());
    day = QDate(2024, 3, 7);
    WriteLog(QStringLiteral("three"));
    // Embedded CRLFs are written unchanged, and the empty entry still adds its own CRLF, which
    // gives the final blank line.
    EXPECT_EQ(contents("2024-03-06.log"), QByteArray("one\r\n") + QStringLiteral("入参:").toUtf8()
                                              + "\r\n<params>\r\n</params>\r\n\r\n");
    EXPECT_EQ(contents("2024-03-07.log"), "three\r\n");
}

TEST_F(BusinessLog, NamedFileInsideTheFolder) {
    // A second argument replaces the day file, so no dated file is created.
    WriteLog(QStringLiteral("x"), QStringLiteral("abc.txt"));
    EXPECT_EQ(contents("abc.txt"), "x\r\n");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/2024-03-06.log")));
}

TEST_F(BusinessLog, FileNamesThatLeaveTheFolderAreRefused) {
    // Either kind of slash, "." and ".." all throw before anything is written, which the check on
    // logs/escape.log confirms.
    for (const char* name : {"../escape.log", "a/b.log", "a\\b.log", "..", "."}) {
        EXPECT_THROW(WriteLog(QStringLiteral("x"), QString::fromUtf8(name)), Error) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("logs/escape.log"))));
}

TEST_F(BusinessLog, AFileWhereTheFolderShouldBeIsAnError) {
    // A plain file sitting at the folder's path makes the write throw, and it does not write
    // anywhere else.
    QDir().mkpath(root.filePath(QStringLiteral("logs")));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(WriteLog(QStringLiteral("x")), Error);
}

TEST_F(BusinessLog, DefaultFolderIsNextToTheSettingsStore) {
    // With the section deleted, folder() falls back to NHLOG beside the settings file.
    registry::DeleteSetting(QString::fromUtf8(businesslog::kSettingsApp),
                            QString::fromUtf8(businesslog::kSettingsSection));
    const QString expected = QFileInfo(settings.path()).absolutePath() + QStringLiteral("/NHLOG");
    EXPECT_EQ(businesslog::folder(), expected);
    WriteLog(QStringLiteral("d"));
    EXPECT_TRUE(QFileInfo(expected + QStringLiteral("/2024-03-06.log")).isFile());
}

TEST_F(BusinessLog, AChangedFolderIsHonouredOnTheNextWrite) {
    const QString second = root.filePath(QStringLiteral("second")), third = root.filePath(QStringLiteral("其他/third"));
    WriteLog(QStringLiteral("a"));
    // Changed by this process.
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), second);
    // A setting saved by this process takes effect on the very next write, without a restart.
    WriteLog(QStringLiteral("b"));
    // Changed in the store's file by another writer.
    {
        QSettings other(settings.path(), QSettings::IniFormat);
        other.setValue(QString::fromUtf8(businesslog::kSettingsApp) + u'/' + QString::fromUtf8(businesslog::kSettingsSection)
                           + u'/' + QString::fromUtf8(businesslog::kSettingsKey),
                       third);
        other.sync();
    }
    // appendSynced has to see a value another writer put into the store's file.
    businesslog::appendSynced(QStringLiteral("c"));
    // A store path set anew is read again.
    test::TempSettings another;
    const QString fourth = QFileInfo(another.path()).absolutePath() + QStringLiteral("/NHLOG");
    EXPECT_EQ(businesslog::folder(), fourth);
    WriteLog(QStringLiteral("d"));

    // The first folder keeps only "a", which shows that each later entry went to the folder
    // current at its write.
    EXPECT_EQ(contents("2024-03-06.log"), "a\r\n");
    for (const auto& [dir, entry] : {std::pair{second, "b"}, std::pair{third, "c"}, std::pair{fourth, "d"}}) {
        QFile f(dir + QStringLiteral("/2024-03-06.log"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << dir.toStdString();
        EXPECT_EQ(f.readAll(), QByteArray(entry) + "\r\n");
    }
}

// The day's file stays open between entries; one removed, moved away or
// taken with its folder meanwhile is made again at its name by the next.
TEST_F(BusinessLog, ADayFileGoneSinceTheLastEntryIsMadeAgain) {
    const QString name = QStringLiteral("2024-03-06.log"), path = folder + u'/' + name;
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"removed", [&] { QFile::remove(path); }},
        {"moved away", [&] { QFile::rename(path, path + QStringLiteral(".old")); }},
        {"its folder removed", [&] { QDir(folder).removeRecursively(); }},
    };
    // Each case writes "a" so the file is open, spoils it, and then expects a fresh file with only
    // "b" and "c"; removing the folder afterwards lets the next case start clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLog(QStringLiteral("a"));
        c.spoil();
        WriteLog(QStringLiteral("b"));
        businesslog::appendSynced(QStringLiteral("c"));
        EXPECT_EQ(contents(name), "b\r\nc\r\n");
        QDir(folder).removeRecursively();
    }
}

TEST_F(BusinessLog, ConcurrentWritersNeitherLoseNorInterleaveEntries) {
    constexpr int kThreads = 8, kEntries = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                WriteLog(QStringLiteral("T%1-%2-").arg(t).arg(i, 4, 10, QLatin1Char('0')) + QString(3000, QChar(u'a' + t)));
        });
    }
    for (auto& th : threads) th.join();

    const QList<QByteArray> lines = contents("2024-03-06.log").split('\n');
    // Splitting on '\n' leaves one empty piece after the final break: 8 × 300 entries give 2401
    // pieces.
    ASSERT_EQ(lines.size(), kThreads * kEntries + 1);  // the text ends with a line break
    std::vector<int> next(kThreads, 0);
    for (int k = 0; k < kThreads * kEntries; ++k) {
        const QString line = QString::fromUtf8(lines[k]);
        ASSERT_TRUE(line.endsWith(u'\r')) << k;
        // The thread index lies between 'T' and the first '-': "T3-0007-ddd…\r" gives 3.
        const int t = line.mid(1, line.indexOf(u'-') - 1).toInt();
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // next[t] checks that each thread's entries appear whole and in the order that thread
        // wrote them, whatever the interleaving between threads.
        EXPECT_EQ(line, QStringLiteral("T%1-%2-").arg(t).arg(next[t], 4, 10, QLatin1Char('0'))
                            + QString(3000, QChar(u'a' + t)) + u'\r');
        ++next[t];
    }
}

// A second process holds the day file's lock (stopped, or stalled in a
// write to a shared folder): an append and a scan each wait for it only
// within the bound, then say which file another program holds.
TEST_F(BusinessLog, AnotherProgramsLockOnTheDayFileIsWaitedForWithinTheBoundThenNamed) {
    WriteLog(QStringLiteral("before"));
    const QString path = folder + QStringLiteral("/2024-03-06.log");
    QProcess holder;
    // flock holds an exclusive lock on the day file while sh prints "locked" and cat blocks on
    // stdin, so ready output means the lock is taken; closing the write channel ends cat and frees
    // the lock.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo locked; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "the second process did not take the lock";
    const auto bound = std::chrono::milliseconds(300);
    businesslog::setLockWait(bound);
    struct Restore {
        // The destructor puts the wait back at 120 s even when an ASSERT returns early.
        ~Restore() { businesslog::setLockWait(std::chrono::seconds(120)); }
    } restore;

    QElapsedTimer waited;
    waited.start();
    try {
        WriteLog(QStringLiteral("while held"));
        ADD_FAILURE() << "the append went on under another program's lock";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("另一程序占用"))) << e.description().toStdString();
    }
    // The refusal came only after the full bound had been waited.
    EXPECT_GE(waited.elapsed(), bound.count());
    // What the refused call still writes does not wait a second time.
    waited.restart();
    EXPECT_THROW(WriteLog(QStringLiteral("its closing line")), Error);
    // The follow-up write that the refused call triggers fails faster than the bound, so the wait
    // is not paid twice.
    EXPECT_LT(waited.elapsed(), bound.count());

    // forget clears what the journal remembers, so rescanAll must reopen the day file and report
    // it as held by another program.
    journal::forget();
    const journal::Findings found = journal::rescanAll();
    ASSERT_EQ(found.unreadable.size(), 1);
    EXPECT_TRUE(found.unreadable[0].contains(path)) << found.unreadable[0].toStdString();
    EXPECT_TRUE(found.unreadable[0].contains(QStringLiteral("另一程序占用"))) << found.unreadable[0].toStdString();

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    WriteLog(QStringLiteral("after"));
    // Neither refused entry reached the file; only the lines before and after the lock are there.
    EXPECT_EQ(contents("2024-03-06.log"), QByteArray("before\r\nafter\r\n"));
    journal::forget();
}
