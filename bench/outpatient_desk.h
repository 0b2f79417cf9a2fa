#pragma once
// The outpatient desk the charge benchmarks share: 张三 (1001) with a large
// account balance, charged 3 bills × 20 lines at a time (pre-settlement of
// each bill, settlement of each bill's checkout) through the component.
#include "road_desk.h"

#include "platform/hostschema/host_writes.h"

#include <QStringList>
#include <vector>

namespace kv::bench {

// The bills of one outpatient charge of patient 1001: `bills` bills of
// `linesPerBill` lines over eight items.  Their NOs.
inline QStringList writeChargeBills(SqliteConnection& db, int bills, int linesPerBill) {
    static const long long items[] = {101, 103, 105, 108, 109, 201, 202, 301};
    QStringList nos;
    for (int b = 0; b < bills; ++b) {
        std::vector<hostschema::FeeItem> fee;
        for (int i = 0; i < linesPerBill; ++i) {
            hostschema::FeeItem f;
            f.itemId = items[(b * linesPerBill + i) % 8];
            fee.push_back(f);
        }
        nos << hostschema::writeOutpatientBill(db, 1001, fee).no;
    }
    return nos;
}

// A bill's lines as the host hands them to the pre-settlement.
inline RecordsetPtr chargeDetail(SqliteConnection& db, const QString& no) {
    return db.openRecordset(
        QStringLiteral("Select 费别, NO As No, 实际票号, 登记时间 As 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, "
                       "开单人, 收费细目ID, 数次*付数 As 数量, 标准单价 As 单价, 实收金额, 统筹金额, "
                       "保险大类ID As 保险支付大类ID, 1 As 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
                       "From 门诊费用记录 Where NO=? And 记录状态=1 Order By 序号"),
        {{QStringLiteral("PAR0"), ado::adVarChar, int(no.size()), Variant(no)}});
}

// The host's checkout of one bill, paid from the insured account.
inline std::int32_t checkOutBill(SqliteConnection& db, const QString& no) {
    return std::int32_t(
        hostschema::checkOutOutpatientBills(db, {no}, {{QStringLiteral("医保帐户"), Currency::fromInt(1), QString()}}));
}

struct OutpatientDesk : RoadDesk {
    static constexpr int kBills = 3;
    static constexpr int kLinesPerBill = 20;

    OutpatientDesk() : RoadDesk(2) {
        // A large balance so that no charge runs the account dry.
        centre::simulatorControl({QStringLiteral("balance"), QStringLiteral("0101000001"), QStringLiteral("1000000")});
        db->execScript(QStringLiteral("UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"));
    }
    QStringList writeBills() { return writeChargeBills(*db, kBills, kLinesPerBill); }
    RecordsetPtr detail(const QString& no) { return chargeDetail(*db, no); }
    std::int32_t checkOut(const QString& no) { return checkOutBill(*db, no); }
    bool preSettle(std::vector<RecordsetPtr>& details) {
        bool ok = true;
        for (int b = 0; b < kBills; ++b) {
            QString methods, advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            ok = cls.ClinicPreSwap(details[std::size_t(b)], methods, 697, advance) && ok;
        }
        return ok;
    }
    bool settle(const std::vector<std::int32_t>& checkouts) {
        bool ok = true;
        for (int b = 0; b < kBills; ++b) {
            Currency c1, c2, c3, c4;
            QString advance = QStringLiteral("%1|%2").arg(kBills).arg(b + 1);
            std::int32_t checkout = checkouts[std::size_t(b)];
            ok = cls.ClinicSwap(checkout, c1, c2, c3, c4, 697, advance) && ok;
        }
        return ok;
    }
    // One whole charge: its bills written, pre-settled, checked out and
    // settled.  The checkouts it settled.
    std::vector<std::int32_t> charge(bool& ok) {
        const QStringList nos = writeBills();
        std::vector<RecordsetPtr> details;
        for (const QString& no : nos) details.push_back(detail(no));
        ok = preSettle(details) && ok;
        std::vector<std::int32_t> checkouts;
        for (const QString& no : nos) checkouts.push_back(checkOut(no));
        ok = settle(checkouts) && ok;
        return checkouts;
    }
};

}  // namespace kv::bench
