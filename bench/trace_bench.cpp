// The write-ahead trace by the business log's size.
//
// BM_TraceByLogSize/<days>: a business-log folder of <days> day files of
// 2,000 charges each, made from the lines one charge of the component
// writes (fresh ids, each day's own date), against an empty folder, side by
// side in one process: the start-up (InitInsure, the log read afresh), a
// member's touch of a checkout (its open intents looked up and reported),
// and 20 charges of 3 bills × 20 lines.  Counters: the ratios of each
// against the empty folder, and the start-up's extra time against a plain
// read of the same files (open, read every byte, close), the quickest of
// the plain reads taken: a read in a process that has done little yet
// costs two or three times a later one, and would hide the start-up's own
// time.
//
// BM_TraceOpenEntries/<days>: the same month, and a copy of it holding ten
// open entries of desks that are gone, spread over it (admissions, item
// matches, fee-upload batches, disease-match batches, none of which anything
// after it settles), side by side in one process: the start-up, a member's
// touch of the oldest entry's stay and the listing kvhost intents runs, each
// as a fresh process does it (the log read afresh).  Counters: each one's
// extra time over the month with none open against a plain read of the day
// files from the oldest open entry's on.
//
// BM_RuralUploadBatches: one upload of a 30,000-line stay to the simulated
// rural service, 30 lines a batch: the component's time per batch over the
// first and over the last ten batches (from one call to the next, less the
// service's answering), the best batch of each ten, their ratio (paired.h:
// the first ten's k-th batch and the last ten's make a round), and the
// service's own mean time.
#include "outpatient_desk.h"

#include "platform/comlib/comlib.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "platform/hostdb/unitofwork.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "shared/trace/businesslog.h"
#include "interface/startup.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <memory>

namespace {

using namespace kv;
using bench::Clock;
using bench::secondsSince;

constexpr int kChargesPerDay = 2000;
constexpr int kRoundCharges = 20;
constexpr int kTouches = 20;

void useLogFolder(const QString& folder) {
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), folder);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of one charge as the component writes them, cut where a copy
// differs: at each intent's id and at the date of each intent's time.
class ChargeLines {
public:
    explicit ChargeLines(const QByteArray& lines) {
        static const QRegularExpression idOf(QStringLiteral("医保交易(?:意图|应答|完成)\\|([^|\\r\\n]+)\\|"));
        const QString text = QString::fromUtf8(lines);
        QStringList ids;
        for (auto it = idOf.globalMatch(text); it.hasNext();) {
            const QString id = it.next().captured(1);
            if (!ids.contains(id)) ids << id;
        }
        // Every place an id or an intent's date stands, in order.
        std::map<qsizetype, std::pair<qsizetype, int>> cuts;  // at → (length, id index or -1 for the date)
        for (int k = 0; k < ids.size(); ++k) {
            const QByteArray id = ids[k].toUtf8();
            for (qsizetype at = lines.indexOf(id); at >= 0; at = lines.indexOf(id, at + id.size()))
                cuts[at] = {id.size(), k};
        }
        const QByteArray time = QStringLiteral("时间=").toUtf8();
        for (qsizetype at = lines.indexOf(time); at >= 0; at = lines.indexOf(time, at + 1))
            cuts[at + time.size()] = {10, -1};
        qsizetype from = 0;
        for (const auto& [at, cut] : cuts) {
            pieces_.push_back({lines.mid(from, at - from), cut.second});
            from = at + cut.first;
        }
        pieces_.push_back({lines.mid(from), -2});
        ids_ = int(ids.size());
    }
    int intents() const { return ids_; }

    // A day file of `charges` copies, each with ids of its own.
    QByteArray day(const QDate& date, int charges, long long& counter) const {
        const QByteArray dateText = date.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray idStem = date.toString(QStringLiteral("yyyyMMdd")).toUtf8() + "000000000-1-";
        QByteArray out;
        std::vector<QByteArray> ids(static_cast<std::size_t>(ids_));
        for (int c = 0; c < charges; ++c) {
            for (QByteArray& id : ids) id = idStem + QByteArray::number(++counter);
            for (const auto& [text, slot] : pieces_) {
                out += text;
                if (slot == -1) out += dateText;
                if (slot >= 0) out += ids[std::size_t(slot)];
            }
        }
        return out;
    }

private:
    std::vector<std::pair<QByteArray, int>> pieces_;  // text, then what follows it (-1 the date, -2 nothing)
    int ids_ = 0;
};

