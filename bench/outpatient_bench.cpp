// A full outpatient charge of 3 bills × 20 lines through the component
// (pre-settlement of each bill, settlement of each bill's checkout) against
// the same host-database work done directly: the registration lookup, one
// catalogue read per line, the checkout lookups, the three settlement
// records and one print row per line.  Reported as a ratio, with and
// without the simulated centre's own share.
#include "road_desk.h"

#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/host_writes.h"
#include "platform/hostschema/schema.h"
#include "platform/ui/messages.h"
#include "platform/settings/registry.h"
#include "shared/businesslog.h"
#include "shared/globals.h"
#include "shared/journal.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace kv;
namespace hs = kv::hostschema;
using bench::Clock;
using bench::secondsSince;

constexpr int kBills = 3;
constexpr int kLinesPerBill = 20;


const QString kDetailSql = QStringLiteral(
    "Select 费别, NO As No, 实际票号, 登记时间 As 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, 收费细目ID, "
    "数次*付数 As 数量, 标准单价 As 单价, 实收金额, 统筹金额, 保险大类ID As 保险支付大类ID, 1 As 是否医保, 保险编码, 摘要, "
    "是否急诊, 开单部门ID, 执行部门ID From 门诊费用记录 Where NO=? And 记录状态=1 Order By 序号");

Parameter text(int i, const QString& v) { return {QStringLiteral("PAR%1").arg(i), ado::adVarChar, int(v.size()), Variant(v)}; }
Parameter number(int i, long long v) { return {QStringLiteral("PAR%1").arg(i), ado::adVarNumeric, 18, Variant(v)}; }

struct Desk : bench::RoadDesk {
    Desk() : RoadDesk(2) {
        // A large balance so that no charge runs the account dry.
        centre::simulatorControl({QStringLiteral("balance"), QStringLiteral("0101000001"), QStringLiteral("1000000")});
        db->execScript(QStringLiteral("UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"));
    }
    QStringList writeBills() {
        static const long long items[] = {101, 103, 105, 108, 109, 201, 202, 301};
        QStringList nos;
        for (int b = 0; b < kBills; ++b) {
            std::vector<hs::FeeItem> fee;
            for (int i = 0; i < kLinesPerBill; ++i) {
                hs::FeeItem f;
                f.itemId = items[(b * kLinesPerBill + i) % 8];
                fee.push_back(f);
            }
            nos << hs::writeOutpatientBill(*db, 1001, fee).no;
        }
        return nos;
    }
    RecordsetPtr detail(const QString& no) { return db->openRecordset(kDetailSql, {text(0, no)}); }
    std::int32_t checkOut(const QString& no) {
        return std::int32_t(hs::checkOutOutpatientBills(*db, {no}, {{QStringLiteral("医保帐户"), Currency::fromInt(1), QString()}}));
    }
};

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

// The simulated centre's own share of a charge: the same calls on a fresh
// visit (registration, upload of every line, pre-settlement, settlement,
// print data).
double centreSeconds() {
    const QString date = QStringLiteral("20260101");
    const auto t = Clock::now();
    centre::Client client;
    QString s = centre::blankOutput(), d = centre::blankOutput(), m = centre::blankOutput();
    client.of_registertreat(QStringLiteral("2"),
                            QStringList{gstr医院编码, QString(), QStringLiteral("1"), QStringLiteral("0101000001"),
                                        QStringLiteral("1"), QStringLiteral("上呼吸道感染"), QStringLiteral("内科门诊"),
                                        QStringLiteral("王医生"), QStringLiteral("1"), date, date, QStringLiteral("操作员"),
                                        QStringLiteral("操作员")}
                                .join(u'|'),
                            s, d, m);
    const QString serial = centre::truncZero(d).trimmed();
    Variant::Array batch(std::size_t(kBills * kLinesPerBill) + 1);
    for (int i = 0; i < kBills * kLinesPerBill; ++i)
        batch[std::size_t(i)] = Variant(QStringLiteral("%1|%2|操作员|%3|王医生|C001|胸部X线摄片|胸部X线摄片|甲类|10||次||1|60|1|60|C001")
                                            .arg(gstr医院编码, serial, date));
    Variant o1, o2, o3;
    client.of_insertfor_vb(QStringLiteral("1"), Variant(batch), o1, o2, o3);
    const QString input = gstr医院编码 + u'|' + serial + QStringLiteral("|操作员");
    for (const char* type : {"2", "1"}) {
        s = centre::blankOutput(), d = centre::blankOutput(), m = centre::blankOutput();
        client.of_balancefee(QString::fromLatin1(type), input, s, d, m);
    }
    Variant lines;
    client.of_mz_print(gstr医院编码, serial, lines);
    return secondsSince(t);
}

