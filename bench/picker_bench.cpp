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
// rows), ms and open_ms (elapsed).  Each iteration is a round running both
// sides, the one that runs first taking turns; the counters are the sides'
// best rounds (paired.h).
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
using kv::bench::readWholeAsText;
using kv::bench::Took;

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
    // The opening is timed whole and its fill alone.
    enum Side { Open, Fill, Read };
    bench::Rounds rounds(3);
    long rows = 0, shown = 0;
    for (auto _ : state) {
        Took open, fill, read;
        rounds.inTurn(
            [&] {
                const bench::Stopwatch opening;
                {
                    ruralscheme::frmDS w;
                    w.resize(600, 500);
                    {
                        const QSignalBlocker block(w.Check1());
                        w.Check1()->setChecked(false);
                    }
                    w.show();
                    w.msh()->viewport()->repaint();
                    fill = bench::timed([&] {
                        w.favouritesClicked();
                        w.msh()->viewport()->repaint();
                    });
                    shown = w.msh()->Rows() - 1;
                }
                open = opening.took();
            },
            [&] {
                read = bench::timed([&] {
                    RecordsetPtr rs = db->openRecordset(statement);
                    rows = readWholeAsText(*rs);
                });
            });
        rounds.add({open, fill, read});
    }
    state.counters["ratio"] = rounds.cpuRatio(Fill, Read);
    state.counters["wall_ratio"] = rounds.wallRatio(Fill, Read);
    state.counters["rows"] = double(rows);
    state.counters["shown"] = double(shown);
    state.counters["ms"] = rounds.bestWall(Fill) * 1000;
    state.counters["open_ratio"] = rounds.cpuRatio(Open, Read);
    state.counters["open_ms"] = rounds.bestWall(Open) * 1000;
    gcnOracle.reset();
}
BENCHMARK(BM_DiseasePicker_AllOfTheClass)->Arg(5000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
