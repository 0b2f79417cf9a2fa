// Three outpatient desks charging at once on one host database file, each
// on its own connection (its component, its message service), against the
// simulated centre.  Each charge is 张三's 3 bills × 20 lines: written,
// pre-settled, checked out and settled through the component, as the
// outpatient charge benchmark makes it.
//
// programs:0  each desk a thread of this process: the desks share the
//             process's business-log writer (one append at a time; the
//             flushes wait for the disk side by side), the simulated
//             centre (its state read and changed by one call of the
//             process at a time) and the engine's locks of the file inside
//             the process;
// programs:1  each desk a program of its own (a child process), with its
//             own business-log writer on the same day file and a simulated
//             centre of its own (a real centre serves the desks at once):
//             what the desks of a ward share is the host file alone.
//
// Counters, for desks queued at the file's gate and, side by side on the
// same file, for desks waiting by the busy wait alone (nogate_*, as before
// the gate):
//   *_alone_ms    one desk's charge made alone (the time inside the
//                 component's calls, as the outpatient charge benchmark
//                 times it);
//   *_desk_ratio  the slowest desk's charge among three at once ÷ alone;
//   *_rate_ratio  the charges (the checkout written too) a second of
//                 three desks ÷ of one;
//   *_host_desk_ratio  the same as desk_ratio without the time inside the
//                 centre library (the simulated centre changes its state for
//                 one call of the process at a time: its calls queue behind
//                 each other's, where a real centre serves the desks at
//                 once), averaged over the desks;
//   centre_alone_ms, centre_three_ms  that time per charge, alone and
//                 among three;
//   flush_alone_ms, flush_three_ms  the time a desk's charge waited for
//                 its business-log flushes to reach the disk, alone and
//                 among three (each desk flushes its own appends);
//   loglock_alone_ms, loglock_three_ms  the time a desk's charge waited for
//                 another's lock on a business-log file (desks as threads
//                 append in turn inside the process and meet only a reader
//                 of the log; desks as programs meet each other's appends);
//   cpu_alone_ms, cpu_three_ms  a desk's thread's processor time per
//                 charge: what the wall times beside it spent waiting (for
//                 a lock, or for a processor on a busy machine);
//   machine_ratio the same fixed computation on three threads at once ÷ on
//                 one, measured between the runs: what the machine gives
//                 three threads at that moment (1 on an idle machine of
//                 three processors or more), the floor under desk_ratio;
//   apart_desk_ratio, apart_rate_ratio  (programs:1) desk_ratio and
//                 rate_ratio of desks that share nothing: each program with
//                 a host file, a settings store and business log and a
//                 centre of its own: what the machine gives three desks,
//                 the floor under the ratios of desks sharing one file.
#include "bench_app.h"
#include "outpatient_desk.h"
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"

#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The host file and the simulated centre the desks share.
struct Site {
    bench::TempStore store;  // the settings store, and so the business log
    QTemporaryDir dir;

    Site() {
        centre::useSimulatedCentre(dir.filePath(QStringLiteral("centre.db")), true);
        centre::simulatorControl({QStringLiteral("balance"), QStringLiteral("0101000001"), QStringLiteral("1000000")});
        hostschema::registerAll();
        auto db = open(false);
        hostschema::createDatabase(*db, QStringLiteral("10"), true);
        db->execScript(QStringLiteral("UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"
                                      "UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"));
    }
    // A desk's connection; `withoutGate`: waiting by the busy wait alone
    // the same length instead of the connection's.
    std::shared_ptr<SqliteConnection> open(bool withoutGate) const {
        SqliteConnection::Options o;
        o.path = dir.filePath(QStringLiteral("host.db"));
        o.kvtoolsPath = dir.filePath(QStringLiteral("host.kvtools.db"));
        o.writeGate = !withoutGate;
        auto db = SqliteConnection::open(o);
        return db;
    }
};

// One desk, made on the thread that charges.
struct Desk {
    static constexpr int kBills = 3;
    static constexpr int kLinesPerBill = 20;

    ui::ScriptedMessages messages;
    ui::ServiceGuard guard{&messages};
    std::shared_ptr<SqliteConnection> db;
    ConnectionPtr cn;
    clsI_TAVRYB cls;

    Desk(const Site& site, bool withoutGate) : db(site.open(withoutGate)), cn(db) {
        gblnInit = false;
        gint就诊类型 = 2;
        std::int16_t insure = 697;
        cls.InitInsure(cn, insure);
    }
    ~Desk() { gcnOracle.reset(); }

