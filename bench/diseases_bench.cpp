// Automatic disease matching of the matching window after its unmatched
// read, 5,000 insurance diseases against 10,000 and 30,000 hospital diseases
// (every second one matching), against the same lookups run directly on the
// connection (the same statement with the same bound values, one per row).
//   ratio       window / direct for the same rows, in this thread's CPU time
//               (the machine's other work does not enter).  Goal: <= 2.
//   ratio_wall  the same in elapsed time.
//   per_row_us  the window's elapsed time per hospital disease; 30,000 rows
//               should take at most 3.5 times the time of 10,000.
//   BM_DiseaseAutoMatch/1000 and /10000 insurance diseases at 10,000 rows
//   compare the catalogue size: goal <= 1.3.
// Each iteration is a round running both sides, the one that runs first
// taking turns; the counters are the sides' best rounds (paired.h).
#include <QApplication>
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench_app.h"
#include "diseases/frm保险病种对码.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/flexgrid.h"
#include "shared/globals.h"

namespace {


void ensureApplication() { kv::bench::benchApplication(); }

void BM_DiseaseAutoMatch(benchmark::State& state) {
    ensureApplication();
    const int insurance = int(state.range(0));
    const int hospital = int(state.range(1));
    kv::hostschema::registerAll();
    auto db = kv::SqliteConnection::open({});
    kv::hostschema::createDatabase(*db, QStringLiteral("10"), false);
    kv::hostschema::buildDiseaseCatalogues(*db, insurance, hospital);
    kv::gcnOracle = db;
    kv::CreateServiceComponents();

    const QString lookup = QStringLiteral("Select Id from 保险病种 where 编码 = ? and 名称 = ? and 险类 = ?");
    enum Side { Window, Direct };
    kv::bench::Rounds rounds(2);
    long marked = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kv::diseases::frm保险病种对码 w(nullptr, 697);
        w.readNotCode();
        kv::ui::FlexGrid* g = w.vsfDisease();
        rows = g->Rows() - 1;
        std::vector<std::pair<QString, QString>> keys;
        keys.reserve(std::size_t(rows));
        for (int r = 1; r <= rows; ++r) keys.emplace_back(g->TextMatrix(r, 4), g->TextMatrix(r, 5));
        // The window's pumps run only what its own work gives them, not what
        // the last iteration or an earlier benchmark left waiting.
        kv::bench::settle();
        state.ResumeTiming();

        long found = 0;
        rounds.run({
            [&] { return kv::bench::timed([&] { w.autoMatch(); }); },
            [&] {
                return kv::bench::timed([&] {
                    for (const auto& [code, name] : keys) {
                        auto rs = db->openRecordset(
                            lookup, {kv::Parameter{QStringLiteral("PAR0"), kv::ado::adVarChar, 20, code},
                                     kv::Parameter{QStringLiteral("PAR1"), kv::ado::adVarChar, 100, name},
                                     kv::Parameter{QStringLiteral("PAR2"), kv::ado::adVarNumeric, 30, 697}});
                        found += rs->recordCount() > 0 ? 1 : 0;
                    }
                });
            },
        });
        marked = 0;
        for (int r = 1; r <= rows; ++r) marked += g->TextMatrix(r, 2).isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(found);
    }
    const double wsec = rounds.bestWall(Window);
    state.counters["ratio"] = rounds.cpuRatio(Window, Direct);
    state.counters["ratio_wall"] = rounds.wallRatio(Window, Direct);
    state.counters["per_row_us"] = wsec * 1e6 / double(std::max(1L, rows));
    state.counters["window_ms"] = wsec * 1e3;
    state.counters["rows"] = double(rows);
    state.counters["marked"] = double(marked);
    kv::gcnOracle.reset();
}
BENCHMARK(BM_DiseaseAutoMatch)
    ->Args({5000, 10000})
    ->Args({5000, 30000})
    ->Args({1000, 10000})
    ->Args({10000, 10000})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
