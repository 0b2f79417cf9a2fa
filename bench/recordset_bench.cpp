// The in-memory recordset against a plain std::vector of the same rows.
//
//  Recordset_Filter50k: the filter "记录状态=1 and 主页ID=3" set on a
//    50,000-row recordset and the selected rows walked (moveNext, one value
//    read per row), against a scan of a std::vector of typed structs with the
//    same condition, walking the matches the same way.
//  Recordset_FilterLike50k: "CODE Like 'X01%'" (prefix, ASCII case ignored)
//    against a startsWith scan of the vector.
//  Recordset_Sort50k: the sort "主页id desc, 序号" against std::stable_sort of
//    row indices over the vector with the same keys.
//  Recordset_SortThenFilter50k: the sort above followed by the first filter,
//    against a stable sort plus a scan.
//  Recordset_SortText50k: the sort "名称 desc" (Chinese text, host code-page
//    order) against std::stable_sort of indices by QString::compare.
//
// Each iteration is a round running both sides, the one that runs first
// taking turns; the counter "ratio" is recordset time / vector time of their
// best rounds in this thread's CPU time, which the machine's other work does
// not stretch (paired.h); wall_ratio is the same elapsed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "paired.h"
#include "platform/core/recordset.h"

namespace {

constexpr int Rows = 50000;

struct PlainRow {
    std::int64_t 主页ID;
    std::int64_t 序号;
    std::int64_t 记录状态;
    QString code;
    QString 名称;
    kv::Currency 金额;
};

struct Fixture {
    std::vector<PlainRow> plain;
    kv::RecordsetPtr rs;

