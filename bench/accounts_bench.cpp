// The insured-account window's list load against the bare query.
//
//  Accounts_Load20k: Load帐户 of the account window over 20,000 accounts of
//    a class without centres (the list query through OpenRecord, binding to
//    the flex grid, painting the rows, the count and the details of the
//    first row), against the same statement opened into a recordset
//    directly on the connection.
//
//  Accounts_SettlementList10k: LoadData and SetGrid of the outpatient
//    settlement list over 10,000 settlements of the last days (one in ten
//    negative, painted blue), against its statement opened into a recordset
//    directly.
//
//  Accounts_Open20k: the window opened as the host opens it (ShowForm:
//    shown, activated, the window system's activation delivered when events
//    next run, which is inside the list's colour walk) and timed until its
//    list stands: the count in the status bar, every row coloured, drawing
//    on, the window active.  Against the same statement (the first
//    activation's two-day filter) opened directly.  Goal: ratio at most 2.
//
//  Accounts_Refresh20k: F5 pressed in the open window, timed the same way,
//    against the same statement.  Goal: ratio at most 2.
//
// Each iteration is a round running both sides, the one that runs first
// taking turns; the counter "ratio" is window time / query time of their
// best rounds in this thread's CPU time, which the machine's other work does
// not stretch (paired.h); wall_ratio is the same elapsed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <chrono>

#include "bench_app.h"
#include "accounts/accountsql.h"
#include "accounts/accountstate.h"
#include "accounts/frm医保帐户.h"
#include "accounts/frm单据查询.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/globals.h"

namespace {

using kv::bench::timed;
using kv::bench::Rounds;
enum Side { Window, Query };
constexpr int Accounts = 20000;

struct Desk {
    std::shared_ptr<kv::SqliteConnection> db;
    kv::ui::ScriptedMessages messages;
    std::unique_ptr<kv::ui::ServiceGuard> guard;
    kv::accounts::frm医保帐户* window = nullptr;
    QString sql;

    Desk() {
        kv::bench::benchApplication();
        guard = std::make_unique<kv::ui::ServiceGuard>(&messages);

        kv::hostschema::registerAll();
        db = kv::SqliteConnection::open({});
        kv::hostschema::createDatabase(*db, QStringLiteral("10"), false);
        db->execScript(QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<%1) "
            "INSERT INTO 病人信息 (病人ID, 住院号, 姓名, 性别, 出生日期, 身份证号) "
            "SELECT 100000+x, 30000000+x, '病人'||x, CASE x%2 WHEN 0 THEN '男' ELSE '女' END, "
            "'1970-01-01 00:00:00', '1101011970010100'||x FROM n;"
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<%1) "
            "INSERT INTO 保险帐户 (病人ID, 险类, 中心, 卡号, 医保号, 人员身份, 单位编码, 帐户余额, 当前状态, 在职, 就诊时间) "
            "SELECT 100000+x, 697, 0, 'K'||x, 'YB'||x, '在职职工', 'DW01', x%500, x%2, 1+x%2, datetime('now', '-12 hours') FROM n;")
                             .arg(Accounts));
        kv::ConnectionPtr cn = db;
        std::int16_t cls = 697;
        static kv::clsI_TAVRYB insure;
        insure.InitInsure(cn, cls);
        kv::gstrDbUser = QStringLiteral("BENCH");
        kv::accounts::frm医保帐户::ShowForm(nullptr, 697);
        window = kv::accounts::frm医保帐户::instance();
        kv::accounts::WindowState().mstrFilter = QString();
        sql = kv::accounts::AccountListSql(697, false, QString());
    }
};

Desk& desk() { return kv::bench::untilClose<Desk>(); }

// The window's time against its statement's alone: their ratio, each
// side's best round, and the rows listed.
void setCounters(benchmark::State& state, const Rounds& rounds, long rows) {
    kv::bench::setWindowCounters(state, rounds, Window, Query, rows, "query_ms");
}