struct TraceDesk : bench::OutpatientDesk {
    QTemporaryDir logs;
    QString empty = logs.filePath(QStringLiteral("empty"));
    QString full = logs.filePath(QStringLiteral("full"));
    std::int32_t touched = 0;
    int intentsPerCharge = 0;
    double bytes = 0;

    explicit TraceDesk(int days) {
        useLogFolder(logs.filePath(QStringLiteral("one")));
        journal::forget();
        bool ok = true;
        touched = charge(ok).back();
        const ChargeLines lines(readAll(businesslog::dayFile(businesslog::today())));
        intentsPerCharge = lines.intents();
        QDir().mkpath(empty);
        QDir().mkpath(full);
        long long counter = 0;
        for (int d = 0; d < days; ++d) {
            const QDate date = businesslog::today().addDays(-d);
            QFile f(businesslog::dayFileIn(full, date));
            if (!f.open(QIODevice::WriteOnly)) continue;
            bytes += double(f.write(lines.day(date, kChargesPerDay, counter)));
        }
        // The day's file, made as the day began: neither folder
        // gains a file while the benchmark runs, and both have settled (a
        // scan lists a folder again while it changed in the last 2 s).
        for (const QString& folder : {empty, full})
            QFile(businesslog::dayFileIn(folder, businesslog::today())).open(QIODevice::Append);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }

    // Every byte of the full folder's files read, as a plain program reads
    // them.
    double plainRead() const {
        const auto t = Clock::now();
        qint64 n = 0;
        for (const QString& name : QDir(full).entryList(QDir::Files)) n += readAll(full + u'/' + name).size();
        benchmark::DoNotOptimize(n);
        return secondsSince(t);
    }
};

struct Phase {
    double startUp = 0, touch = 0, charges = 0;
};

// A process's day on one folder: its start-up, a member's touches and 20
// charges.
double startUp(TraceDesk& desk, const QString& folder, bool& ok) {
    useLogFolder(folder);
    const auto t = Clock::now();
    journal::forget();
    gblnInit = false;
    std::int16_t insure = 697;
    ok = desk.cls.InitInsure(desk.cn, insure) && ok;
    return secondsSince(t);
}

Phase runOn(TraceDesk& desk, const QString& folder, bool& ok) {
    Phase p;
    p.startUp = startUp(desk, folder, ok);
    auto t = Clock::now();
    for (int k = 0; k < kTouches; ++k) journal::report(journal::openFor(desk.touched, 1001, 0));
    p.touch = secondsSince(t) / kTouches;

    t = Clock::now();
    for (int k = 0; k < kRoundCharges; ++k) desk.charge(ok);
    p.charges = secondsSince(t);
    return p;
}