    // The time spent inside the component's calls (pre-settlement and
    // settlement), as the outpatient charge benchmark times a charge: the
    // bills and the checkout are the hospital system's own writes.
    double componentSeconds = 0;

    // The bills of the coming charges, written before the desks start:
    // the stand-in's bill numbering reads the whole fee table inside its
    // write, which a hospital system's sequence does not.
    std::vector<QStringList> bills;
    void writeBills(int charges) {
        for (int c = 0; c < charges; ++c) bills.push_back(bench::writeChargeBills(*db, kBills, kLinesPerBill));
    }

    // One charge of bills written before: pre-settled, checked out and
    // settled.  False when any step failed.
    bool charge() {
        if (bills.empty()) writeBills(1);
        const QStringList nos = bills.front();
        bills.erase(bills.begin());
        bool ok = true;
        for (int b = 0; b < kBills; ++b) {
            RecordsetPtr detail = bench::chargeDetail(*db, nos[b]);
            QString methods, advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            const auto start = Clock::now();
            ok = cls.ClinicPreSwap(detail, methods, 697, advance) && ok;
            componentSeconds += secondsSince(start);
        }
        std::vector<std::int32_t> checkouts;
        for (const QString& no : nos) checkouts.push_back(bench::checkOutBill(*db, no));
        for (int b = 0; b < kBills; ++b) {
            Currency c1, c2, c3, c4;
            QString advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            std::int32_t checkout = checkouts[std::size_t(b)];
            const auto start = Clock::now();
            ok = cls.ClinicSwap(checkout, c1, c2, c3, c4, 697, advance) && ok;
            componentSeconds += secondsSince(start);
        }
        return ok;
    }
};

// Three threads of the same computation at once against one, in wall time.
double machineRatio() {
    const auto compute = [] {
        double s = 0;
        for (long i = 0; i < 40'000'000; ++i) s += double(i) * 0.5;
        benchmark::DoNotOptimize(s);
    };
    const auto timed = [&](int threads) {
        const auto start = Clock::now();
        std::vector<std::thread> running;
        for (int i = 0; i < threads; ++i) running.emplace_back(compute);
        for (std::thread& t : running) t.join();
        return secondsSince(start);
    };
    const double one = timed(1);
    return timed(3) / one;
}

// `desks` desks, each on its own thread, making `charges` charges at once
// (after one charge each to warm up); each desk's time and the wall time.
struct Run {
    std::vector<double> deskSeconds;     // inside the component's calls
    std::vector<double> deskCpuSeconds;  // the desk's thread on a processor, whole charges
    double wallSeconds = 0;              // the whole charges of every desk
    double centreSeconds = 0;  // inside the centre library, all desks
    double flushSeconds = 0;   // waiting for business-log flushes, all desks
    double logLockSeconds = 0;  // waiting for another program's lock on the log, all desks
    bool ok = true;
};

Run runDesks(const Site& site, int desks, int charges, bool withoutGate, bool = false) {
    Run run;
    run.deskSeconds.assign(std::size_t(desks), 0);
    run.deskCpuSeconds.assign(std::size_t(desks), 0);
    std::atomic<bool> ok{true};
    std::latch ready(desks), go(1);
    std::vector<std::thread> threads;
    for (int d = 0; d < desks; ++d)
        threads.emplace_back([&, d] {
            Desk desk(site, withoutGate);
            if (!desk.charge()) ok = false;  // first reads, caches
            desk.writeBills(charges);
            ready.count_down();
            go.wait();
            const double before = desk.componentSeconds;
            const double cpu = bench::threadSeconds();
            for (int i = 0; i < charges; ++i)
                if (!desk.charge()) ok = false;
            run.deskSeconds[std::size_t(d)] = desk.componentSeconds - before;
            run.deskCpuSeconds[std::size_t(d)] = bench::threadSeconds() - cpu;
        });
    ready.wait();
    const double centreBefore = centre::secondsInLibrary();
    const double flushBefore = businesslog::secondsFlushing();
    const double logLockBefore = businesslog::secondsWaitingForLock();
    const auto start = Clock::now();
    go.count_down();
    for (std::thread& t : threads) t.join();
    run.wallSeconds = secondsSince(start);
    run.centreSeconds = centre::secondsInLibrary() - centreBefore;
    run.flushSeconds = businesslog::secondsFlushing() - flushBefore;
    run.logLockSeconds = businesslog::secondsWaitingForLock() - logLockBefore;
    run.ok = ok;
    return run;
}

