// 修改上传 of the disease matching window: 10,000 logged new matches of class
// 697 sent to the simulated rural scheme in batches of 10, on a host
// database file, each batch traced in the business log, claimed while its
// call stands and its entries removed in a unit of their own.  While it
// runs every other desk waits for each unit that holds the host's write
// lock (from its begin to its commit or rollback, as the connection runs
// it); the upload is timed beside the same upload with two baselines of
// the batch's re-read in its claim:
//   none        the batch sends what the phase read, reading nothing again;
//   whole log   the batch reads the whole log of the class again, as
//               earlier builds did.
// Counters:
//   longest_hold_ms        the upload's longest hold of the write lock; goal <= 50.
//   holds_over_50ms        its holds longer than 50 ms.
//   ratio                  the upload / the upload re-reading nothing, in this
//                          thread's CPU time (the machine's other work does
//                          not enter); goal <= 1.2.
//   ratio_wall             the same in elapsed time.
//   ratio_whole_log        the upload / the upload re-reading the whole log,
//                          CPU time.
//   longest_hold_whole_log_ms  the whole-log baseline's longest hold.
//   upload_s               the upload's elapsed time.
// Each iteration is a round running the three uploads, the one that runs
// first taking turns; the times are the uploads' best rounds (paired.h).
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "bench_app.h"
#include "diseases/frm保险病种对码.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"
#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/webservice.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;
using Reread = diseases::frm保险病种对码::BatchReread;

// The write-lock holds of one connection, from the engine's own hooks: a
// hold begins with a BEGIN IMMEDIATE, or with a writing statement outside
// a transaction, and ends at the commit or the rollback.
struct LockHolds {
    sqlite3* db = nullptr;
    bool holding = false;
    Clock::time_point since;
    double longestMs = 0;
    long over50 = 0;
    long count = 0;

    explicit LockHolds(sqlite3* handle) : db(handle) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &LockHolds::statement, this);
        sqlite3_commit_hook(db, &LockHolds::committed, this);
        sqlite3_rollback_hook(db, &LockHolds::rolledBack, this);
    }
    ~LockHolds() {
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_rollback_hook(db, nullptr, nullptr);
    }
    void reset() {
        holding = false;
        longestMs = 0;
        over50 = count = 0;
    }
    void end() {
        if (!holding) return;
        holding = false;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        longestMs = std::max(longestMs, ms);
        over50 += ms > 50 ? 1 : 0;
        ++count;
    }
    static int statement(unsigned, void* self, void* stmt, void* text) {
        auto* h = static_cast<LockHolds*>(self);
        if (h->holding || !sqlite3_get_autocommit(h->db)) return 0;
        const QByteArray sql = QByteArray(static_cast<const char*>(text)).trimmed().toUpper();
        if (sql.startsWith("BEGIN IMMEDIATE") || sql.startsWith("BEGIN EXCLUSIVE") ||
            !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(stmt))) {
            h->holding = true;
            h->since = Clock::now();
        }
        return 0;
    }
    static int committed(void* self) {
        static_cast<LockHolds*>(self)->end();
        return 0;
    }
    static void rolledBack(void* self) { static_cast<LockHolds*>(self)->end(); }
};

// The write-lock holds of one kind of upload over the rounds.
struct Held {
    double longestMs = 0;
    long over50 = 0;
};

void BM_DiseaseChangeUpload(benchmark::State& state) {
    kv::bench::benchApplication();
    const int entries = int(state.range(0));
    QTemporaryDir dir;
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), dir.filePath(QStringLiteral("logs")));
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.path = dir.filePath(QStringLiteral("host.db"));
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, QStringLiteral("10"), false);
    hostschema::buildDiseaseCatalogues(*db, entries, entries);
    gcnOracle = db;
    CreateServiceComponents();
    comlib::setErrLogFolder(dir.filePath(QStringLiteral("errors")));
    gstrSysName = QStringLiteral("医保测试");
    gstr医院编码 = QStringLiteral("HOSP001");
    gstr区域代码 = QStringLiteral("100000");
    ruralsim::RuralService rural;
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));

    // Every insurance disease's match logged, one second apart.
    const auto logAll = [&] {
        db->execNative(QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                           "INSERT INTO 医保对照日志 (险类, HisID, 医保ID, 日期, 操作, 日志类别) "
                           "SELECT 697, 800001+i, 700001+i, datetime('2026-01-01 00:00:00', '+'||i||' seconds'), "
                           "'INSERT', '病种对码' FROM n"),
                       {Variant(entries)});
    };
    const auto logLeft = [&] {
        RecordsetPtr rs = db->queryNative(QStringLiteral("SELECT COUNT(*) FROM 医保对照日志"));
        rs->moveFirst();
        return rs->value(0).toLong();
    };

    LockHolds holds(db->handle());
    bool ok = true;
    const auto upload = [&](Reread how, Held& held) {
        logAll();
        kv::bench::settle();
        diseases::frm保险病种对码 w(nullptr, 697);
        diseases::frm保险病种对码::setBatchReread(how);
        holds.reset();
        const kv::bench::Took took = kv::bench::timed([&] { w.uploadChanges(); });
        held.longestMs = std::max(held.longestMs, holds.longestMs);
        held.over50 += holds.over50;
        diseases::frm保险病种对码::setBatchReread(Reread::OwnEntries);
        ok = ok && logLeft() == 0 && messages.prompts().isEmpty();
        return took;
    };
    enum Side { Upload, NoReread, WholeLogReread };
    kv::bench::Rounds rounds(3);
    Held own, whole, none;
    for (auto _ : state)
        rounds.run({
            [&] { return upload(Reread::OwnEntries, own); },
            [&] { return upload(Reread::None, none); },
            [&] { return upload(Reread::WholeLog, whole); },
        });
    if (!ok) {
        const std::string why = "an upload did not send every entry: " + messages.prompts().join(u'\n').toStdString();
        state.SkipWithError(why.c_str());
    }
    const double n = double(state.iterations());
    state.counters["longest_hold_ms"] = own.longestMs;
    state.counters["holds_over_50ms"] = double(own.over50) / n;
    state.counters["ratio"] = rounds.cpuRatio(Upload, NoReread);
    state.counters["ratio_wall"] = rounds.wallRatio(Upload, NoReread);
    state.counters["ratio_whole_log"] = rounds.cpuRatio(Upload, WholeLogReread);
    state.counters["longest_hold_whole_log_ms"] = whole.longestMs;
    state.counters["upload_s"] = rounds.bestWall(Upload);
    SetSoapClient(nullptr);
    comlib::setErrLogFolder(QString());
    gcnOracle.reset();
}
BENCHMARK(BM_DiseaseChangeUpload)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
