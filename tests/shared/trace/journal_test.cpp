// The write-ahead trace over a business log whose last line was cut short
// (a full disk, a crash): what a later writer adds stays whole, the cut
// line is told as torn and never read together with the next one.
#include "journal_fixture.h"

#include "platform/settings/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// An earlier process's settlement of checkout 6001, written whole.
const QByteArray kEarlierIntent =
    QStringLiteral("医保交易意图|e1|门诊结算|结帐ID=6001|病人ID=1001|主页ID=0|流水号=MZ00000007|金额=152.00|"
                   "时间=2026-12-14 09:00:00\r\n")
        .toUtf8();

struct Cut {
    const char* name;
    QByteArray before;   // what the log holds before the cut line
    QByteArray cut;      // the cut line, without a line break
    bool completed;      // the later call is completed
    // The earlier settlement: listed open; its own line torn; the torn line
    // is told with it.
    bool earlierTorn;
    bool tornLineOfEarlier;
};
std::ostream& operator<<(std::ostream& os, const Cut& c) { return os << c.name; }

const Cut kCuts[] = {
    {"cut inside an intent, later call completed", {},
     QStringLiteral("医保交易意图|e1|门诊结算|结帐ID=6001|病人ID=1001|主页ID=0|流水号=MZ000").toUtf8(), true, true, true},
    {"cut inside an intent, later call open", {},
     QStringLiteral("医保交易意图|e1|门诊结算|结帐ID=6001|病人ID=1001|主页ID=0|流水号=MZ000").toUtf8(), false, true, true},
    {"cut inside a reply, later call completed", kEarlierIntent,
     QStringLiteral("医保交易应答|e1|门诊结算|流水号=MZ00000007|状").toUtf8(), true, false, true},
    {"cut inside a reply, later call open", kEarlierIntent,
     QStringLiteral("医保交易应答|e1|门诊结算|流水号=MZ00000007|状").toUtf8(), false, false, true},
    {"cut inside a completion, later call completed", kEarlierIntent,
     QStringLiteral("医保交易完成|e1|门诊结算|已记").toUtf8(), true, false, true},
    {"cut inside a completion's id, later call open", kEarlierIntent,
     QStringLiteral("医保交易完成|2026121420").toUtf8(), false, false, false},
};

class TornLast : public TornLog, public ::testing::WithParamInterface<Cut> {};

TEST_P(TornLast, TheNextCallIsListedWhileOpenAndTheCutLineIsToldAsTorn) {
    const Cut& c = GetParam();
    appendRaw(c.before + c.cut);

    journal::Intent later = reversal();
    ASSERT_TRUE(journal::start(later));
    later.serial = QStringLiteral("MZ00000001");
    journal::replied(later, QStringLiteral("状态=1"));

    // The later intent starts a line of its own, after the cut line ended
    // with a bare line break.
    EXPECT_TRUE(contents().contains(c.cut + "\n" + QStringLiteral("医保交易意图|%1|门诊冲销|").arg(later.id).toUtf8()))
        << contents().toStdString();

    const journal::Findings open = journal::rescanAll();
    const journal::Intent* listed = find(open.open, later.id);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(journal::describe(*listed).section(u' ', 2),
              QStringLiteral("门诊冲销：结帐ID 6002，病人ID 1001，流水号 MZ00000001，金额 65.00"));
    EXPECT_FALSE(listed->torn);

    // The earlier settlement stays open, whatever was cut.
    const journal::Intent* earlier = find(open.open, QStringLiteral("e1"));
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->torn, c.earlierTorn);
    EXPECT_EQ(earlier->checkout, 6001);
    EXPECT_EQ(earlier->patient, 1001);
    // A torn intent's last field may be cut: it is not read as a value.
    EXPECT_EQ(earlier->serial, c.earlierTorn ? QString() : QStringLiteral("MZ00000007"));
    EXPECT_FALSE(journal::inFlight(*earlier, QDateTime::currentDateTime()));

    // The cut line is told as torn: with the intent it names, or alone.
    ASSERT_EQ(open.torn.size(), 1u);
    EXPECT_EQ(open.torn[0].text, QString::fromUtf8(c.cut));
    EXPECT_EQ(open.torn[0].line, c.before.isEmpty() ? 1 : 2);
    EXPECT_EQ(open.torn[0].ofIntent, c.tornLineOfEarlier);
    EXPECT_TRUE(journal::describe(open.torn[0]).contains(QStringLiteral("写入中断")));
    if (c.tornLineOfEarlier) {
        EXPECT_TRUE(journal::describe(*earlier).contains(QString::fromUtf8(c.cut))) << journal::describe(*earlier).toStdString();
    }

    if (c.completed) journal::recorded(later);
    const std::vector<journal::Intent> after = journal::rescan();
    EXPECT_EQ(find(after, later.id) != nullptr, !c.completed);
    EXPECT_NE(find(after, QStringLiteral("e1")), nullptr);
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, TornLast, ::testing::ValuesIn(kCuts), test::RowName());

