#pragma once
// The one Qt application of the benchmark program: the benchmarks that
// drive widgets or paint share it (a second application object may not be
// made).  Offscreen unless a display is there.
#include <QApplication>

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

}  // namespace kv::bench
