// The benchmark program's main: Google Benchmark's own steps, then the
// application and the objects the benchmarks kept are ended while Qt is
// whole (see bench_app.h).
#include <benchmark/benchmark.h>

#include "bench_app.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kv::bench::closeApplication();
    return 0;
}
