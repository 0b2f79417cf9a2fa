// A full outpatient charge of 3 bills × 20 lines through the component
// (pre-settlement of each bill, settlement of each bill's checkout) against
// the same host-database work done directly: the registration lookup, one
// catalogue read per line, the checkout lookups, the three settlement
// records and one print row per line.  Reported as a ratio, with and
// without the centre library's own time (taken inside the component's
// calls) and the trace's; and a 40-charge run showing the cost per charge.
// Where two sides make a ratio, each iteration (or charge) is a round
// measuring both, and the ratio is of their best rounds (paired.h).
#include "outpatient_desk.h"

#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/host_writes.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "platform/settings/registry.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/callclaims.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace kv;
namespace hs = kv::hostschema;
using bench::Clock;
using bench::secondsSince;

using Desk = bench::OutpatientDesk;
constexpr int kBills = Desk::kBills;
constexpr int kLinesPerBill = Desk::kLinesPerBill;

Parameter text(int i, const QString& v) { return {QStringLiteral("PAR%1").arg(i), ado::adVarChar, int(v.size()), Variant(v)}; }
Parameter number(int i, long long v) { return {QStringLiteral("PAR%1").arg(i), ado::adVarNumeric, 18, Variant(v)}; }

// The host-database work of one charge, done directly.
void direct(SqliteConnection& db, const std::vector<RecordsetPtr>& details, const std::vector<std::int32_t>& checkouts) {
    details[0]->moveFirst();
    db.openRecordset(QStringLiteral("Select A.医保号, B.名称 From 病人信息 A, 部门表 B Where A.病人ID=? And A.险类=? And B.ID=?"),
                     {number(0, 1001), number(1, 697), number(2, 10)});
    for (const RecordsetPtr& rs : details)
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            db.openRecordset(QStringLiteral("Select 编码, 名称, 类别, 计算单位, 规格 From 收费项目目录 Where ID=?"),
                             {number(0, rs->value(QStringLiteral("收费细目ID")).toLong())});
    for (std::size_t b = 0; b < checkouts.size(); ++b) {
        db.openRecordset(QStringLiteral("Select B.病人ID, B.卡号, B.医保号 From 病人预交记录 A, 保险帐户 B "
                                        "Where A.结帐ID=? And A.病人ID=B.病人ID And B.险类=?"),
                         {number(0, checkouts[b]), number(1, 697)});
        const bool last = b + 1 == checkouts.size();
        db.executeProcedure(
            last ? QStringLiteral("kv_保险结算记录_insert(1,%1,697,1001,2026,0,0,0,0,NULL,0,0,0,152,0,0,0,76,0,0,76,"
                                  "'MZ1',NULL,NULL,'0101000001',0,'WS','0101000001',2,'',0,'')")
                       .arg(checkouts[b])
                 : QStringLiteral("kv_保险结算记录_insert(1,%1,697,1001,2026,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
                                  "NULL,NULL,NULL,NULL,NULL,NULL,NULL,'MZ1',NULL,NULL,'0101000001',NULL,NULL,NULL,NULL,'')")
                       .arg(checkouts[b]));
    }
    for (int i = 0; i < kBills * kLinesPerBill; ++i) {
        std::vector<Parameter> ps;
        QString sql = QStringLiteral("insert into tvqx_门诊结算数据 values (%1,1001").arg(checkouts.back());
        for (int f = 0; f < 19; ++f) {
            sql += QStringLiteral(",?");
            ps.push_back(text(f, QStringLiteral("字段%1").arg(f)));
        }
        db.execute(sql + u')', ps);
    }
}

// One charge through the component; its wall time, and within it the time
// spent inside the centre library and writing the trace.
struct ChargeTimes {
    double component = 0, centre = 0, trace = 0, flush = 0, direct = 0;
};

