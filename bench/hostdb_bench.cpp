// The embedded host database against bare SQLite.
//
//  HostDb_RepeatedStatement: one parameterised Oracle-dialect query run over
//    and over through the connection (translated once, statement kept) against
//    the same pre-translated text run directly on SQLite (prepare, bind, step
//    reading every column, finalize).  Goal: ratio <= 1.15.  The counter
//    ratio_vs_kept compares with a direct run that also keeps its prepared
//    statement (only binding, stepping and reading); goal for it: <= 1.1.
//  HostDb_Recordset50k: opening a 50,000-row recordset through the connection
//    (typed values, names, the whole fetch) against a bare sqlite3_step loop
//    over the same query reading every column.  Goal: ratio <= 1.15.
//    The ratio counts dropping the recordset too (its rows are freed as
//    part of having opened them); ratio_open_only leaves that out.
//    page_faults counts the minor page faults of one iteration: memory the
//    allocator handed back to the kernel and touched again costs far more
//    than the fetch on a virtual machine.
//  HostDb_Recordset50kReadAll: the same recordset opened, every value of
//    every row read through the cursor, and dropped, against the same bare
//    loop: what a caller that reads everything pays.  Goal: ratio <= 1.2.
//    read_ms is the reading alone.
//
// Each iteration is a round running every side once, the side that runs
// first taking turns (paired.h); each counter is the sides' best rounds, so
// the ratios compare like with like and hold from one run to the next.  The
// ratios are in this thread's CPU time, which the machine's other work does
// not stretch; wall_ratio is the first of them in elapsed time, and the
// times (ms, us) are elapsed.
#include "platform/hostdb/oracle_translator.h"
#include "platform/hostdb/sqlite_connection.h"

#include "paired.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
using kv::bench::Rounds;
using kv::bench::Stopwatch;
using kv::bench::timed;
using kv::bench::Took;

// Reads every column of the current row the cheapest way SQLite allows.
std::uint64_t readRow(sqlite3_stmt* st) {
    std::uint64_t sum = 0;
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += std::uint64_t(sqlite3_column_int64(st, c)); break;
        case SQLITE_FLOAT: sum += std::uint64_t(sqlite3_column_double(st, c)); break;
        case SQLITE_NULL: sum += 1; break;
        default:
            sum += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(st, c)) & 1;
            sum += std::uint64_t(sqlite3_column_bytes(st, c));
            break;
        }
    }
    return sum;
}

std::uint64_t stepAll(sqlite3_stmt* st) {
    std::uint64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) sum += readRow(st);
    return sum;
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return st;
}

std::shared_ptr<kv::SqliteConnection> parameterDb() {
    auto db = kv::SqliteConnection::open({});
    db->execScript(QStringLiteral(
        "CREATE TABLE 保险参数(险类 NUMBER(5), 中心 NUMBER(5), 参数名 VARCHAR2(40), 参数值 VARCHAR2(200), 固定 NUMBER(1));"
        "CREATE INDEX 保险参数_IX ON 保险参数(险类, 参数名);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO 保险参数 SELECT 600 + i % 100, 0, '参数' || i, 'http://host/' || i, i % 2 FROM n;"));
    return db;
}

std::shared_ptr<kv::SqliteConnection> feeDb() {
    auto db = kv::SqliteConnection::open({});
    db->execScript(QStringLiteral(
        "CREATE TABLE 费用明细(ID INTEGER PRIMARY KEY, 病人ID INTEGER, 收费细目ID INTEGER, 名称 VARCHAR2(60),"
        " 数量 NUMBER(16,5), 金额 NUMBER(16,5), 发生时间 DATE);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
        "INSERT INTO 费用明细 SELECT i, 1000 + i / 20, 100 + i % 300, '收费项目' || (i % 300), 1 + i % 3,"
        " (i % 1000) / 4.0, printf('2026-%02d-%02d 10:%02d:00', 1 + i % 12, 1 + i % 28, i % 60) FROM n;"));
    return db;
}

// Every column of every fee row.
QString feeSql() { return QStringLiteral("Select ID, 病人ID, 收费细目ID, 名称, 数量, 金额, 发生时间 From 费用明细"); }

void BM_HostDb_RepeatedStatement(benchmark::State& state) {
    auto db = parameterDb();
    const QString sql = QStringLiteral(
        "Select A.参数名, A.参数值, A.固定 From 保险参数 A Where A.险类 = ? And A.中心 = 0 Order By A.参数名");
    const std::string native = kv::oracle::translate(sql).sql;
    const std::vector<kv::Parameter> params = {
        kv::Parameter{QStringLiteral("PAR0"), kv::ado::adVarNumeric, 30, 697}};
    sqlite3_stmt* kept = prepare(db->handle(), native);

    enum Side { Connection, Direct, DirectKept };
    Rounds rounds(3);
    std::uint64_t sink = 0;
    for (auto _ : state) {
        rounds.run({
            [&] {
                return timed([&] {
                    sink += std::uint64_t(db->openRecordset(sql, params)->recordCount());  // opened, read, dropped
                });
            },
            [&] {
                return timed([&] {
                    sqlite3_stmt* st = prepare(db->handle(), native);
                    sqlite3_bind_int64(st, 1, 697);
                    sink += stepAll(st);
                    sqlite3_finalize(st);
                });
            },
            [&] {
                return timed([&] {
                    sqlite3_bind_int64(kept, 1, 697);
                    sink += stepAll(kept);
                    sqlite3_reset(kept);
                });
            },
        });
    }
    sqlite3_finalize(kept);
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = rounds.cpuRatio(Connection, Direct);
    state.counters["ratio_vs_kept"] = rounds.cpuRatio(Connection, DirectKept);
    state.counters["wall_ratio"] = rounds.wallRatio(Connection, Direct);
    state.counters["conn_us"] = rounds.bestWall(Connection) * 1e6;
}
BENCHMARK(BM_HostDb_RepeatedStatement)->Unit(benchmark::kMicrosecond);