// A log from a writer that did not yet end a cut line: the next entry was
// appended to it.  Each entry is still read on its own.
TEST_F(TornLog, EntriesJoinedToACutLineAreReadOnTheirOwn) {
    appendRaw(kEarlierIntent +
              QStringLiteral("医保交易完成|e1|门诊结医保交易意图|e2|门诊冲销|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000001|"
                             "金额=65.00|时间=2026-12-14 09:05:00\r\n"
                             "门诊冲销：结帐ID=6002医保交易应答|e2|门诊冲销|流水号=MZ00000001|状态=1\r\n")
                  .toUtf8());
    const journal::Findings open = journal::rescanAll();
    ASSERT_EQ(open.open.size(), 2u);
    EXPECT_EQ(open.open[0].id, QStringLiteral("e1"));
    EXPECT_EQ(open.open[1].id, QStringLiteral("e2"));
    EXPECT_EQ(open.open[1].checkout, 6002);
    EXPECT_TRUE(open.open[1].replied);
    ASSERT_EQ(open.torn.size(), 1u);
    EXPECT_EQ(open.torn[0].text, QStringLiteral("医保交易完成|e1|门诊结"));
}

// The reader takes a day file in pieces of 64 KB.  Wherever a piece ends
// (inside a kind's name, an id, between CR and LF), and with a line longer
// than a piece before it, the file reads as it does whole: calls closed
// across the end of a piece stay closed, a reply or completion written
// before its intent still meets it, the kinds' common name or a part of it
// inside a text is text, and torn lines keep their numbers.
TEST_F(TornLog, AFileReadsTheSameWhereverItsPiecesEnd) {
    auto intent = [](const char* id, int checkout, const char* time) {
        return QStringLiteral("医保交易意图|%1|门诊结算|结帐ID=%2|病人ID=1001|主页ID=0|流水号=MZ%2|金额=1.00|时间=%3\r\n")
            .arg(QString::fromUtf8(id), QString::number(checkout), QString::fromUtf8(time))
            .toUtf8();
    };
    const char* past = "2026-01-01 09:00:00";
    const QByteArray subject = QStringLiteral("医保交易完成|c0|门诊结算|已记录\r\n").toUtf8() + intent("c1", 6001, past) +
                               QStringLiteral("医保交易完成|c2|门诊结算|已记录\r\n"
                                              "说明：医保交易中心的备注|医保交\r\n")
                                   .toUtf8() +
                               intent("c2", 6002, past) +
                               QStringLiteral("医保交易应答|o1|门诊结算|流水号=MZ9|状态=1\r\n").toUtf8() +
                               intent("o1", 6003, past) +
                               QStringLiteral("医保交易完成|c1|门诊结算|已记录：医保交易中心受理\r\n").toUtf8() +
                               intent("t1", 6004, "下午");
    const int tornAt = int(subject.count('\n'));  // t1's line, counted from the subject's start
    const QByteArray cut = QStringLiteral("医保交易意图|cut1|门诊结算|结帐ID=6005|病人ID=10").toUtf8();
    constexpr qsizetype kPiece = 64 << 10;

    for (const qsizetype longLine : {qsizetype(0), kPiece + 5000}) {
        for (qsizetype split = 0; split < subject.size(); split += longLine ? subject.size() : 1) {
            SCOPED_TRACE(testing::Message() << "long line " << longLine << ", piece ends at byte " << split);
            // Calls opened and closed, a line long enough, and c0 opened:
            // the subject starts `split` bytes before a piece ends.
            QByteArray before = longLine ? QByteArray("备注：") + QByteArray(longLine, 'x') + "\r\n" : QByteArray();
            for (int n = 0; before.size() < kPiece * (longLine ? 2 : 1) - 2000; ++n) {
                const QByteArray id = "f" + QByteArray::number(n);
                before += intent(id.constData(), 7000, past) + QStringLiteral("医保交易完成|").toUtf8() + id + "|门诊结算|已记录\r\n";
            }
            before += intent("c0", 6000, past);
            const qsizetype pad = kPiece * (longLine ? 2 : 1) - split - before.size() - 2;
            ASSERT_GT(pad, 0);
            before += QByteArray(pad, '-') + "\r\n";

            QFile::remove(dayFile());
            appendRaw(before + subject + cut);
            journal::forget();
            const journal::Findings found = journal::rescanAll();
            ASSERT_EQ(found.open.size(), 3u);
            EXPECT_EQ(found.open[0].id, QStringLiteral("o1"));
            EXPECT_TRUE(found.open[0].replied);
            EXPECT_EQ(found.open[0].serial, QStringLiteral("MZ9"));
            EXPECT_FALSE(found.open[0].torn);
            EXPECT_EQ(found.open[1].id, QStringLiteral("t1"));
            EXPECT_TRUE(found.open[1].torn);
            EXPECT_EQ(found.open[1].checkout, 6004);
            EXPECT_EQ(found.open[2].id, QStringLiteral("cut1"));
            EXPECT_TRUE(found.open[2].torn);
            EXPECT_EQ(found.open[2].checkout, 6005);
            ASSERT_EQ(found.torn.size(), 2u);
            const int lines = int(before.count('\n'));
            EXPECT_EQ(found.torn[0].line, lines + tornAt);
            EXPECT_EQ(found.torn[0].id, QStringLiteral("t1"));
            EXPECT_EQ(found.torn[1].line, lines + tornAt + 1);
            EXPECT_EQ(found.torn[1].text, QString::fromUtf8(cut));
            if (HasFailure()) return;
        }
    }
}

