// The rural disease picker on a large hospital: the list of every insurance
// disease of the class that its 常用疾病 box switches to (5,000 and 50,000
// diseases of class 697 beside the large data set), filled into its grid and
// painted once, against the same statement opened on the same connection
// with every field of every row read.  The fill is the box's click (the
// statement through OpenRecord, the grid loaded) and the grid's repaint, in
// a window already shown; the opening adds the window's making and first
// paint (a first window, made before, takes the process's one-off font and
// style loading).  Counters: ratio (fill / read, thread CPU time),
// wall_ratio, open_ratio (opening and fill / read), rows, shown (the grid's
// rows), ms and open_ms (elapsed).
#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <benchmark/benchmark.h>
#include <chrono>

#include "bench_app.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"
#include "platform/settings/registry.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "ruralscheme/frmDS.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;
using kv::bench::readWholeAsText;
using kv::bench::threadSeconds;

void BM_DiseasePicker_AllOfTheClass(benchmark::State& state) {
    kv::bench::benchApplication();
    const int diseases = int(state.range(0));
    const bench::TempStore settings;
    hostschema::registerAll();
    auto db = SqliteConnection::open({});
    hostschema::createDatabase(*db, QStringLiteral("10"), true);
    hostschema::buildLargeHospital(*db, hostschema::ScaleOptions{});
    hostschema::buildDiseaseCatalogues(*db, diseases, 2000);
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = db;
    gintInsure = 697;
    CreateServiceComponents();
    const QString statement = QStringLiteral("select t.id,t.编码,t.名称 from 保险病种 t where t.险类=697");
    {
        // The process's first window loads fonts and styles once: not the fill's.
        ruralscheme::frmDS warm;
        warm.show();
        warm.msh()->viewport()->repaint();
    }
    double wFill = 0, cFill = 0, wOpen = 0, cOpen = 0, wBase = 0, cBase = 0;
    long rows = 0, shown = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        double c = threadSeconds();
        {
            ruralscheme::frmDS w;
            w.resize(600, 500);
            {
                const QSignalBlocker block(w.Check1());
                w.Check1()->setChecked(false);
            }
            w.show();
            w.msh()->viewport()->repaint();
            const auto made = Clock::now();
            const double madeCpu = threadSeconds();
            w.favouritesClicked();
            w.msh()->viewport()->repaint();
            shown = w.msh()->Rows() - 1;
            wFill += std::chrono::duration<double>(Clock::now() - made).count();
            cFill += threadSeconds() - madeCpu;
        }
        wOpen += std::chrono::duration<double>(Clock::now() - t).count();
        cOpen += threadSeconds() - c;

        t = Clock::now();
        c = threadSeconds();
        RecordsetPtr rs = db->openRecordset(statement);
        rows = readWholeAsText(*rs);
        wBase += std::chrono::duration<double>(Clock::now() - t).count();
        cBase += threadSeconds() - c;
    }
    state.counters["ratio"] = cFill / cBase;
    state.counters["wall_ratio"] = wFill / wBase;
    state.counters["rows"] = double(rows);
    state.counters["shown"] = double(shown);
    state.counters["ms"] = wFill * 1000 / double(state.iterations());
    state.counters["open_ratio"] = cOpen / cBase;
    state.counters["open_ms"] = wOpen * 1000 / double(state.iterations());
    gcnOracle.reset();
}
BENCHMARK(BM_DiseasePicker_AllOfTheClass)->Arg(5000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
