// The item matching window on a large hospital's catalogue (host 10, class
// 697): from the click on a tree node to the grid's first complete paint,
// against the same traced statement opened on the same connection with
// every field of every row read.
//
//  ItemMatch_FillGrid/40000: the default scale (about 16,000 unmatched
//    price rows under "Y0", about 7,500 items under the largest class root).
//  ItemMatch_FillGrid/80000: 80,000 charge items (about 32,000 and 17,500).
//
// Counters: ratio_y0 and ratio_root (window time / baseline time in CPU
// time of the thread, which a busy machine does not skew; goal <= 1.5),
// wall_ratio_y0 and wall_ratio_root (the same in elapsed time), rows_y0 and
// rows_root, ms_y0 and ms_root (the window's elapsed time per load; goal:
// well under a second).  Each iteration is a round that loads both nodes
// once and runs both baselines, which of a node's two sides runs first
// taking turns; the counters are the sides' best rounds (paired.h).
#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <map>

#include "bench_app.h"
#include "items/frm保险项目.h"
#include "items/frm查询未对码项目.h"
#include "platform/print/printmode.h"

#include <QTemporaryDir>
#include <xlsxwriter.h>
#include "platform/billedit/billedit.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/scale.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/webservice.h"
#include "items/items_common.h"
#include "platform/comlib/comlib.h"
#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include <QPushButton>
#include <QSet>

namespace {

using namespace kv;
using kv::bench::readWholeAsText;
using kv::bench::Rounds;
using kv::bench::timed;
using kv::bench::Took;

QApplication& app() { return kv::bench::benchApplication(); }

struct Hospital {
    std::shared_ptr<SqliteConnection> db;
    explicit Hospital(int chargeItems) {
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), true);
        hostschema::ScaleOptions o;
        o.chargeItems = chargeItems;
        o.priceRows = std::max(o.priceRows, chargeItems * 3);
        hostschema::buildLargeHospital(*db, o);
    }
};

Hospital& hospital(int chargeItems) {
    static std::map<int, std::unique_ptr<Hospital>> built;
    auto& h = built[chargeItems];
    if (!h) h = std::make_unique<Hospital>(chargeItems);
    return *h;
}

QTreeWidgetItem* nodeByKey(QTreeWidget* tree, const QString& key) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    return nullptr;
}

// Clicks a node and paints the grid once.
Took load(items::frm保险项目& w, QTreeWidgetItem* node) {
    return timed([&] {
        w.tvwMain_S()->setCurrentItem(node);
        w.tvwMain_S_NodeClick(node);
        w.mshSum_S()->MsfObj()->viewport()->repaint();
    });
}

// The largest class root: the top-level class node with the most rows
// (each loaded once to count them).
QTreeWidgetItem* largestClassRoot(items::frm保险项目& w) {
    QTreeWidgetItem* root = nullptr;
    int most = -1;
    for (int i = 0; i < w.tvwMain_S()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = w.tvwMain_S()->topLevelItem(i);
        if (!n->data(0, Qt::UserRole).toString().startsWith(QLatin1String("CA"))) continue;
        load(w, n);
        if (w.mshSum_S()->Rows() > most) {
            most = w.mshSum_S()->Rows();
            root = n;
        }
    }
    return root;
}

// The statement the last load traced, opened and read whole.
Took baseline(const QString& statement, long& rows) {
    return timed([&] {
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QStringLiteral("baseline"), statement);
        rows = readWholeAsText(*rs);
    });
}