// A day file removed and written anew (its number may be given again to the
// new file) is read from its start, not from where the old one ended.
TEST_F(TornLog, ADayFileMadeAnewIsReadFromItsStart) {
    appendRaw(kEarlierIntent);
    ASSERT_EQ(journal::rescan().size(), 1u);
    ASSERT_TRUE(QFile::remove(dayFile()));
    appendRaw(QStringLiteral("医保交易意图|e2|门诊冲销|结帐ID=6002|病人ID=1001|主页ID=0|流水号=MZ00000001|金额=65.00|"
                             "时间=2026-12-14 09:05:00\r\n医保交易应答|e2|门诊冲销|流水号=MZ00000001|状态=1\r\n")
                  .toUtf8());
    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, QStringLiteral("e2"));
    EXPECT_TRUE(open[0].replied);
}

// A disk that fills up while a line is written: the cut line closes
// nothing, the next line starts on its own, and an intent that could not be
// written whole is closed as not sent once that can be logged.
TEST_F(TornLog, ADiskThatFillsUpMidLine) {
    struct Case {
        const char* name;
        const char* kind;     // the entry the disk cuts
        int room;             // bytes of it written
        bool roomAfterwards;  // the disk has room again for the lines after it
        bool started;         // the call went on
        bool openAfterCompletion;
        bool tornIntent;      // the call's own intent is listed as torn
        const char* told;     // start of the box shown ("" none)
    };
    const Case cases[] = {
        {"completion cut", "医保交易完成", 60, true, true, true, false, "医保门诊冲销（流水号：MZ00000001）已处理，但业务日志无法写入"},
        {"intent cut, refusal logged", "医保交易意图", 90, true, false, false, false, "业务日志无法写入，医保门诊冲销没有执行"},
        {"intent cut, disk still full", "医保交易意图", 90, false, false, true, true, "业务日志无法写入，医保门诊冲销没有执行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dayFile());
        journal::forget();
        ui->clear();
        const QByteArray kind = QString::fromUtf8(c.kind).toUtf8();
        bool full = false;
        businesslog::setDiskLimit([&](const QByteArray& entry) -> qsizetype {
            if (entry.startsWith(kind) && !full) {
                full = true;
                return c.room;
            }
            return full && !c.roomAfterwards ? 0 : entry.size();
        });
        journal::Intent call = reversal();
        EXPECT_EQ(journal::start(call), c.started);
        if (c.started) {
            journal::replied(call, QStringLiteral("状态=1"));
            journal::recorded(call);
        }
        businesslog::setDiskLimit({});
        ASSERT_TRUE(full);
        if (*c.told) {
            ASSERT_FALSE(ui->prompts().isEmpty());
            EXPECT_TRUE(ui->prompts().last().startsWith(QString::fromUtf8(c.told))) << ui->prompts().last().toStdString();
        }

        // The next entry starts a line of its own.
        journal::note(QStringLiteral("门诊冲销：结帐ID=6002"));
        EXPECT_TRUE(contents().endsWith("\n门诊冲销：结帐ID=6002\r\n")) << contents().toStdString();

        const journal::Findings open = journal::rescanAll();
        EXPECT_EQ(open.open.size(), c.openAfterCompletion ? 1u : 0u);
        if (!open.open.empty()) {
            const journal::Intent& i = open.open[0];
            EXPECT_EQ(i.torn, c.tornIntent);
            EXPECT_EQ(i.what, QStringLiteral("门诊冲销"));
            EXPECT_EQ(i.checkout, 6002);
            EXPECT_FALSE(i.cut.isEmpty());  // its cut line is told with it
        }
        ASSERT_EQ(open.torn.size(), 1u);
        EXPECT_TRUE(open.torn[0].text.startsWith(QString::fromUtf8(c.kind)));
    }
}

// What another process writes between two touches of this one is read at
// the next touch, on top of what was kept from the earlier ones; this
// process's own lines go after it into the same file.
TEST_F(TornLog, AnotherProcessAppendsBetweenTwoTouches) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the log folder
    const QByteArray cut =
        QStringLiteral("医保交易意图|c3|门诊结算|结帐ID=6003|病人ID=1001|主页ID=0|流水号=MZ0").toUtf8();
    struct Step {
        const char* name;
        std::function<void()> other;  // what the other process does
        int open;                     // calls then open on checkout 6003
        bool torn;                    // the open call's own line is cut
        std::size_t tornLines;
    };
    const Step steps[] = {
        {"a settlement begun, the process then killed",
         [] {
             journal::Intent i = reversal();
             i.what = QStringLiteral("门诊结算");
             i.checkout = 6003;
             journal::begin(i);
         },
         1, false, 0},
        {"every open call on the checkout recorded",
         [] {
             for (const journal::Intent& i : journal::openFor(6003, 1001, 0)) journal::recorded(i);
         },
         0, false, 0},
        {"a settlement's intent cut short", [&] { appendRaw(cut); }, 1, true, 1},
        {"its refusal, written after this process ended the cut line",
         [] { WriteLog(QStringLiteral("医保交易完成|c3|门诊结算|未发送：磁盘已满")); }, 0, false, 1},
    };
    // This process has read the log and keeps its day file open.
    journal::note(QStringLiteral("本机开始"));
    ASSERT_TRUE(journal::rescan().empty());
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EXIT(
            {
                s.other();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        const std::vector<journal::Intent> open = journal::openFor(6003, 1001, 0);
        ASSERT_EQ(open.size(), std::size_t(s.open));
        if (!open.empty()) {
            EXPECT_EQ(open[0].torn, s.torn);
            EXPECT_NE(open[0].pid, QCoreApplication::applicationPid());
        }
        EXPECT_EQ(journal::rescanAll().torn.size(), s.tornLines);
        journal::note(QStringLiteral("本机第%1步").arg(++n));
    }
    // Every line whole and after the other process's; the cut line ended.
    EXPECT_TRUE(contents().contains(cut + "\n" + QStringLiteral("本机第3步\r\n").toUtf8())) << contents().toStdString();
    EXPECT_TRUE(contents().endsWith(QStringLiteral("未发送：磁盘已满\r\n本机第4步\r\n").toUtf8())) << contents().toStdString();
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'\n').toStdString();
}

