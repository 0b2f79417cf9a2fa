// The catalogue browser's opening on a large hospital (class 697, 120,000
// catalogue items in four big classes): the two queries, the lists, the
// positioning and the first paint of the item list, against the same
// catalogue statement opened on the same connection with every field of
// every row read.  Counters: ratio (thread CPU time; goal <= 1.5),
// wall_ratio, rows and ms (the opening's elapsed time).  Each iteration is
// a round running both sides, the one that runs first taking turns; the
// counters are the sides' best rounds (paired.h).
#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

#include "bench_app.h"
#include "items/frm保险项目选择.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace {

using namespace kv;
using kv::bench::readWholeAsText;

void BM_CatalogueBrowser_Open(benchmark::State& state) {
    kv::bench::benchApplication();
    hostschema::registerAll();
    auto db = SqliteConnection::open({});
    hostschema::createDatabase(*db, QStringLiteral("10"), true);
    hostschema::buildLargeHospital(*db, hostschema::ScaleOptions{});
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = db;
    CreateServiceComponents();
    const QString statement = items::CatalogueStatement();
    enum Side { Open, Read };
    bench::Rounds rounds(2);
    long rows = 0;
    for (auto _ : state) {
        rounds.run({
            [&] {
                items::frm保险项目选择::ResetMemory();
                items::frm保险项目选择::mstrCode() = QStringLiteral("YB00099");  // positioned in the catalogue
                return bench::timed([&] {
                    items::frm保险项目选择 w(697);
                    w.resize(800, 500);
                    w.load();
                    w.show();
                    w.lvwDetail()->viewport()->repaint();
                });
            },
            [&] {
                return bench::timed([&] {
                    RecordsetPtr rs = gobjDatabase->OpenSQLRecord(statement, QStringLiteral("baseline"), {Variant(697)});
                    rows = readWholeAsText(*rs);
                });
            },
        });
    }
    state.counters["ratio"] = rounds.cpuRatio(Open, Read);
    state.counters["wall_ratio"] = rounds.wallRatio(Open, Read);
    state.counters["rows"] = double(rows);
    state.counters["ms"] = rounds.bestWall(Open) * 1000;
    items::frm保险项目选择::ResetMemory();
    gcnOracle.reset();
    kv::bench::settle();
}
BENCHMARK(BM_CatalogueBrowser_Open)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
