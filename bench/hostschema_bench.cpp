// Build time of the "large hospital" host database (schema, seed, demo and
// the scale data set) in memory.
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"

#include <benchmark/benchmark.h>

namespace {

// Each iteration opens a new connection with default options, creates the schema and builds the
// scale data set on it, so every build starts from an empty database.
void BM_HostSchemaLargeHospital(benchmark::State& state) {
    // Registration runs once, before the timed loop, so its cost stays out of the result.
    kv::hostschema::registerAll();
    // Kept outside the loop so the counters below report the last iteration's build.
    kv::hostschema::ScaleCounts counts;
    for (auto _ : state) {
        auto db = kv::SqliteConnection::open({});
        kv::hostschema::createDatabase(*db, QStringLiteral("10"), true);
        counts = kv::hostschema::buildLargeHospital(*db);
        benchmark::DoNotOptimize(counts.feeLines);
    }
    state.counters["items"] = double(counts.items);
    state.counters["prices"] = double(counts.prices);
    state.counters["catalogue"] = double(counts.catalogue);
    state.counters["patients"] = double(counts.patients);
    state.counters["feeLines"] = double(counts.feeLines);
}
BENCHMARK(BM_HostSchemaLargeHospital)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostSchemaCreateSeeded(benchmark::State& state) {
    kv::hostschema::registerAll();
    for (auto _ : state) {
        auto db = kv::SqliteConnection::open({});
        // The connection is dropped at the end of each iteration, so closing it is timed too.
        kv::hostschema::createDatabase(*db, QStringLiteral("10"), true);
    }
}
BENCHMARK(BM_HostSchemaCreateSeeded)->Unit(benchmark::kMillisecond);

}  // namespace