ChargeTimes runCharge(Desk& desk, bool& ok) {
    ChargeTimes c;
    const QStringList nos = desk.writeBills();
    std::vector<RecordsetPtr> details;
    for (const QString& no : nos) details.push_back(desk.detail(no));
    double centreBefore = centre::secondsInLibrary(), traceBefore = journal::secondsSpent(),
           flushBefore = businesslog::secondsFlushing();
    auto t = Clock::now();
    ok = desk.preSettle(details) && ok;
    c.component += secondsSince(t);
    c.centre += centre::secondsInLibrary() - centreBefore;
    c.trace += journal::secondsSpent() - traceBefore;
    c.flush += businesslog::secondsFlushing() - flushBefore;
    std::vector<std::int32_t> checkouts;
    for (const QString& no : nos) checkouts.push_back(desk.checkOut(no));
    centreBefore = centre::secondsInLibrary();
    traceBefore = journal::secondsSpent();
    flushBefore = businesslog::secondsFlushing();
    t = Clock::now();
    ok = desk.settle(checkouts) && ok;
    c.component += secondsSince(t);
    c.centre += centre::secondsInLibrary() - centreBefore;
    c.trace += journal::secondsSpent() - traceBefore;
    c.flush += businesslog::secondsFlushing() - flushBefore;

    for (const RecordsetPtr& rs : details) rs->moveFirst();
    t = Clock::now();
    direct(*desk.db, details, checkouts);
    c.direct = secondsSince(t);
    return c;
}

// Counters of a run, each charge a round: the component's and the direct
// work's best charge, the averages of the shares inside the component's
// calls, and the ratios of the best charges: the whole, the host share
// (without the centre library's time, taken inside the component's calls),
// the same without the trace, and without the time the trace waited for its
// flushes to reach the disk (flush_s: what the disk takes, not the
// component).
void report(benchmark::State& state, const std::vector<ChargeTimes>& charges) {
    enum Side { Component, Host, HostNoJournal, HostNoFlush, Direct };
    bench::Rounds rounds(5);
    ChargeTimes sum;
    for (const ChargeTimes& c : charges) {
        sum.centre += c.centre;
        sum.trace += c.trace;
        sum.flush += c.flush;
        rounds.add({{c.component},
                    {c.component - c.centre},
                    {c.component - c.centre - c.trace},
                    {c.component - c.centre - c.flush},
                    {c.direct}});
    }
    const double n = double(charges.size());
    state.counters["component_s"] = rounds.bestWall(Component);
    state.counters["direct_s"] = rounds.bestWall(Direct);
    state.counters["centre_s"] = sum.centre / n;
    state.counters["journal_s"] = sum.trace / n;
    state.counters["flush_s"] = sum.flush / n;
    state.counters["ratio"] = rounds.wallRatio(Component, Direct);
    state.counters["ratio_host"] = rounds.wallRatio(Host, Direct);
    state.counters["ratio_host_no_journal"] = rounds.wallRatio(HostNoJournal, Direct);
    state.counters["ratio_host_no_flush"] = rounds.wallRatio(HostNoFlush, Direct);
}