void BM_OutpatientCharge3x20(benchmark::State& state) {
    Desk desk;
    double component = 0, baseline = 0, centre = 0, trace = 0;
    int runs = 0;
    for (auto _ : state) {
        const QStringList nos = desk.writeBills();
        std::vector<RecordsetPtr> details;
        for (const QString& no : nos) details.push_back(desk.detail(no));

        const double componentBefore = component;
        const double traceBefore = journal::secondsSpent();
        auto t = Clock::now();
        bool ok = true;
        for (int b = 0; b < kBills; ++b) {
            QString methods, advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            ok = ok && desk.cls.ClinicPreSwap(details[std::size_t(b)], methods, 697, advance);
        }
        component += secondsSince(t);
        std::vector<std::int32_t> checkouts;
        for (const QString& no : nos) checkouts.push_back(desk.checkOut(no));
        t = Clock::now();
        for (int b = 0; b < kBills; ++b) {
            Currency c1, c2, c3, c4;
            QString advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            std::int32_t checkout = checkouts[std::size_t(b)];
            ok = ok && desk.cls.ClinicSwap(checkout, c1, c2, c3, c4, 697, advance);
        }
        component += secondsSince(t);
        trace += journal::secondsSpent() - traceBefore;  // the trace's share, inside the component's calls
        state.SetIterationTime(component - componentBefore);
        if (!ok) state.SkipWithError("outpatient charge failed");

        centre += centreSeconds();

        for (const RecordsetPtr& rs : details) rs->moveFirst();
        t = Clock::now();
        direct(*desk.db, details, checkouts);
        baseline += secondsSince(t);
        ++runs;
    }
    component /= runs;
    baseline /= runs;
    centre /= runs;
    trace /= runs;
    state.counters["component_s"] = component;
    state.counters["direct_s"] = baseline;
    state.counters["centre_s"] = centre;
    state.counters["ratio"] = baseline > 0 ? component / baseline : 0;
    state.counters["ratio_host"] = baseline > 0 ? (component - centre) / baseline : 0;
    // The trace's own share: its cost, and the host ratio without it.
    state.counters["journal_s"] = trace;
    state.counters["ratio_host_no_journal"] = baseline > 0 ? (component - centre - trace) / baseline : 0;
}
BENCHMARK(BM_OutpatientCharge3x20)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// One intent line flushed to disk and its completion: what each traced
// centre call (outpatient registration, settlement, reversal; admission,
// admission cancel, inpatient settlement and reversal) adds.
void BM_WriteAheadTracePair(benchmark::State& state) {
    QTemporaryDir dir;
    registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection),
                          QString::fromUtf8(businesslog::kSettingsKey), dir.path());
    for (auto _ : state) {
        journal::Intent i;
        i.what = QStringLiteral("住院结算");
        i.checkout = 1;
        i.patient = 1001;
        i.stay = 1;
        i.serial = QStringLiteral("ZY00000001");
        journal::begin(i);
        journal::complete(i, QStringLiteral("已记录"));
    }
    registry::DeleteSetting(QString::fromUtf8(businesslog::kSettingsApp), QString::fromUtf8(businesslog::kSettingsSection));
}
BENCHMARK(BM_WriteAheadTracePair)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