// This process's own lines are taken as they are written, without reading
// them back; lines another writer adds in between (whole, cut, or ending a
// line) are read from the file.  After each step the kept state agrees with
// the log read afresh.
TEST_F(TornLog, OwnLinesTakenAsWrittenAgreeWithTheLogReadAfresh) {
    journal::Intent mine = reversal();
    mine.checkout = 6003;
    const QByteArray other =
        QStringLiteral("医保交易意图|o1|门诊结算|结帐ID=6003|病人ID=1001|主页ID=0|流水号=MZ00000009|金额=1.00|"
                       "时间=2026-12-14 09:00:00\r\n")
            .toUtf8();
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"own intent, its call returned",
         [&] {
             journal::begin(mine);
             journal::replied(mine, QStringLiteral("超时"));
         }},
        {"another writer's whole intent", [&] { appendRaw(other); }},
        {"own completion after it", [&] { journal::complete(mine, QStringLiteral("拒绝：无")); }},
        {"another writer's cut line", [&] { appendRaw(other.left(40)); }},
        {"own intent after the cut line",
         [&] {
             journal::begin(mine);
             journal::replied(mine, QStringLiteral("超时"));
         }},
        {"another writer's completion of its intent",
         [&] { appendRaw(QStringLiteral("医保交易完成|o1|门诊结算|已记录\r\n").toUtf8()); }},
        {"own lines only", [&] { journal::note(QStringLiteral("本机")); }},
    };
    auto seen = [] {
        QStringList ids;
        for (const journal::Intent& i : journal::openFor(6003, 1001, 0)) ids << i.id + (i.torn ? "*" : "");
        ids.sort();
        return ids.join(u',') + u'/' + QString::number(journal::rescanAll().torn.size());
    };
    journal::note(QStringLiteral("本机开始"));
    ASSERT_TRUE(journal::rescan().empty());
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        const QString kept = seen();
        journal::forget();
        EXPECT_EQ(kept, seen());
    }
    EXPECT_EQ(seen(), mine.id + u'/' + u'1');
}

