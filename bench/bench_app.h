#pragma once
// The one Qt application of the benchmark program: the benchmarks that
// drive widgets or paint share it (a second application object may not be
// made).  Offscreen unless a display is there.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>

#include "platform/core/recordset.h"
#include "platform/settings/registry.h"

namespace kv::bench {

inline QApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "kv_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// CPU time of the calling thread, in seconds: when both sides of a ratio run
// on this thread, the ratio does not depend on what else the machine runs.
inline double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A settings store of its own while it lives, so the business log and the
// settings go to a temporary folder, never the user's.
struct TempStore {
    QTemporaryDir dir;
    TempStore() { registry::setStorePath(dir.filePath(QStringLiteral("registry.ini"))); }
    ~TempStore() { registry::setStorePath(QString()); }
};

// The baselines' read: every field of every row from the current one on, as
// text.  Returns the number of rows read.
inline long readWholeAsText(Recordset& rs) {
    long rows = 0;
    double sink = 0;
    for (; !rs.eof(); rs.moveNext(), ++rows)
        for (int f = 0; f < rs.fieldCount(); ++f) {
            const Variant& v = rs.value(f);
            if (!v.isNothing()) sink += double(v.toText().size());
        }
    benchmark::DoNotOptimize(sink);
    return rows;
}

}  // namespace kv::bench