void BM_Accounts_Load20k(benchmark::State& state) {
    Desk& d = desk();
    Rounds rounds(2);
    long rows = 0;
    for (auto _ : state) {
        rounds.run({
            [&] { return timed([&] { d.window->Load帐户(); }); },
            [&] { return timed([&] { rows = d.db->openRecordset(d.sql)->recordCount(); }); },
        });
    }
    setCounters(state, rounds, rows);
    kv::bench::settle();
}
BENCHMARK(BM_Accounts_Load20k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Whether the window's list stands as the operator sees it: no work runs,
// the count is shown, the colours are done with drawing on, and the window
// has had its activation.
bool listStands(kv::accounts::frm医保帐户* w, long rows) {
    return !kv::ui::WorkInProgress::running() && w->isActiveWindow() && w->msh帐户_S()->Redraw() &&
           w->statusText() == kv::accounts::AccountCountText(rows);
}

void untilListStands(kv::accounts::frm医保帐户* w, long rows) {
    kv::bench::untilStands([&] { return listStands(w, rows); });
}

void closeWindow() { kv::bench::closeWindow(kv::accounts::frm医保帐户::instance()); }

void BM_Accounts_Open20k(benchmark::State& state) {
    Desk& d = desk();
    const QString sql = kv::accounts::AccountListSql(697, false, QString::fromUtf8(kv::accounts::kTwoDayFilter));
    const long rows = d.db->openRecordset(sql)->recordCount();
    Rounds rounds(2);
    for (auto _ : state) {
        long direct = 0;
        rounds.run({
            [&] {
                closeWindow();
                return timed([&] {
                    kv::accounts::frm医保帐户::ShowForm(nullptr, 697);
                    untilListStands(kv::accounts::frm医保帐户::instance(), rows);
                });
            },
            [&] { return timed([&] { direct = d.db->openRecordset(sql)->recordCount(); }); },
        });
        if (direct != rows) state.SkipWithError("the window listed another count");
    }
    setCounters(state, rounds, rows);
    // The other benchmarks use the window the desk opened.
    closeWindow();
    kv::accounts::frm医保帐户::ShowForm(nullptr, 697);
    d.window = kv::accounts::frm医保帐户::instance();
    untilListStands(d.window, rows);
    kv::accounts::WindowState().mstrFilter = QString();
    kv::bench::settle();
}
BENCHMARK(BM_Accounts_Open20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Accounts_Refresh20k(benchmark::State& state) {
    Desk& d = desk();
    const QString sql = kv::accounts::AccountListSql(697, false, kv::accounts::WindowState().mstrFilter);
    const long rows = d.db->openRecordset(sql)->recordCount();
    d.window->activateWindow();
    untilListStands(d.window, rows);
    Rounds rounds(2);
    for (auto _ : state) {
        long direct = 0;
        rounds.run({
            [&] {
                return timed([&] {
                    QTest::keyClick(d.window->msh帐户_S(), Qt::Key_F5);
                    untilListStands(d.window, rows);
                });
            },
            [&] { return timed([&] { direct = d.db->openRecordset(sql)->recordCount(); }); },
        });
        if (direct != rows) state.SkipWithError("the window listed another count");
    }
    setCounters(state, rounds, rows);
    kv::bench::settle();
}
BENCHMARK(BM_Accounts_Refresh20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Accounts_SettlementList10k(benchmark::State& state) {
    Desk& d = desk();
    static bool seeded = false;
    if (!seeded) {
        d.db->execScript(QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<10000) "
            "INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 年度, 发生费用金额, 统筹报销金额, 支付顺序号, 结算时间) "
            "SELECT 1, 900000+x, 697, 100000+x, 2026, CASE WHEN x%10=0 THEN -20.5 ELSE 20.5 END, 10, 'MZ'||x, "
            "datetime('now','-1 day') FROM n;"));
        seeded = true;
    }
    kv::accounts::frm单据查询 window;
    const QString sql = kv::accounts::SettlementListSql();
    Rounds rounds(2);
    long rows = 0;
    for (auto _ : state) {
        rounds.run({
            [&] {
                return timed([&] {
                    window.LoadData();
                    window.SetGrid();
                });
            },
            [&] { return timed([&] { rows = d.db->openRecordset(sql)->recordCount(); }); },
        });
    }
    setCounters(state, rounds, rows);
    kv::bench::settle();
}
BENCHMARK(BM_Accounts_SettlementList10k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