// A closed day's file read whole, holding nothing still open, leaves a
// summary that a later process takes instead of the file; only while the file
// stands exactly as summarised and the summary reads whole.
TEST_F(TornLog, AClosedDaysSummaryStandsForItsFileOnlyWhileTheFileIsUnchanged) {
    const QDate day(2026, 12, 10), other(2026, 12, 11);
    businesslog::setDateSource([] { return QDate(2026, 12, 12); });
    auto intent = [](const char* id, int checkout) {
        return QStringLiteral("医保交易意图|%1|门诊结算|结帐ID=%2|病人ID=1001|主页ID=0|流水号=MZ1|金额=1.00|"
                              "时间=2026-12-10 09:00:00\r\n")
            .arg(QLatin1String(id))
            .arg(checkout)
            .toUtf8();
    };
    const QByteArray closedDay = intent("d1", 6001) + QStringLiteral("医保交易完成|d1|门诊结算|已记录\r\n").toUtf8();
    const QString dayPath = businesslog::dayFileIn(folder, day), otherPath = businesslog::dayFileIn(folder, other);
    const QString summary = folder + QStringLiteral("/.trace/2026-12-10.sum");
    auto write = [](const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(mode));
        f.write(bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> change;  // after the summary was left
        QString open;                  // the open intents then
        std::size_t torn;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, "", 0},
        {"an open intent appended", [&] { write(dayPath, intent("d2", 6002), QIODevice::Append); }, "d2", 0},
        {"rewritten to the same size, its completion cut",
         [&] {
             QByteArray cut = closedDay;
             cut.replace("已记录\r\n", "已记录  ");
             write(dayPath, cut, QIODevice::ReadWrite);
         },
         "d1", 1},
        {"another day's summary put in its place",
         [&] {
             write(otherPath, intent("o1", 6003), QIODevice::WriteOnly);
             QFile::copy(summary, folder + QStringLiteral("/.trace/2026-12-11.sum"));
         },
         "o1", 0},
        {"the summary cut short, the file rewritten alike",
         [&] {
             QFile f(summary);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() / 2);
             write(dayPath, closedDay, QIODevice::WriteOnly);
         },
         "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        write(dayPath, closedDay, QIODevice::WriteOnly);
        QThread::msleep(120);  // later than the disk's time stamp step
        journal::forget();
        ASSERT_TRUE(journal::rescan().empty());
        ASSERT_TRUE(QFile::exists(summary));
        c.change();
        journal::forget();
        const journal::Findings f = journal::rescanAll();
        QStringList open;
        for (const journal::Intent& i : f.open) open << i.id;
        EXPECT_EQ(open.join(u','), c.open);
        EXPECT_EQ(f.torn.size(), c.torn);
        EXPECT_TRUE(f.unreadable.isEmpty());
    }
    // A day holding an open intent or a torn line leaves no summary.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    write(dayPath, intent("d3", 6004), QIODevice::WriteOnly);
    write(otherPath, closedDay.left(30), QIODevice::WriteOnly);
    QThread::msleep(120);
    journal::forget();
    EXPECT_EQ(journal::rescanAll().torn.size(), 1u);
    EXPECT_FALSE(QDir(folder + QStringLiteral("/.trace")).exists());
}