void BM_TraceByLogSize(benchmark::State& state) {
    const int days = int(state.range(0));
    TraceDesk desk(days);
    // Each iteration is a round on both folders, which goes first taking
    // turns; the counters are each phase's best round (paired.h).
    enum Side { StartUpEmpty, StartUpFull, TouchEmpty, TouchFull, ChargesEmpty, ChargesFull, Read };
    bench::Rounds rounds(7);
    bool ok = true;
    // The first start-up after the days closed reads each closed day's file
    // whole and leaves its summary; the start-ups timed below take them.
    startUp(desk, desk.empty, ok);  // the process's own first start-up
    const double first = startUp(desk, desk.full, ok);
    double quickestRead = desk.plainRead();
    for (auto _ : state) {
        Phase empty, full;
        rounds.inTurn([&] { empty = runOn(desk, desk.empty, ok); }, [&] { full = runOn(desk, desk.full, ok); });
        const double r = desk.plainRead();
        quickestRead = std::min(quickestRead, r);
        rounds.add({{empty.startUp}, {full.startUp}, {empty.touch}, {full.touch}, {empty.charges}, {full.charges}, {r}});
    }
    for (int k = 0; k < 4; ++k) quickestRead = std::min(quickestRead, desk.plainRead());
    if (!ok) state.SkipWithError("a charge or the start-up failed");
    const double startUpEmpty = rounds.bestWall(StartUpEmpty), read = rounds.bestWall(Read);
    state.counters["log_MB"] = desk.bytes / 1e6;
    state.counters["intents_per_charge"] = desk.intentsPerCharge;
    state.counters["startup_ms"] = rounds.bestWall(StartUpFull) * 1000;
    state.counters["startup_empty_ms"] = startUpEmpty * 1000;
    state.counters["read_ms"] = read * 1000;
    state.counters["startup_extra_per_read"] = read > 0 ? (rounds.bestWall(StartUpFull) - startUpEmpty) / read : 0;
    state.counters["startup_first_ms"] = first * 1000;
    state.counters["read_quickest_ms"] = quickestRead * 1000;
    state.counters["startup_first_extra_per_read"] = quickestRead > 0 ? (first - startUpEmpty) / quickestRead : 0;
    state.counters["touch_us"] = rounds.bestWall(TouchFull) * 1e6;
    state.counters["touch_ratio"] = rounds.wallRatio(TouchFull, TouchEmpty);
    state.counters["charges20_ms"] = rounds.bestWall(ChargesFull) * 1000;
    state.counters["charges20_ratio"] = rounds.wallRatio(ChargesFull, ChargesEmpty);
}
BENCHMARK(BM_TraceByLogSize)->Arg(0)->Arg(10)->Arg(31)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ten open entries of gone desks (no process named), the oldest first:
// kind, patient, stay, what they carry, and how many days before today.
struct OpenEntry {
    const char* what;
    int patient, stay;
    const char* tail;  // the fields after the time
    int daysAgo;
};
const OpenEntry kOpenEntries[] = {
    {"入院登记", 1001, 901, "|医保号=0101000001", 29},
    {"项目匹配上传", 0, 0, "|明细ID=106|险类=697", 26},
    {"农合费用上传", 12, 902, "|明细ID=99001,99002", 23},
    {"农合病种对码上传", 0, 0, "|明细ID=5001,5002", 20},
    {"入院登记", 1002, 903, "|医保号=0101000002", 17},
    {"项目匹配取消", 0, 0, "|明细ID=107|险类=697", 14},
    {"农合费用上传", 12, 904, "|明细ID=99003", 11},
    {"农合病种对码删除", 0, 0, "|明细ID=5003", 8},
    {"入院登记", 1003, 905, "|医保号=0101000003", 5},
    {"项目匹配上传", 0, 0, "|明细ID=108|险类=697", 2},
};

struct OpenDesk : TraceDesk {
    QString open = logs.filePath(QStringLiteral("open"));
    double afterOldest = 0;  // the bytes of the day files from the oldest entry's on

