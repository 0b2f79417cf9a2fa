#pragma once
// The one Qt application of the benchmark program: the benchmarks that
// drive widgets or paint share it (a second application object may not be
// made).  Offscreen unless a display is there.
#include <QApplication>

#include <ctime>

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

}  // namespace kv::bench
