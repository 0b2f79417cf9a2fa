// The settlement records window's list of a month against the bare query.
//
//  Records_OutpatientMonth20k: a month holding 20,000 settled outpatient
//    charges of class 697.  The window's side: the filter confirmed for that
//    month, then the list statement made, opened, bound to the list grid and
//    the first record's details loaded (fee lines and settlement methods).
//    The direct side: the same list statement opened through the connection.
//    Goal: ratio at most 1.5.
//
//  Records_Open20k: the window opened as the host opens it (ShowForm:
//    shown, activated, the window system's activation delivered when events
//    next run) over a day holding 20,000 settled outpatient charges, timed
//    until the first activation's list of the day stands with its first
//    record's details, against the same list statement opened directly.
//    Goal: ratio at most 1.5.
//
// Each iteration is a round running both sides, the one that runs first
// taking turns; the counter "ratio" is window time / direct time of their
// best rounds in this thread's CPU time, which the machine's other work does
// not stretch (paired.h); wall_ratio is the same elapsed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "bench_app.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/settings/registry.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "settlements/frm医保结算.h"
#include "settlements/frm医保结算查找.h"
#include "settlements/recordsql.h"
#include "shared/globals.h"

namespace {

constexpr int Charges = 20000;

QApplication& application() { return kv::bench::benchApplication(); }

struct Fixture {
    QTemporaryDir out;
    std::shared_ptr<kv::SqliteConnection> db;
    kv::ui::ScriptedMessages messages;
    std::unique_ptr<kv::ui::ServiceGuard> guard;
    QDateTime begin, end;

    // The charges spread over `days` days up to today.
    explicit Fixture(int days = 27) {
        application();
        kv::registry::setStorePath(QDir(out.path()).filePath(QStringLiteral("registry.ini")));
        kv::hostschema::registerAll();
        db = kv::SqliteConnection::open({});
        kv::hostschema::createDatabase(*db, QStringLiteral("10"), true);
        const QDate today = QDate::currentDate();
        // The month up to today (the filter refuses a date after today).
        begin = QDateTime(today.addDays(1 - days), QTime(0, 0, 0));
        end = QDateTime(today, QTime(23, 59, 59));
        // 20,000 charges of 王五 spread over the month, each settled.
        const QString first = begin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        db->execScript(QStringLiteral(R"SQL(
WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1)
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 性别, 年龄, 收费类别, 收费细目ID,
                          计算单位, 数次, 标准单价, 实收金额, 统筹金额, 结帐金额, 开单部门ID, 操作员姓名, 登记时间, 发生时间, 结帐ID)
SELECT 100000 + n, printf('B%07d', n), 1, 1, 1, 1, 1003, 1003, '王五', '女', '36岁', 'C', 101, '次', 1, n % 500 + 1,
       n % 500 + 1, n % 300, n % 500 + 1, 10, '操作员',
       strftime('%Y-%m-%d %H:%M:%S', '%2', '+' || (n % %3) || ' days', '+' || (n % 86000) || ' seconds'),
       strftime('%Y-%m-%d %H:%M:%S', '%2', '+' || (n % %3) || ' days'), 900000 + n
FROM seq;
WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1)
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 全自付金额, 首先自付金额, 进入统筹金额, 个人帐户支付, 校正)
SELECT 1, 900000 + n, 697, 1003, n % 500 + 1, 0, 0, n % 300, n % 7, 0 FROM seq;
)SQL")
                           .arg(Charges)
                           .arg(first)
                           .arg(days));
        kv::gcnOracle = db;
        kv::CreateServiceComponents();
        kv::comlib::setErrPolicy([](const kv::Error&) { return 0; });
        kv::comlib::traceSink().setCapacity(16);
        kv::gstrSysName = QStringLiteral("医保");
        guard = std::make_unique<kv::ui::ServiceGuard>(&messages);
    }
    kv::settlements::frm医保结算* window() {
        if (!kv::settlements::frm医保结算::instance()) {
            kv::settlements::frm医保结算::ShowForm(nullptr, 697);
            QApplication::processEvents();
        }
        return kv::settlements::frm医保结算::instance();
    }
    // The filter dialog confirmed for the month.
    void answerFilter() {
        messages.dialog(QStringLiteral("frm医保结算查找"), [this](QDialog& d) {
            auto& f = dynamic_cast<kv::settlements::frm医保结算查找&>(d);
            f.dtpBegin()->setDateTime(begin);
            f.dtpEnd()->setDateTime(end);
            f.cmdOK()->click();
            return f.result();
        });
    }
};

Fixture& fixture() { return kv::bench::untilClose<Fixture>(); }

// Every charge settled today: the day the window opens on.
struct OneDay : Fixture {
    OneDay() : Fixture(1) {}
};

void BM_Records_OutpatientMonth20k(benchmark::State& state) {
    Fixture& f = fixture();
    auto* w = f.window();
    const QString sql =
        kv::settlements::RecordSQL(1, kv::settlements::RecordBound(f.begin), kv::settlements::RecordBound(f.end), 697,
                                   QString());
    enum Side { Window, Direct };
    kv::bench::Rounds rounds(2);
    long rows = 0;
    for (auto _ : state) {
        rounds.run({
            [&] {
                f.answerFilter();
                return kv::bench::timed([&] { w->find(); });
            },
            [&] {
                return kv::bench::timed([&] { benchmark::DoNotOptimize(f.db->openRecordset(sql)->recordCount()); });
            },
        });
        rows = w->msh记录_S()->Rows() - 1;
    }
    kv::bench::setWindowCounters(state, rounds, Window, Direct, rows);
}
BENCHMARK(BM_Records_OutpatientMonth20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void closeRecords() { kv::bench::closeWindow(kv::settlements::frm医保结算::instance()); }

void BM_Records_Open20k(benchmark::State& state) {
    closeRecords();  // the month's window of the other benchmark
    const kv::ConnectionPtr before = kv::gcnOracle;
    OneDay& f = kv::bench::untilClose<OneDay>();
    kv::gcnOracle = f.db;
    kv::CreateServiceComponents();
    const QString sql =
        kv::settlements::RecordSQL(1, kv::settlements::RecordBound(f.begin), kv::settlements::RecordBound(f.end), 697,
                                   QString());
    const long rows = f.db->openRecordset(sql)->recordCount();
    enum Side { Window, Direct };
    kv::bench::Rounds rounds(2);
    for (auto _ : state) {
        rounds.run({
            [&] {
                closeRecords();
                return kv::bench::timed([&] {
                    kv::settlements::frm医保结算::ShowForm(nullptr, 697);
                    auto* w = kv::settlements::frm医保结算::instance();
                    kv::bench::untilStands([&] {
                        return !kv::ui::WorkInProgress::running() && w->isActiveWindow() &&
                               w->msh记录_S()->Rows() - 1 == rows;
                    });
                });
            },
            [&] {
                return kv::bench::timed([&] { benchmark::DoNotOptimize(f.db->openRecordset(sql)->recordCount()); });
            },
        });
    }
    closeRecords();
    kv::gcnOracle = before;  // back to the month's database, when there is one
    if (before) kv::CreateServiceComponents();
    kv::bench::setWindowCounters(state, rounds, Window, Direct, rows);
}
BENCHMARK(BM_Records_Open20k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