void BM_OutpatientCharge3x20(benchmark::State& state) {
    Desk desk;
    std::vector<ChargeTimes> charges;
    bool ok = true;
    for (auto _ : state) {
        charges.push_back(runCharge(desk, ok));
        state.SetIterationTime(charges.back().component);
    }
    if (!ok) state.SkipWithError("outpatient charge failed");
    // The first charge of a process is slower (first reads, caches): left out.
    if (charges.size() > 1) charges.erase(charges.begin());
    report(state, charges);
}
BENCHMARK(BM_OutpatientCharge3x20)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the call claims cost a charge: the same charge with the claims
// written (the checkout claimed before the settlement's call, released in
// the write after it) and without them (their checks still run in their
// units), alternating in one desk.  Counters: with_s, without_s (the
// component's time per charge) and ratio.
void BM_OutpatientChargeClaims(benchmark::State& state) {
    Desk desk;
    bool ok = true;
    runCharge(desk, ok);  // the first charge of a process is slower: left out
    enum Side { With, Without };
    bench::Rounds rounds(2);
    for (auto _ : state) {
        const auto charge = [&](bool claims) {
            callclaims::setEnabled(claims);
            return bench::Took{runCharge(desk, ok).component};
        };
        double on = 0;
        rounds.run({
            [&] {
                const bench::Took took = charge(true);
                on = took.wall;
                return took;
            },
            [&] { return charge(false); },
        });
        state.SetIterationTime(on);
    }
    callclaims::setEnabled(true);
    if (!ok) state.SkipWithError("outpatient charge failed");
    state.counters["with_s"] = rounds.bestWall(With);
    state.counters["without_s"] = rounds.bestWall(Without);
    state.counters["ratio"] = rounds.wallRatio(With, Without);
}
BENCHMARK(BM_OutpatientChargeClaims)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// A long day: 40 charges in one process; the host share per charge (without
// the centre library and the trace's flushed writes) of the first and the
// last ten shows whether it grows.
void BM_OutpatientCharges40(benchmark::State& state) {
    for (auto _ : state) {
        Desk desk;
        std::vector<ChargeTimes> charges;
        bool ok = true;
        for (int i = 0; i < 40; ++i) charges.push_back(runCharge(desk, ok));
        if (!ok) state.SkipWithError("outpatient charge failed");
        auto hostShare = [&](int from, int to) {
            double s = 0;
            for (int i = from; i < to; ++i) {
                const ChargeTimes& c = charges[std::size_t(i)];
                s += c.component - c.centre - c.trace;
            }
            return s / (to - from);
        };
        state.counters["host_first10_s"] = hostShare(1, 11);
        state.counters["host_last10_s"] = hostShare(30, 40);
        state.counters["growth"] = hostShare(1, 11) > 0 ? hostShare(30, 40) / hostShare(1, 11) : 0;
        double total = 0;
        for (const ChargeTimes& c : charges) total += c.component;
        state.SetIterationTime(total);
    }
}
BENCHMARK(BM_OutpatientCharges40)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One intent line flushed to disk and its completion: what each traced
// centre call (outpatient registration, settlement, reversal; admission,
// admission cancel, inpatient settlement and reversal) adds.  Beside it, the
// least a write-ahead trace costs: one line as long as the intent appended
// to a file kept open and flushed.  Counters: pair_ms, append_ms and their
// ratio.
void BM_WriteAheadTracePair(benchmark::State& state) {
    bench::TempStore store;  // the business log in its default folder inside it
    const QByteArray plainPath = QFile::encodeName(store.dir.filePath(QStringLiteral("plain.log")));
    const int plain = ::open(plainPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // The plain line is as long as an intent line (the first round's pair
    // runs first).
    QByteArray line;
    enum Side { Pair, Append };
    bench::Rounds rounds(2);
    for (auto _ : state) {
        rounds.run({
            [&] {
                journal::Intent i;
                const bench::Took took = bench::elapsedOf([&] {
                    i.what = QStringLiteral("住院结算");
                    i.checkout = 1;
                    i.patient = 1001;
                    i.stay = 1;
                    i.serial = QStringLiteral("ZY00000001");
                    journal::begin(i);
                    journal::complete(i, QStringLiteral("已记录"));
                });
                if (line.isEmpty()) line = QByteArray(i.id.size() + 200, 'x') + "\r\n";
                return took;
            },
            [&] {
                return bench::elapsedOf([&] {
                    if (::write(plain, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(plain) != 0)
                        state.SkipWithError("plain append failed");
                });
            },
        });
    }
    ::close(plain);
    state.counters["pair_ms"] = rounds.bestWall(Pair) * 1000;
    state.counters["append_ms"] = rounds.bestWall(Append) * 1000;
    state.counters["ratio"] = rounds.wallRatio(Pair, Append);
}
BENCHMARK(BM_WriteAheadTracePair)->Iterations(200)->Unit(benchmark::kMillisecond);

// What one flushed append to a file kept open costs back to back, as above,
// and after the argument's milliseconds of other work, as a charge's intents
// come (a charge's registration and its settlement, and the next charge's
// registration, are some milliseconds apart): the disk's own time for a
// flush, which no writer shortens.  Counters: append_ms, after_work_ms and
// their ratio.
void BM_FlushedAppendAfterWork(benchmark::State& state) {
    bench::TempStore store;
    const QByteArray path = QFile::encodeName(store.dir.filePath(QStringLiteral("plain.log")));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray line = QByteArray(240, 'x') + "\r\n";
    auto flushed = [&] {
        const auto t = Clock::now();
        if (::write(fd, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(fd) != 0)
            state.SkipWithError("plain append failed");
        return secondsSince(t);
    };
    // The two flushes of a round come in their one order: the second is the
    // one after the work.
    enum Side { BackToBack, AfterWork };
    bench::Rounds rounds(2);
    for (auto _ : state) {
        const double first = flushed();
        const auto busy = Clock::now();
        while (secondsSince(busy) < double(state.range(0)) / 1000) benchmark::ClobberMemory();
        rounds.add({{first}, {flushed()}});
    }
    ::close(fd);
    state.counters["append_ms"] = rounds.bestWall(BackToBack) * 1000;
    state.counters["after_work_ms"] = rounds.bestWall(AfterWork) * 1000;
    state.counters["ratio"] = rounds.wallRatio(AfterWork, BackToBack);
}
BENCHMARK(BM_FlushedAppendAfterWork)->Arg(2)->Arg(6)->Arg(12)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