    explicit OpenDesk(int days) : TraceDesk(days) {
        QDir().mkpath(open);
        for (const QString& name : QDir(full).entryList(QDir::Files)) {
            QByteArray bytes = readAll(full + u'/' + name);
            const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
            int k = 0;
            for (const OpenEntry& e : kOpenEntries) {
                ++k;
                if (e.daysAgo >= days || day != businesslog::today().addDays(-e.daysAgo)) continue;
                // Half-way through the day, an intent nothing answers.
                const qsizetype middle = bytes.indexOf('\n', bytes.size() / 2) + 1;
                const QByteArray line = QStringLiteral("医保交易意图|%1-99999-%2|%3|结帐ID=0|病人ID=%4|主页ID=%5|流水号=|金额=|"
                                                       "时间=%6 12:00:00")
                                            .arg(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000000"))
                                            .arg(k)
                                            .arg(QString::fromUtf8(e.what))
                                            .arg(e.patient)
                                            .arg(e.stay)
                                            .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
                                            .toUtf8() +
                                        e.tail + "\r\n";
                bytes.insert(middle, line);
            }
            QFile f(open + u'/' + name);
            if (f.open(QIODevice::WriteOnly)) f.write(bytes);
            if (day >= oldest()) afterOldest += double(bytes.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }

    QDate oldest() const {
        int most = 0;
        for (const OpenEntry& e : kOpenEntries)
            if (e.daysAgo < std::max(days(), 1)) most = std::max(most, e.daysAgo);
        return businesslog::today().addDays(-most);
    }
    int days() const { return int(QDir(full).entryList(QDir::Files).size()); }

    // A plain read of the open folder's day files from the oldest entry's on.
    double plainReadAfterOldest() const {
        const auto t = Clock::now();
        qint64 n = 0;
        for (const QString& name : QDir(open).entryList(QDir::Files))
            if (QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd")) >= oldest())
                n += readAll(open + u'/' + name).size();
        benchmark::DoNotOptimize(n);
        return secondsSince(t);
    }
};

struct OpenPhase {
    double startUp = 0, touch = 0, listing = 0;
    std::size_t listed = 0;  // the entries the last listing gave
};

OpenPhase readingsOn(OpenDesk& desk, const QString& folder, bool& ok) {
    OpenPhase p;
    p.startUp = startUp(desk, folder, ok);
    // The oldest admission's stay touched by a member, and the listing, each
    // as a fresh process reads the log.
    journal::forget();
    auto t = Clock::now();
    journal::report(journal::openFor(0, kOpenEntries[0].patient, kOpenEntries[0].stay));
    p.touch = secondsSince(t);
    journal::forget();
    t = Clock::now();
    const journal::Findings listed = ListOpenEntries(ConnectionPtr());
    p.listing = secondsSince(t);
    p.listed = listed.open.size();
    ok = ok && listed.unreadable.isEmpty();
    return p;
}

void BM_TraceOpenEntries(benchmark::State& state) {
    OpenDesk desk(int(state.range(0)));
    // Each iteration is a round on both folders, which goes first taking
    // turns; the counters are each reading's best round (paired.h).
    enum Side { StartUpNone, StartUpOpen, TouchNone, TouchOpen, ListingNone, ListingOpen };
    bench::Rounds rounds(6);
    std::size_t listed = 0;
    bool ok = true;
    // The first start-ups leave the closed days' summaries.
    startUp(desk, desk.full, ok);
    startUp(desk, desk.open, ok);
    double quickestRead = desk.plainReadAfterOldest();
    for (auto _ : state) {
        OpenPhase none, open;
        rounds.inTurn([&] { none = readingsOn(desk, desk.full, ok); }, [&] { open = readingsOn(desk, desk.open, ok); });
        rounds.add({{none.startUp}, {open.startUp}, {none.touch}, {open.touch}, {none.listing}, {open.listing}});
        listed = open.listed;
        quickestRead = std::min(quickestRead, desk.plainReadAfterOldest());
    }
    for (int k = 0; k < 4; ++k) quickestRead = std::min(quickestRead, desk.plainReadAfterOldest());
    if (!ok) state.SkipWithError("a start-up failed or a day file could not be read");
    const auto extra = [&](Side withOpen, Side withNone) {
        return quickestRead > 0 ? (rounds.bestWall(withOpen) - rounds.bestWall(withNone)) / quickestRead : 0;
    };
    state.counters["after_oldest_MB"] = desk.afterOldest / 1e6;
    state.counters["open_listed"] = double(listed);
    state.counters["read_quickest_ms"] = quickestRead * 1000;
    state.counters["startup_ms"] = rounds.bestWall(StartUpOpen) * 1000;
    state.counters["startup_none_ms"] = rounds.bestWall(StartUpNone) * 1000;
    state.counters["startup_extra_per_read"] = extra(StartUpOpen, StartUpNone);
    state.counters["touch_ms"] = rounds.bestWall(TouchOpen) * 1000;
    state.counters["touch_none_ms"] = rounds.bestWall(TouchNone) * 1000;
    state.counters["touch_extra_per_read"] = extra(TouchOpen, TouchNone);
    state.counters["intents_ms"] = rounds.bestWall(ListingOpen) * 1000;
    state.counters["intents_none_ms"] = rounds.bestWall(ListingNone) * 1000;
    state.counters["intents_extra_per_read"] = extra(ListingOpen, ListingNone);
}
BENCHMARK(BM_TraceOpenEntries)->Arg(31)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Passes every call on, noting when each began and ended.
class TimedClient : public soap::Client {
public:
    explicit TimedClient(soap::ClientPtr inner) : inner_(std::move(inner)) {}
    Variant call(const QString& method, const std::vector<Variant>& args) override {
        starts.push_back(Clock::now());
        struct End {
            TimedClient* c;
            ~End() { c->ends.push_back(Clock::now()); }
        } end{this};
        return inner_->invoke(method, args);
    }
    std::vector<Clock::time_point> starts, ends;

private:
    soap::ClientPtr inner_;
};

constexpr int kStayLines = 30000;

void BM_RuralUploadBatches(benchmark::State& state) {
    bench::benchApplication();
    const bench::TempStore store;
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.user = QStringLiteral("demo");
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, QStringLiteral("10.20"), false);
    hostschema::insertDemoData(*db);
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = db;
    CreateServiceComponents();
    comlib::setConnection(nullptr);
    QTemporaryDir errors;
    comlib::setErrLogFolder(errors.path());
    glngSys = 100;
    gstrSysName = QStringLiteral("医保测试");
    gstrPrivs = QStringLiteral("增删改");
    gstrUserName = QStringLiteral("张三");
    gintInsure = 697;
    gstr医院编码 = QStringLiteral("HOSP001");
    gstr区域代码 = QStringLiteral("100000");
    db->execScript(QStringLiteral("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二');\n"
                                  "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 10, '2026-02-01');"));
    ruralsim::RuralService rural;
    enum Side { First, Last };
    bench::Rounds rounds(2);
    double firstService = 0, lastService = 0, total = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ConnectionPtr cn = db;
            UnitOfWork unit(cn);
            db->execute(QStringLiteral("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
            for (int i = 0; i < kStayLines; ++i)
                db->execute(QStringLiteral("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID,"
                                           " 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 记帐费用, 开单部门ID, 开单人,"
                                           " 发生时间, 附加标志, 是否上传) VALUES (%1, 'T%2', %3, 2, 1, 2, 12, 10, 201, '盒',"
                                           " NULL, 2, 18.5, 37, 1, 20, '李医生', '2026-02-03 09:30:00', 0, NULL)")
                                .arg(100001 + i)
                                .arg(i / 5)
                                .arg(i % 5 + 1));
            unit.commit();
        }
        rural.reset();
        auto client = std::make_shared<TimedClient>(std::make_shared<soap::HttpClient>(rural.address().toString()));
        SetSoapClient(client);
        state.ResumeTiming();
        const auto t = Clock::now();
        ok = ruralscheme::G_UPcostrecord(12, 10) && ok;
        const auto end = Clock::now();
        total += secondsSince(t);
        SetSoapClient(nullptr);
        const std::vector<Clock::time_point>&s = client->starts, &e = client->ends;
        if (s.size() < 21 || e.size() != s.size()) {
            ok = false;
            continue;
        }
        // The component's time over a batch: from its call to the next (or
        // the upload's end), less the service's own answering (the simulated
        // service's store grows with the stay).
        const auto batch = [&](std::size_t j) {
            const Clock::time_point until = j + 1 < s.size() ? s[j + 1] : end;
            return std::chrono::duration<double>(until - s[j]).count() -
                   std::chrono::duration<double>(e[j] - s[j]).count();
        };
        const auto inService = [&](std::size_t j) { return std::chrono::duration<double>(e[j] - s[j]).count(); };
        const std::size_t lastFrom = s.size() - 10;
        for (std::size_t k = 0; k < 10; ++k) {
            rounds.add({{batch(k)}, {batch(lastFrom + k)}});
            firstService += inService(k) / 10;
            lastService += inService(lastFrom + k) / 10;
        }
    }
    if (!ok) state.SkipWithError("the upload failed");
    const double n = double(state.iterations());
    state.counters["first10_ms"] = rounds.bestWall(First) * 1000;
    state.counters["last10_ms"] = rounds.bestWall(Last) * 1000;
    state.counters["ratio"] = rounds.wallRatio(Last, First);
    state.counters["service_first10_ms"] = firstService * 1000 / n;
    state.counters["service_last10_ms"] = lastService * 1000 / n;
    state.counters["upload_s"] = total / n;
    gcnOracle.reset();
    comlib::setErrLogFolder(QString());
}
BENCHMARK(BM_RuralUploadBatches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