    Fixture() {
        rs = kv::Recordset::create();
        rs->appendField(QStringLiteral("主页ID"), kv::ado::adNumeric);
        rs->appendField(QStringLiteral("序号"), kv::ado::adNumeric);
        rs->appendField(QStringLiteral("记录状态"), kv::ado::adNumeric);
        rs->appendField(QStringLiteral("CODE"), kv::ado::adVarChar);
        rs->appendField(QStringLiteral("名称"), kv::ado::adVarChar);
        rs->appendField(QStringLiteral("金额"), kv::ado::adCurrency);
        rs->open();
        rs->reserveRows(Rows);
        plain.reserve(Rows);
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        const QString pool = QStringLiteral("张王李赵刘陈杨黄周吴徐孙马朱胡郭何林高罗青霉素阿莫西林板蓝根");
        for (int i = 0; i < Rows; ++i) {
            const QString name = QString(pool[int(next() % pool.size())]) + pool[int(next() % pool.size())] +
                                 pool[int(next() % pool.size())] + QString::number(i % 97);
            PlainRow r{std::int64_t(next() % 50),
                       std::int64_t(next() % 1000),
                       std::int64_t(next() % 3 == 0 ? 2 : 1),
                       QStringLiteral("X%1").arg(next() % 1000, 4, 10, QLatin1Char('0')),
                       name,
                       kv::Currency::fromRaw(std::int64_t(next()) * 100)};
            rs->appendRow({kv::Variant(static_cast<long long>(r.主页ID)),
                           kv::Variant(static_cast<long long>(r.序号)),
                           kv::Variant(static_cast<long long>(r.记录状态)), kv::Variant(r.code),
                           kv::Variant(r.名称), kv::Variant(r.金额)});
            plain.push_back(std::move(r));
        }
        rs->moveFirst();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Walks the recordset's rows reading one value per row, as callers do.
std::int64_t walk(kv::Recordset& rs) {
    std::int64_t sum = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) sum += rs.value(1).asInt();
    return sum;
}

std::int64_t walk(const std::vector<PlainRow>& rows, const std::vector<int>& ids) {
    std::int64_t sum = 0;
    for (int id : ids) sum += rows[std::size_t(id)].序号;
    return sum;
}

template <typename RsSide, typename PlainSide>
void compare(benchmark::State& state, RsSide rsSide, PlainSide plainSide) {
    Fixture& f = fixture();
    enum Side { ViaRecordset, ViaVector };
    kv::bench::Rounds rounds(2);
    for (auto _ : state) {
        rounds.run({
            [&] { return kv::bench::timed([&] { benchmark::DoNotOptimize(rsSide(f)); }); },
            [&] { return kv::bench::timed([&] { benchmark::DoNotOptimize(plainSide(f)); }); },
        });
    }
    state.counters["ratio"] = rounds.cpuRatio(ViaRecordset, ViaVector);
    state.counters["wall_ratio"] = rounds.wallRatio(ViaRecordset, ViaVector);
    state.counters["rs_ms"] = rounds.bestWall(ViaRecordset) * 1e3;
    state.counters["vec_ms"] = rounds.bestWall(ViaVector) * 1e3;
}

bool startsWithFolded(const QString& s, QLatin1String prefix) {
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

std::vector<int> sortedPlain(const std::vector<PlainRow>& rows) {
    std::vector<int> ids(rows.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [&rows](int a, int b) {
        const PlainRow& x = rows[std::size_t(a)];
        const PlainRow& y = rows[std::size_t(b)];
        if (x.主页ID != y.主页ID) return x.主页ID > y.主页ID;
        return x.序号 < y.序号;
    });
    return ids;
}

void BM_Recordset_Filter50k(benchmark::State& state) {
    compare(
        state,
        [](Fixture& f) {
            if (!f.rs->sort().isEmpty()) f.rs->setSort(QString());
            f.rs->setFilter(QStringLiteral("记录状态=1 and 主页ID=3"));
            return walk(*f.rs);
        },
        [](Fixture& f) {
            std::vector<int> ids;
            for (std::size_t i = 0; i < f.plain.size(); ++i)
                if (f.plain[i].记录状态 == 1 && f.plain[i].主页ID == 3) ids.push_back(int(i));
            return walk(f.plain, ids);
        });
}
BENCHMARK(BM_Recordset_Filter50k)->Unit(benchmark::kMillisecond);

void BM_Recordset_FilterLike50k(benchmark::State& state) {
    compare(
        state,
        [](Fixture& f) {
            if (!f.rs->sort().isEmpty()) f.rs->setSort(QString());
            f.rs->setFilter(QStringLiteral("CODE Like 'X01%'"));
            return walk(*f.rs);
        },
        [](Fixture& f) {
            std::vector<int> ids;
            for (std::size_t i = 0; i < f.plain.size(); ++i)
                if (startsWithFolded(f.plain[i].code, QLatin1String("x01"))) ids.push_back(int(i));
            return walk(f.plain, ids);
        });
}
BENCHMARK(BM_Recordset_FilterLike50k)->Unit(benchmark::kMillisecond);

void BM_Recordset_Sort50k(benchmark::State& state) {
    compare(
        state,
        [](Fixture& f) {
            if (!f.rs->filter().isEmpty()) f.rs->setFilter(QString());
            f.rs->setSort(QStringLiteral("主页id desc, 序号"));
            return walk(*f.rs);
        },
        [](Fixture& f) { return walk(f.plain, sortedPlain(f.plain)); });
}
BENCHMARK(BM_Recordset_Sort50k)->Unit(benchmark::kMillisecond);

void BM_Recordset_SortThenFilter50k(benchmark::State& state) {
    compare(
        state,
        [](Fixture& f) {
            f.rs->setFilter(QString());
            f.rs->setSort(QStringLiteral("主页id desc, 序号"));
            f.rs->setFilter(QStringLiteral("记录状态=1 and 主页ID=3"));
            return walk(*f.rs);
        },
        [](Fixture& f) {
            const std::vector<int> sorted = sortedPlain(f.plain);
            std::vector<int> ids;
            for (int id : sorted) {
                const PlainRow& r = f.plain[std::size_t(id)];
                if (r.记录状态 == 1 && r.主页ID == 3) ids.push_back(id);
            }
            return walk(f.plain, ids);
        });
}
BENCHMARK(BM_Recordset_SortThenFilter50k)->Unit(benchmark::kMillisecond);

void BM_Recordset_SortText50k(benchmark::State& state) {
    compare(
        state,
        [](Fixture& f) {
            if (!f.rs->filter().isEmpty()) f.rs->setFilter(QString());
            f.rs->setSort(QStringLiteral("名称 desc"));
            return walk(*f.rs);
        },
        [](Fixture& f) {
            std::vector<int> ids(f.plain.size());
            std::iota(ids.begin(), ids.end(), 0);
            std::stable_sort(ids.begin(), ids.end(), [&f](int a, int b) {
                return f.plain[std::size_t(b)].名称.compare(f.plain[std::size_t(a)].名称) < 0;
            });
            return walk(f.plain, ids);
        });
}
BENCHMARK(BM_Recordset_SortText50k)->Unit(benchmark::kMillisecond);

}  // namespace
