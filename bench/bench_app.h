#pragma once
// The one Qt application of the benchmark program: the benchmarks that
// drive widgets or paint share it (a second application object may not be
// made).  Offscreen unless a display is there.
//
// The application and the benchmarks' objects that hold widgets end when
// the program's main does (closeApplication), never in the exit handlers:
// those run after Qt's own globals are gone, and what the application still
// owns then (its input devices) cannot be taken down.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "paired.h"
#include "platform/core/recordset.h"
#include "platform/settings/registry.h"

namespace kv::bench {

namespace detail {
inline std::unique_ptr<QApplication>& application() {
    static std::unique_ptr<QApplication> app;
    return app;
}
inline std::vector<std::function<void()>>& closers() {
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace detail

inline QApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "kv_bench";
    static char* argv[] = {name, nullptr};
    auto& app = detail::application();
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return *app;
}

// A benchmark's shared object (a fixture holding widgets, a window's
// desk), made on first use and kept until closeApplication().
template <typename T>
T& untilClose() {
    static T* object = [] {
        auto* made = new T();
        detail::closers().push_back([made] { delete made; });
        return made;
    }();
    return *object;
}

// Ends the kept objects, the last made first, then the application.
inline void closeApplication() {
    auto& list = detail::closers();
    while (!list.empty()) {
        const std::function<void()> close = std::move(list.back());
        list.pop_back();
        close();
    }
    detail::application().reset();
}

// Closes a window as the operator does and lets it go (a window deleted on
// close is gone when this returns).  Null does nothing.
inline void closeWindow(QWidget* window) {
    if (!window) return;
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Lets every event waiting in the process run until none is left: a shown
// window's delayed layouts, paints and timers due, objects to delete later.
// A benchmark that leaves a window shown calls it when it ends, and one that
// times a loop letting events run calls it before timing, so that no
// benchmark times the work an earlier one left behind.
inline void settle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 1000; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
}

// Lets the window system's events run (an activation among them) until
// `stands` says the window's list stands as the operator sees it.
template <typename Stands>
void untilStands(Stands&& stands) {
    for (int spins = 0; !stands(); ++spins) {
        QApplication::processEvents();
        if (spins > 100000) std::abort();  // the list never stood: the benchmark is wrong
    }
}

// The counters of a window timed until its list stands against the same
// statement opened directly, the two measured in turns (`rounds`, sides
// `window` and `direct`): ratio of their best rounds in this thread's CPU
// time (the window's work and the statement's both run on it, and the
// machine's other work does not stretch it), wall_ratio the same elapsed,
// each side's best round elapsed (the statement's under `directName`) and
// the rows listed.
inline void setWindowCounters(benchmark::State& state, const Rounds& rounds, std::size_t window, std::size_t direct,
                              long rows, const char* directName = "direct_ms") {
    state.counters["ratio"] = rounds.cpuRatio(window, direct);
    state.counters["wall_ratio"] = rounds.wallRatio(window, direct);
    state.counters["window_ms"] = rounds.bestWall(window) * 1e3;
    state.counters[directName] = rounds.bestWall(direct) * 1e3;
    state.counters["rows"] = double(rows);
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