void BM_ItemMatch_FillGrid(benchmark::State& state) {
    app();
    Hospital& h = hospital(int(state.range(0)));
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = h.db;
    CreateServiceComponents();
    gstrPrivs = QStringLiteral("诊疗项目;药品项目;增删改");
    gstrDbUser = QStringLiteral("bench");
    gUserInfo = UserInfo{};
    items::frm保险项目::ShowForm(nullptr, 697);
    items::frm保险项目& w = *items::frm保险项目::instance();
    w.resize(1000, 700);
    QApplication::processEvents();

    QTreeWidgetItem* y0 = nodeByKey(w.tvwMain_S(), QStringLiteral("Y0"));
    QTreeWidgetItem* root = largestClassRoot(w);
    load(w, y0);
    const QString y0Sql = gstrSQL;
    load(w, root);
    const QString rootSql = gstrSQL;

    enum Side { LoadY0, BaselineY0, LoadRoot, BaselineRoot };
    Rounds rounds(4);
    long rowsY0 = 0, rowsRoot = 0;
    for (auto _ : state) {
        Took tY0, bY0, tRoot, bRoot;
        rounds.inTurn([&] { tY0 = load(w, y0); }, [&] { bY0 = baseline(y0Sql, rowsY0); });
        rounds.inTurn([&] { tRoot = load(w, root); }, [&] { bRoot = baseline(rootSql, rowsRoot); });
        rounds.add({tY0, bY0, tRoot, bRoot});
    }
    state.counters["ratio_y0"] = rounds.cpuRatio(LoadY0, BaselineY0);
    state.counters["ratio_root"] = rounds.cpuRatio(LoadRoot, BaselineRoot);
    state.counters["wall_ratio_y0"] = rounds.wallRatio(LoadY0, BaselineY0);
    state.counters["wall_ratio_root"] = rounds.wallRatio(LoadRoot, BaselineRoot);
    state.counters["rows_y0"] = double(rowsY0);
    state.counters["rows_root"] = double(rowsRoot);
    state.counters["ms_y0"] = rounds.bestWall(LoadY0) * 1000;
    state.counters["ms_root"] = rounds.bestWall(LoadRoot) * 1000;
    w.close();
    delete &w;
    gcnOracle.reset();
}
BENCHMARK(BM_ItemMatch_FillGrid)->Arg(40000)->Arg(80000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ItemMatch_Open/40000: the window opened as the host opens it (ShowForm:
// shown, its first activation building the tree and listing the first node,
// the window system's activation delivered when events next run), timed
// until the list stands, against the statement the list traced opened and
// read whole.  Counters as above: ratio (thread CPU time; goal <= 1.5),
// wall_ratio, rows and ms.
void BM_ItemMatch_Open(benchmark::State& state) {
    app();
    Hospital& h = hospital(int(state.range(0)));
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = h.db;
    CreateServiceComponents();
    gstrPrivs = QStringLiteral("诊疗项目;药品项目;增删改");
    gstrDbUser = QStringLiteral("bench");
    gUserInfo = UserInfo{};
    auto close = [] { kv::bench::closeWindow(items::frm保险项目::instance()); };
    close();
    // The baseline is the statement the window listed: the first round
    // opens the window first, to know it; later rounds take turns.
    enum Side { Window, Baseline };
    Rounds rounds(2);
    QString listed;
    long rows = 0;
    for (auto _ : state) {
        Took window, base;
        long shown = 0;
        const auto open = [&] {
            window = timed([&] {
                items::frm保险项目::ShowForm(nullptr, 697);
                items::frm保险项目* w = items::frm保险项目::instance();
                kv::bench::untilStands([&] { return !ui::WorkInProgress::running() && w->isActiveWindow(); });
            });
            listed = gstrSQL;
            shown = items::frm保险项目::instance()->mshSum_S()->Rows() - 1;
            close();
        };
        const auto read = [&] { base = baseline(listed, rows); };
        if (listed.isEmpty()) {
            open();
            read();
        } else {
            rounds.inTurn(open, read);
        }
        rounds.add({window, base});
        if (shown < rows) state.SkipWithError("the window listed fewer rows than its statement");
    }
    state.counters["ratio"] = rounds.cpuRatio(Window, Baseline);
    state.counters["wall_ratio"] = rounds.wallRatio(Window, Baseline);
    state.counters["rows"] = double(rows);
    state.counters["ms"] = rounds.bestWall(Window) * 1000;
    gcnOracle.reset();
}
BENCHMARK(BM_ItemMatch_Open)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The unmatched-list export of class 697 (about 17,300 rows at the default
// scale: the unmatched items and the class rows) against the same query
// with its rows written directly by libxlsxwriter; counters ratio (thread
// CPU time; goal <= 1.5), wall_ratio, rows and ms (the export's elapsed time).
void BM_ItemMatch_UnmatchedExport(benchmark::State& state) {
    app();
    Hospital& h = hospital(40000);
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    gcnOracle = h.db;
    CreateServiceComponents();
    QTemporaryDir out;
    print::setOutputFolder(out.path());
    print::setOpener([](const QString&) { return true; });
    const QString sql = items::UnmatchedItemsStatement(697);
    enum Side { Window, Direct };
    Rounds rounds(2);
    long rows = 0;
    int n = 0;
    for (auto _ : state) {
        rounds.run({
            [&] {
                return timed([&] {
                    RecordsetPtr rs = Recordset::create();
                    OpenRecord(rs, QStringLiteral("读取所有未对码项目"), sql);
                    rows = rs->recordCount();
                    items::frm查询未对码项目::fntoExcel(rs);
                });
            },
            [&] {
                return timed([&] {
                    RecordsetPtr rs = Recordset::create();
                    OpenRecord(rs, QStringLiteral("baseline"), sql);
                    const QByteArray path = QStringLiteral("%1/direct%2.xlsx").arg(out.path()).arg(++n).toUtf8();
                    lxw_workbook* wb = workbook_new(path.constData());
                    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
                    lxw_row_t r = 0;
                    for (; !rs->eof(); rs->moveNext(), ++r)
                        for (int f = 0; f < rs->fieldCount(); ++f) {
                            const Variant& v = rs->value(f);
                            if (v.isNothing()) continue;
                            if (v.isNumeric()) worksheet_write_number(ws, r, lxw_col_t(f), v.toDouble(), nullptr);
                            else worksheet_write_string(ws, r, lxw_col_t(f), v.toText().toUtf8().constData(), nullptr);
                        }
                    workbook_close(wb);
                });
            },
        });
    }
    state.counters["ratio"] = rounds.cpuRatio(Window, Direct);
    state.counters["wall_ratio"] = rounds.wallRatio(Window, Direct);
    state.counters["rows"] = double(rows);
    state.counters["ms"] = rounds.bestWall(Window) * 1000;
    print::setOpener({});
    gcnOracle.reset();
}
BENCHMARK(BM_ItemMatch_UnmatchedExport)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// ItemMatch_Save500/12000: 保存 of 500 marked rows of the item matching
// window (each row's 123 sent to the simulated rural scheme, traced in the
// business log and stored in its own unit), with the items claimed while
// each row's call stands, against the same save with claims switched off.
// The two saves alternate, each setting new codes on the same rows.
// Counters: ratio (save with claims / without, thread CPU time; goal
// <= 1.2), wall_ratio (the same in elapsed time), ms (the save with claims,
// elapsed, per save), rows.
void BM_ItemMatch_Save500(benchmark::State& state) {
    app();
    Hospital& h = hospital(int(state.range(0)));
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard(&messages);
    QTemporaryDir logs;
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), logs.path());
    gcnOracle = h.db;
    CreateServiceComponents();
    comlib::setErrLogFolder(logs.path());
    gstrPrivs = QStringLiteral("诊疗项目;药品项目;增删改");
    gstrDbUser = QStringLiteral("bench");
    gstrSysName = QStringLiteral("医保测试");
    gUserInfo = UserInfo{};
    gstr医院编码 = QStringLiteral("HOSP001");
    gstr区域代码 = QStringLiteral("100000");
    ruralsim::RuralService rural;
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    items::frm保险项目::ShowForm(nullptr, 697);
    items::frm保险项目& w = *items::frm保险项目::instance();
    QApplication::processEvents();
    QTreeWidgetItem* root = largestClassRoot(w);
    load(w, root);
    billedit::BillEdit& g = *w.mshSum_S();
    // 500 rows of distinct items.
    std::vector<int> rows;
    {
        QSet<long> seen;
        for (int r = 1; r < g.Rows() && rows.size() < 500; ++r)
            if (!seen.contains(long(g.RowData(r)))) {
                seen.insert(long(g.RowData(r)));
                rows.push_back(r);
            }
    }
    if (rows.size() < 500) state.SkipWithError("fewer than 500 items under the largest class");
    int round = 0;
    const auto markAll = [&] {
        ++round;
        for (int r : rows) {
            g.setRow(r);
            g.setTextMatrix(r, items::col::医保项目编码, QStringLiteral("B%1R%2").arg(r).arg(round));
            g.setTextMatrix(r, items::col::医保大类名称, QStringLiteral("01.西药"));
            g.setTextMatrix(r, items::col::大类ID, QStringLiteral("1"));
            w.MarkRowEdit();
        }
    };
    // Each save marks its rows anew first (outside the timing) and checks
    // that it stored them.
    bool ok = true;
    const auto save = [&](bool claims) {
        state.PauseTiming();
        markAll();
        state.ResumeTiming();
        callclaims::setEnabled(claims);
        const Took took = timed([&] { w.cmdSave_Click(); });
        ok = ok && !w.cmdSave()->isEnabled() && messages.prompts().isEmpty();
        return took;
    };
    enum Side { With, Without };
    Rounds rounds(2);
    for (auto _ : state) rounds.run({[&] { return save(true); }, [&] { return save(false); }});
    callclaims::setEnabled(true);
    if (!ok) {
        const std::string why = "a save did not store every row: " + messages.prompts().join(u'\n').toStdString();
        state.SkipWithError(why.c_str());
    }
    state.counters["ratio"] = rounds.cpuRatio(With, Without);
    state.counters["wall_ratio"] = rounds.wallRatio(With, Without);
    state.counters["ms"] = rounds.bestWall(With) * 1000;
    state.counters["rows"] = double(rows.size());
    SetSoapClient(nullptr);
    w.close();
    delete &w;
    gcnOracle.reset();
    comlib::setErrLogFolder(QString());
}
BENCHMARK(BM_ItemMatch_Save500)->Arg(12000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