// The same with each desk a child process of its own, started from this
// one: its own simulated centre (a file of its own), its own business-log
// writer.  The children tell the parent when they are ready and what they
// measured through a pipe; all start when the parent closes the other.
// `apart`: each desk with a site of its own (a host file, settings store,
// business log and centre), sharing nothing with the others.
Run runDesksAsPrograms(const Site& site, int desks, int charges, bool withoutGate, bool apart = false) {
    struct Result {
        double seconds, cpu, centre, flush, logLock;
        int ok;
    };
    Run run;
    int up[2], go[2];
    if (::pipe(up) != 0 || ::pipe(go) != 0) {
        run.ok = false;
        return run;
    }
    std::vector<pid_t> children;
    for (int d = 0; d < desks; ++d) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(go[1]);
            Result r{0, 0, 0, 0, 0, 1};
            {
                std::unique_ptr<Site> own;
                if (apart) {
                    own = std::make_unique<Site>();
                } else {
                    centre::useSimulatedCentre(site.dir.filePath(QStringLiteral("centre%1.db").arg(d)), true);
                    centre::simulatorControl(
                        {QStringLiteral("balance"), QStringLiteral("0101000001"), QStringLiteral("1000000")});
                }
                Desk desk(own ? *own : site, withoutGate);
                if (!desk.charge()) r.ok = 0;
                desk.writeBills(charges);
                char byte = 'r';
                if (::write(up[1], &byte, 1) != 1) ::_exit(1);
                while (::read(go[0], &byte, 1) > 0) {
                }
                const double centreBefore = centre::secondsInLibrary();
                const double flushBefore = businesslog::secondsFlushing();
                const double logLockBefore = businesslog::secondsWaitingForLock();
                const double before = desk.componentSeconds;
                const double cpu = bench::threadSeconds();
                for (int i = 0; i < charges; ++i)
                    if (!desk.charge()) r.ok = 0;
                r.seconds = desk.componentSeconds - before;
                r.cpu = bench::threadSeconds() - cpu;
                r.centre = centre::secondsInLibrary() - centreBefore;
                r.flush = businesslog::secondsFlushing() - flushBefore;
                r.logLock = businesslog::secondsWaitingForLock() - logLockBefore;
            }
            const bool sent = ::write(up[1], &r, sizeof r) == ssize_t(sizeof r);
            ::_exit(sent ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(up[1]);
    ::close(go[0]);
    bool ok = true;
    for (int d = 0; d < desks; ++d) {
        char byte = 0;
        if (::read(up[0], &byte, 1) != 1) ok = false;
    }
    const auto start = Clock::now();
    ::close(go[1]);
    for (int d = 0; d < desks; ++d) {
        Result r{};
        if (::read(up[0], &r, sizeof r) != ssize_t(sizeof r)) {
            ok = false;
            continue;
        }
        run.deskSeconds.push_back(r.seconds);
        run.deskCpuSeconds.push_back(r.cpu);
        run.centreSeconds += r.centre;
        run.flushSeconds += r.flush;
        run.logLockSeconds += r.logLock;
        ok = ok && r.ok;
    }
    run.wallSeconds = secondsSince(start);
    ::close(up[0]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    run.ok = ok && int(run.deskSeconds.size()) == desks;
    run.deskSeconds.resize(std::size_t(desks), 0);
    run.deskCpuSeconds.resize(std::size_t(desks), 0);
    return run;
}

void BM_ThreeDesksCharging(benchmark::State& state) {
    constexpr int kCharges = 30;
    const auto runDesksHow = state.range(0) == 1 ? runDesksAsPrograms : runDesks;
    Site site;
    struct Totals {
        double alone = 0, aloneCentre = 0, threeCentre = 0, aloneFlush = 0, threeFlush = 0, aloneLogLock = 0,
               threeLogLock = 0;
        double aloneCpu = 0, threeCpu = 0;
    } totals[2];  // [0] queued at the gate, [1] the busy wait alone
    // The ratios are of each side's best round (paired.h), a round being one
    // run alone and one of three at once, of one kind.
    enum Side { Alone, SlowestDesk, AloneWall, ThreeWall, HostAlone, HostThree };
    bench::Rounds rounds[2] = {bench::Rounds(6), bench::Rounds(6)};
    enum ApartSide { ApartAlone, ApartSlowestDesk, ApartAloneWall, ApartThreeWall };
    bench::Rounds apartRounds(4);
    bool ok = true;
    double machine = 0;
    int machineRuns = 0;
    for (auto _ : state) {
        // The two waits take turns, so that neither meets a fuller file.
        for (int kind : {0, 1, 1, 0}) {
            const bool withoutGate = kind == 1;
            const Run alone = runDesksHow(site, 1, kCharges, withoutGate, false);
            const Run three = runDesksHow(site, 3, kCharges, withoutGate, false);
            ok = ok && alone.ok && three.ok;
            Totals& t = totals[kind];
            t.alone += alone.deskSeconds[0];
            t.aloneCentre += alone.centreSeconds;
            t.aloneCpu += alone.deskCpuSeconds[0];
            for (double c : three.deskCpuSeconds) t.threeCpu += c;
            t.threeCentre += three.centreSeconds;
            t.aloneFlush += alone.flushSeconds;
            t.threeFlush += three.flushSeconds;
            t.aloneLogLock += alone.logLockSeconds;
            t.threeLogLock += three.logLockSeconds;
            double allDesks = 0;
            for (double d : three.deskSeconds) allDesks += d;
            rounds[kind].add({{alone.deskSeconds[0]},
                              {*std::max_element(three.deskSeconds.begin(), three.deskSeconds.end())},
                              {alone.wallSeconds},
                              {three.wallSeconds},
                              {alone.deskSeconds[0] - alone.centreSeconds},
                              {(allDesks - three.centreSeconds) / 3}});
            machine += machineRatio();
            ++machineRuns;
            if (state.range(0) == 1 && kind == 0) {
                const Run aloneApart = runDesksAsPrograms(site, 1, kCharges, false, true);
                const Run threeApart = runDesksAsPrograms(site, 3, kCharges, false, true);
                ok = ok && aloneApart.ok && threeApart.ok;
                apartRounds.add({{aloneApart.deskSeconds[0]},
                                 {*std::max_element(threeApart.deskSeconds.begin(), threeApart.deskSeconds.end())},
                                 {aloneApart.wallSeconds},
                                 {threeApart.wallSeconds}});
            }
        }
    }
    if (!ok) state.SkipWithError("a charge failed");
    state.counters["machine_ratio"] = machine / machineRuns;
    const double perKind = double(state.iterations()) * 2 * kCharges;  // charges per desk in each kind's runs
    for (int kind : {0, 1}) {
        const Totals& t = totals[kind];
        const bench::Rounds& r = rounds[kind];
        const std::string name = kind == 0 ? "" : "nogate_";
        state.counters[name + "alone_ms"] = t.alone * 1000 / perKind;
        state.counters[name + "desk_ratio"] = r.wallRatio(SlowestDesk, Alone);
        // One desk made its charges in the alone run's time, three made
        // three times as many in the three's.
        state.counters[name + "rate_ratio"] = 3 * r.wallRatio(AloneWall, ThreeWall);
        state.counters[name + "host_desk_ratio"] = r.wallRatio(HostThree, HostAlone);
        if (kind == 0) {
            state.counters["centre_alone_ms"] = t.aloneCentre * 1000 / perKind;
            state.counters["centre_three_ms"] = t.threeCentre * 1000 / (3 * perKind);
            state.counters["flush_alone_ms"] = t.aloneFlush * 1000 / perKind;
            state.counters["flush_three_ms"] = t.threeFlush * 1000 / (3 * perKind);
            state.counters["loglock_alone_ms"] = t.aloneLogLock * 1000 / perKind;
            state.counters["loglock_three_ms"] = t.threeLogLock * 1000 / (3 * perKind);
            state.counters["cpu_alone_ms"] = t.aloneCpu * 1000 / perKind;
            state.counters["cpu_three_ms"] = t.threeCpu * 1000 / (3 * perKind);
        }
    }
    if (state.range(0) == 1) {
        state.counters["apart_desk_ratio"] = apartRounds.wallRatio(ApartSlowestDesk, ApartAlone);
        state.counters["apart_rate_ratio"] = 3 * apartRounds.wallRatio(ApartAloneWall, ApartThreeWall);
    }
}
BENCHMARK(BM_ThreeDesksCharging)->ArgName("programs")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
