// Virtual settlement of a large stay: 10,000 unsent fee lines through the
// component against the same reads and updates done directly on the
// database (ratio, with and without the centre library's time taken inside
// the component's call), and a second virtual settlement with 100 new lines
// after 1,000 and after 10,000 lines were sent (it must not grow with them).
// The ratios are of the two sides' best rounds, each iteration a round on a
// stay of its own (paired.h).
#include "road_desk.h"

#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/host_writes.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace kv;
namespace hs = kv::hostschema;
using bench::Clock;
using bench::secondsSince;

const QString kLinesSql = QStringLiteral(
    "Select 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 As 医生,标准单价 As 价格,数次 As 数量,实收金额 As 金额,NO,序号 "
    "From 住院费用记录 Where 病人ID=1001 And 记录性质=2");

// A registered stay of 张三 with `lines` unsent fee lines.
struct Stay : bench::RoadDesk {
    int stay = 0;

    explicit Stay(int lines) : RoadDesk(4) {
        stay = hs::admitPatient(*db, 1001);
        std::int32_t patient = 1001, page = stay;
        QString no, adv;
        cls.ComeInSwap(patient, page, no, 697, adv);
        addLines(lines);
    }
    void addLines(int n) {
        static const long long items[] = {101, 103, 105, 108, 109, 201, 202, 301};
        std::vector<hs::FeeItem> fee;
        for (int i = 0; i < n; ++i) {
            hs::FeeItem item;
            item.itemId = items[i % 8];
            fee.push_back(item);
        }
        // The host writes bills of at most a few hundred lines.
        for (std::size_t from = 0; from < fee.size(); from += 500)
            hs::writeInpatientFees(*db, 1001, stay,
                                   std::vector<hs::FeeItem>(fee.begin() + long(from),
                                                            fee.begin() + long(std::min(fee.size(), from + 500))));
    }
    // The host's fee-line recordset, read before the call.
    RecordsetPtr lines() { return db->openRecordset(kLinesSql); }
    QString wipeoff(RecordsetPtr rs = nullptr) {
        if (!rs) rs = lines();
        std::int32_t patient = 1001;
        QString no, password, adv;
        return cls.WipeoffMoney(rs, patient, no, password, 697, adv);
    }
};

// The host's own reads and updates for the same lines: the lines, one
// catalogue row per line and one update per line.
void direct(SqliteConnection& db, int stay) {
    RecordsetPtr rs = db.openRecordset(kLinesSql);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        if (!rs->value(QStringLiteral("是否上传")).isNothing()) continue;
        db.openRecordset(QStringLiteral("Select 编码,名称,计算单位,规格,类别 From 收费项目目录 Where Id=?"),
                         {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, rs->value(QStringLiteral("收费细目ID"))}});
        db.execute(QStringLiteral("update 住院费用记录 set 是否上传=1 where 病人ID=? and 主页ID=? and NO=? and 序号=?"),
                   {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(1001)},
                    {QStringLiteral("PAR1"), ado::adVarNumeric, 5, Variant(stay)},
                    {QStringLiteral("PAR2"), ado::adVarChar, 8, rs->value(QStringLiteral("NO"))},
                    {QStringLiteral("PAR3"), ado::adVarNumeric, 5, rs->value(QStringLiteral("序号"))}});
    }
}

void BM_InpatientVirtualSettlement10k(benchmark::State& state) {
    // The component runs first in every round: the direct side redoes its
    // marks.
    enum Side { Component, Host, HostNoJournal, Direct };
    bench::Rounds rounds(4);
    double centre = 0, trace = 0;
    for (auto _ : state) {
        Stay s(10000);
        RecordsetPtr rs = s.lines();
        // The centre library's time and the trace's flushed writes, taken
        // inside the component's own call.
        const double centreBefore = centre::secondsInLibrary(), traceBefore = journal::secondsSpent();
        auto t = Clock::now();
        const QString result = s.wipeoff(rs);
        const double component = secondsSince(t);
        const double inCentre = centre::secondsInLibrary() - centreBefore;
        const double inTrace = journal::secondsSpent() - traceBefore;
        if (!result.startsWith(QStringLiteral("统筹支付;"))) state.SkipWithError("virtual settlement failed");
        s.db->execScript(QStringLiteral("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=1001;"));
        t = Clock::now();
        direct(*s.db, s.stay);
        rounds.add({{component}, {component - inCentre}, {component - inCentre - inTrace}, {secondsSince(t)}});
        centre += inCentre;
        trace += inTrace;
        state.SetIterationTime(component);
    }
    const double n = double(state.iterations());
    state.counters["component_s"] = rounds.bestWall(Component);
    state.counters["direct_s"] = rounds.bestWall(Direct);
    state.counters["centre_s"] = centre / n;
    state.counters["journal_s"] = trace / n;
    state.counters["ratio"] = rounds.wallRatio(Component, Direct);
    // Without the centre library's own work (upload and pre-settlement).
    state.counters["ratio_host"] = rounds.wallRatio(Host, Direct);
    state.counters["ratio_host_no_journal"] = rounds.wallRatio(HostNoJournal, Direct);
}
BENCHMARK(BM_InpatientVirtualSettlement10k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Second virtual settlement with 100 new lines after `range(0)` lines were sent.
void BM_InpatientSecondVirtualSettlement(benchmark::State& state) {
    double seconds = 0, centre = 0;
    for (auto _ : state) {
        Stay s(int(state.range(0)));
        s.wipeoff();
        s.addLines(100);
        RecordsetPtr rs = s.lines();
        // The centre's pre-settlement sums every line of the stay: its share,
        // taken inside the component's call.
        const double centreBefore = centre::secondsInLibrary();
        const auto t = Clock::now();
        const QString result = s.wipeoff(rs);
        seconds = secondsSince(t);
        centre = centre::secondsInLibrary() - centreBefore;
        if (!result.startsWith(QStringLiteral("统筹支付;"))) state.SkipWithError("virtual settlement failed");
        state.SetIterationTime(seconds);
    }
    state.counters["sent_before"] = double(state.range(0));
    state.counters["second_s"] = seconds;
    state.counters["centre_s"] = centre;
    state.counters["second_host_s"] = seconds - centre;
}
BENCHMARK(BM_InpatientSecondVirtualSettlement)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