// A cut completion names an intent that one of many closed calls of a file
// holds: it is told as that intent's however the file's intents were taken
// (written by this process one at a time, read afresh, or from a closed
// day's summary); one naming no intent is not.
TEST_F(TornLog, ACutLineNamesOneOfManyClosedIntents) {
    const QDate today(2026, 12, 12), closed(2026, 12, 10);
    businesslog::setDateSource([&] { return today; });
    constexpr int kCalls = 150;
    auto raw = [](const QDate& date, const QString& id) {
        return QStringLiteral("医保交易意图|%1|门诊结算|结帐ID=6001|病人ID=1001|主页ID=0|流水号=MZ1|金额=1.00|"
                              "时间=%2 09:00:00\r\n医保交易完成|%1|门诊结算|已记录\r\n")
            .arg(id, date.toString(Qt::ISODate))
            .toUtf8();
    };
    auto cutNaming = [](const QString& id) { return QStringLiteral("医保交易完成|%1|门诊结算|已记").arg(id).toUtf8(); };
    auto told = [] {
        QStringList out;
        for (const journal::TornLine& t : journal::rescanAll().torn) out << t.id + (t.ofIntent ? "+" : "-");
        return out.join(u',').toStdString();
    };
    struct Case {
        const char* name;
        bool own;         // this process's own calls, else lines of another
        bool onClosedDay; // on a closed day's file, taken from its summary
    };
    const Case cases[] = {{"own calls, kept as written", true, false},
                          {"another writer's calls, read afresh", false, false},
                          {"a closed day's calls, from its summary", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        journal::forget();
        QStringList ids;
        if (c.own) {
            ASSERT_TRUE(journal::rescan().empty());
            for (int k = 0; k < kCalls; ++k) {
                journal::Intent i = reversal();
                journal::begin(i);
                journal::complete(i, QStringLiteral("已记录"));
                ids << i.id;
            }
        } else {
            QByteArray lines;
            for (int k = 0; k < kCalls; ++k) {
                ids << QStringLiteral("c%1").arg(k);
                lines += raw(c.onClosedDay ? closed : today, ids.back());
            }
            QFile f(businesslog::dayFileIn(folder, c.onClosedDay ? closed : today));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(lines);
        }
        if (c.onClosedDay) {
            QThread::msleep(120);  // later than the disk's time stamp step
            ASSERT_TRUE(journal::rescan().empty());
            ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/.trace/2026-12-10.sum")));
            journal::forget();
        }
        appendRaw(cutNaming(QStringLiteral("x1")) + '\n' + cutNaming(ids[kCalls / 3]) + '\n' + cutNaming(ids[kCalls - 1]));
        const std::string expected = QStringLiteral("x1-,%1+,%2+").arg(ids[kCalls / 3], ids[kCalls - 1]).toStdString();
        EXPECT_EQ(told(), expected);
        journal::forget();
        EXPECT_EQ(told(), expected);
    }
}

// The day turns over while the process runs: its lines go to the new day's
// file, a call begun the day before and completed the next is closed, a day
// leaves the scan once it is older than the window, and a clock set back
// reads the later days again.
TEST_F(TornLog, ADayThatTurnsOverWhileTheProcessRuns) {
    const QDate first(2026, 12, 14);
    QDate day = first;
    businesslog::setDateSource([&] { return day; });
    auto call = [](long long checkout) {
        journal::Intent i = reversal();
        i.checkout = checkout;
        EXPECT_TRUE(journal::start(i));
        journal::replied(i, QStringLiteral("状态=1"));
        return i;
    };
    auto openIds = [] {
        QStringList ids;
        for (const journal::Intent& i : journal::rescan()) ids << QString::number(i.checkout);
        return ids.join(u',');
    };
    const journal::Intent evening = call(6002);
    EXPECT_EQ(openIds(), QStringLiteral("6002"));

    day = first.addDays(1);
    const journal::Intent morning = call(6003);
    journal::recorded(evening);
    EXPECT_EQ(openIds(), QStringLiteral("6003"));
    const QByteArray firstDay = [&] {
        QFile f(businesslog::dayFile(first));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(firstDay.contains(evening.id.toUtf8()));
    EXPECT_FALSE(firstDay.contains(morning.id.toUtf8()));
    EXPECT_TRUE(contents().contains(QStringLiteral("医保交易完成|%1|").arg(evening.id).toUtf8()));

    struct Later {
        int days;           // after the first day
        const char* open;   // the checkouts then listed
    };
    const Later later[] = {
        {journal::kScanDays, "6003"},      // the first day has left the window, the second is its first
        {journal::kScanDays + 1, ""},      // the second day has left it too
        {0, "6003"},                       // the clock set back: later days are read again
    };
    for (const Later& l : later) {
        SCOPED_TRACE(l.days);
        day = first.addDays(l.days);
        EXPECT_EQ(openIds(), QString::fromUtf8(l.open));
    }
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'\n').toStdString();
}

}  // namespace
