// The print component's outputs of a large grid against the plainest way of
// producing the same file.
//
//  Print_Grid20kToPdf: a 20,000-row, 15-column grid printed through
//    kvPrintOrView1Grd (mode 1; no printer here, so a PDF in the output
//    folder) against painting the same texts in the same cells with a
//    painter on a PDF writer of the same resolution and page, a new page
//    when one is full.  Goal: ratio at most 1.2.
//  Excel_Grid20k: the same grid exported through kvPrintOrView1Grd (mode 3)
//    against a direct libxlsxwriter loop writing every cell as text into a
//    workbook with the same options.  Goal: ratio at most 1.2.
//
// Each iteration is a round running both sides, the one that runs first
// taking turns; the counter "ratio" is component time / direct time of their
// best rounds in this thread's CPU time, which the machine's other work does
// not stretch (paired.h); wall_ratio is the same elapsed.
// Files are removed outside the timing.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench_app.h"
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <xlsxwriter.h>

#include "platform/print/page_layout.h"
#include "platform/print/printmode.h"
#include "platform/settings/registry.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"

namespace {

constexpr int Rows = 20000;
constexpr int Cols = 15;

QApplication& application() { return kv::bench::benchApplication(); }

struct Fixture {
    QTemporaryDir out;
    // The notes telling where a file went are answered, never shown.
    kv::ui::ScriptedMessages messages;
    kv::ui::ServiceGuard guard{&messages};
    std::unique_ptr<kv::ui::FlexGrid> grid;
    kv::print::kvPrint1Grd obj;

    Fixture() {
        application();
        // Settings of the run's own, never the user's.
        kv::registry::setStorePath(QDir(out.path()).filePath(QStringLiteral("registry.ini")));
        kv::print::setOutputFolder(out.path());
        kv::print::setOpener([](const QString&) { return true; });
        grid = std::make_unique<kv::ui::FlexGrid>();
        grid->setRedraw(false);
        grid->setFixedCols(0);
        grid->setCols(Cols);
        grid->setRows(Rows + 1);
        for (int c = 0; c < Cols; ++c) {
            grid->setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
            grid->setColWidth(c, 900);
        }
        for (int r = 1; r <= Rows; ++r)
            for (int c = 0; c < Cols; ++c)
                grid->setTextMatrix(r, c, c % 3 == 2 ? QStringLiteral("%1.%2").arg(r % 977).arg(r % 90 + 10)
                                                     : QStringLiteral("项%1-%2").arg(r).arg(c));
        grid->setRedraw(true);
        obj.Title.Text = QStringLiteral("大表");
        obj.Body = grid.get();
    }
    void clearOutput() {
        QDir dir(out.path());
        for (const QString& f : dir.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.xlsx")}, QDir::Files))
            dir.remove(f);
        kv::print::outputLog().clear();
        messages.clear();
    }
};

Fixture& fixture() { return kv::bench::untilClose<Fixture>(); }

// The same texts painted straight onto a PDF writer, cell by cell.
void paintDirectly(const kv::ui::FlexGrid& g, const QString& path) {
    QPdfWriter pdf(path);
    pdf.setResolution(1200);
    pdf.setPageLayout(kv::print::keptPrinterChoice().layout);
    QPainter p(&pdf);
    const QFont font = kv::print::printFont(kv::print::kvPrintFont{QStringLiteral("宋体"), 10, false});
    p.setFont(font);
    const double rowH = QFontMetricsF(font, &pdf).height() * 1.5;
    const double colW = 900 * pdf.resolution() / 1440.0;
    const double bottom = pdf.height();
    double y = 0;
    for (int r = 0; r < g.Rows(); ++r) {
        if (y + rowH > bottom) {
            pdf.newPage();
            y = 0;
        }
        for (int c = 0; c < g.Cols(); ++c)
            p.drawText(QRectF(c * colW, y, colW, rowH), Qt::AlignLeft | Qt::AlignVCenter, g.TextMatrix(r, c));
        y += rowH;
    }
}

// The same cells written straight into a workbook, as text.
void writeDirectly(const kv::ui::FlexGrid& g, const QString& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), g.TextMatrix(r, c).toUtf8().constData(), nullptr);
    workbook_close(wb);
}

template <typename ViaComponent, typename Direct>
void compare(benchmark::State& state, ViaComponent viaComponent, Direct direct) {
    Fixture& f = fixture();
    enum Side { ViaTheComponent, Directly };
    kv::bench::Rounds rounds(2);
    for (auto _ : state) {
        rounds.run({
            [&] { return kv::bench::timed([&] { benchmark::DoNotOptimize(viaComponent(f)); }); },
            [&] { return kv::bench::timed([&] { direct(f); }); },
        });
        state.PauseTiming();
        f.clearOutput();
        state.ResumeTiming();
    }
    state.counters["ratio"] = rounds.cpuRatio(ViaTheComponent, Directly);
    state.counters["wall_ratio"] = rounds.wallRatio(ViaTheComponent, Directly);
    state.counters["component_ms"] = rounds.bestWall(ViaTheComponent) * 1e3;
    state.counters["direct_ms"] = rounds.bestWall(Directly) * 1e3;
}

void BM_Print_Grid20kToPdf(benchmark::State& state) {
    kv::print::PrintMode pm;
    compare(
        state, [&pm](Fixture& f) { return pm.kvPrintOrView1Grd(f.obj, 1); },
        [](Fixture& f) { paintDirectly(*f.grid, QDir(f.out.path()).filePath(QStringLiteral("direct.pdf"))); });
}
BENCHMARK(BM_Print_Grid20kToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Excel_Grid20k(benchmark::State& state) {
    kv::print::PrintMode pm;
    compare(
        state, [&pm](Fixture& f) { return pm.kvPrintOrView1Grd(f.obj, 3); },
        [](Fixture& f) { writeDirectly(*f.grid, QDir(f.out.path()).filePath(QStringLiteral("direct.xlsx"))); });
}
BENCHMARK(BM_Excel_Grid20k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