void recordset50k(benchmark::State& state) {
    auto db = feeDb();
    const QString sql = feeSql();
    const std::string native = kv::oracle::translate(sql).sql;

    // The connection's side is timed whole (opened and dropped) and to its
    // open alone.
    enum Side { OpenedAndDropped, Opened, Bare };
    Rounds rounds(3);
    std::uint64_t sink = 0;
    long faults = 0;
    for (auto _ : state) {
        rusage ru0{};
        getrusage(RUSAGE_SELF, &ru0);
        Took whole, open, bare;
        rounds.inTurn(
            [&] {
                const Stopwatch since;
                auto rs = db->openRecordset(sql);
                const long rows = rs->recordCount();
                open = since.took();
                rs.reset();
                whole = since.took();
                sink += std::uint64_t(rows);
                if (rows != 50000) state.SkipWithError("wrong row count");
            },
            [&] {
                bare = timed([&] {
                    sqlite3_stmt* st = prepare(db->handle(), native);
                    sink += stepAll(st);
                    sqlite3_finalize(st);
                });
            });
        rounds.add({whole, open, bare});
        rusage ru1{};
        getrusage(RUSAGE_SELF, &ru1);
        faults += ru1.ru_minflt - ru0.ru_minflt;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = rounds.cpuRatio(OpenedAndDropped, Bare);
    state.counters["ratio_open_only"] = rounds.cpuRatio(Opened, Bare);
    state.counters["wall_ratio"] = rounds.wallRatio(OpenedAndDropped, Bare);
    state.counters["conn_ms"] = rounds.bestWall(Opened) * 1e3;
    state.counters["drop_ms"] = (rounds.bestWall(OpenedAndDropped) - rounds.bestWall(Opened)) * 1e3;
    state.counters["page_faults"] = benchmark::Counter(double(faults) / double(state.iterations()));
    state.counters["bare_ms"] = rounds.bestWall(Bare) * 1e3;
}

void BM_HostDb_Recordset50k(benchmark::State& state) { recordset50k(state); }
BENCHMARK(BM_HostDb_Recordset50k)->Unit(benchmark::kMillisecond);

// A value as a reader uses it: its type, and what it holds.
std::uint64_t touch(const kv::Variant& v) {
    switch (v.type()) {
    case kv::VarType::Int: return std::uint64_t(v.asInt());
    case kv::VarType::Currency: return std::uint64_t(v.asCurrency().raw());
    case kv::VarType::Double: return std::uint64_t(v.asDouble());
    case kv::VarType::Text: return std::uint64_t(v.asText().size());
    case kv::VarType::Date: return std::uint64_t(v.asDate().toMSecsSinceEpoch());
    default: return std::uint64_t(v.type());
    }
}

void BM_HostDb_Recordset50kReadAll(benchmark::State& state) {
    auto db = feeDb();
    const QString sql = feeSql();
    const std::string native = kv::oracle::translate(sql).sql;

    // The connection's side is timed whole (opened, read, dropped) and its
    // reading alone.
    enum Side { Connection, Reading, Bare };
    Rounds rounds(3);
    std::uint64_t sink = 0;
    for (auto _ : state) {
        Took whole, reading, bare;
        rounds.inTurn(
            [&] {
                const Stopwatch since;
                {
                    auto rs = db->openRecordset(sql);
                    const Stopwatch opened;
                    const int n = rs->fieldCount();
                    long rows = 0;
                    for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++rows)
                        for (int c = 0; c < n; ++c) sink += touch(rs->value(c));
                    reading = opened.took();
                    if (rows != 50000) state.SkipWithError("wrong row count");
                }
                whole = since.took();
            },
            [&] {
                bare = timed([&] {
                    sqlite3_stmt* st = prepare(db->handle(), native);
                    sink += stepAll(st);
                    sqlite3_finalize(st);
                });
            });
        rounds.add({whole, reading, bare});
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = rounds.cpuRatio(Connection, Bare);
    state.counters["wall_ratio"] = rounds.wallRatio(Connection, Bare);
    state.counters["conn_ms"] = rounds.bestWall(Connection) * 1e3;
    state.counters["read_ms"] = rounds.bestWall(Reading) * 1e3;
    state.counters["bare_ms"] = rounds.bestWall(Bare) * 1e3;
}
BENCHMARK(BM_HostDb_Recordset50kReadAll)->Unit(benchmark::kMillisecond);

}  // namespace
