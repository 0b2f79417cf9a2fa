#pragma once
// The outpatient road tests' fixture: 张三's bills of a three-bill charge,
// pre-settled, checked out, settled and reversed through the host members.
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "interface/settlementrecord.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv::test {
namespace hs = kv::hostschema;
// Each test file has its own copy (the helpers are not shared across files).
namespace {

constexpr long long kZhang = 1001;

// Three bills of one charge, all fully covered: 65 + 37 + 50 = 152, of which
// the pool pays 50 % (张三 is 在职): 76, and the account the other 76.
hs::FeeItem item(long long id, int quantity = 1) {
    hs::FeeItem f;
    f.itemId = id;
    f.quantity = Currency::fromInt(quantity);
    return f;
}
std::vector<hs::FeeItem> billItems(int bill) {
    switch (bill) {
    case 1: return {item(101), item(112)};             // 60 + 5
    case 2: return {item(201, 2)};                     // 18.5 × 2
    default: return {item(202), item(103, 2), item(105)};  // 12 + 30 + 8
    }
}
const QString kMethods = QStringLiteral("统筹支付;76;0|医保帐户;76;0|公务员补偿;0;0|大病补助;0;0");

class OutpatientRoad : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        gint就诊类型 = 2;  // identified for an ordinary outpatient visit
        // The identification filed 张三 with the number the centre knows.
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"
                                      "UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"));
        comlib::setErrPolicy([](const Error&) { return 0; });  // the operator gives up
    }
    void TearDown() override { comlib::setErrPolicy({}); }

    long visits() { return long(centreRows({QStringLiteral("visits")}).size()); }
    long centreLines() { return long(centreRows({QStringLiteral("lines"), gstr就诊流水号}).size()); }
    QString settlementState(const QString& serial) {
        for (const QString& row : centreRows({QStringLiteral("settlements")}))
            if (row.startsWith(serial + u'\t')) return row.section(u'\t', -1);
        return QString();
    }

    // The host's bill and the fee-line recordset it hands to the pre-settlement.
    QString writeBill(int bill) { return hs::writeOutpatientBill(*db, kZhang, billItems(bill)).no; }
    RecordsetPtr detail(const QString& no) {
        return db->openRecordset(
            QStringLiteral("SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, "
                           "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID AS 保险支付大类ID, "
                           "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
                           "FROM 门诊费用记录 WHERE NO=? AND 记录状态=1 ORDER BY 序号"),
            {Parameter{QStringLiteral("PAR0"), ado::adVarChar, int(no.size()), Variant(no)}});
    }
    bool preSettle(const QString& no, QString advance, QString* methods = nullptr) {
        RecordsetPtr rs = detail(no);
        QString m;
        const bool ok = cls.ClinicPreSwap(rs, m, 697, advance);
        if (methods) *methods = m;
        return ok;
    }
    std::int32_t checkOut(const QString& no) {
        return std::int32_t(hs::checkOutOutpatientBills(*db, {no}, {{QStringLiteral("现金"), Currency::fromInt(1), QString()}}));
    }
    bool settle(std::int32_t checkout, QString& advance) {
        Currency a, b, c, d;
        return cls.ClinicSwap(checkout, a, b, c, d, 697, advance);
    }
    bool settle(std::int32_t checkout, const char* sequence) {
        QString advance = QString::fromUtf8(sequence);
        return settle(checkout, advance);
    }
    bool reverse(std::int32_t checkout) {
        QString advance;
        return cls.ClinicDelSwap(checkout, true, 697, advance);
    }
    long records(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout));
    }
    long checkRows(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout));
    }
    long printRows(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM tvqx_门诊结算数据 WHERE 结帐ID=%1").arg(checkout));
    }

    // The three bills pre-settled; their numbers.
    QStringList preSettledCharge() {
        QStringList nos;
        for (int b = 1; b <= 3; ++b) nos << writeBill(b);
        EXPECT_TRUE(preSettle(nos[0], QStringLiteral("3|1")));
        EXPECT_TRUE(preSettle(nos[1], QStringLiteral("3|2")));
        QString methods;
        EXPECT_TRUE(preSettle(nos[2], QStringLiteral("3|3"), &methods));
        EXPECT_EQ(methods, kMethods);
        return nos;
    }
    // A settled three-bill charge: the checkouts of its bills.
    std::vector<std::int32_t> settledCharge() {
        const QStringList nos = preSettledCharge();
        std::vector<std::int32_t> checkouts;
        for (int b = 0; b < 3; ++b) {
            checkouts.push_back(checkOut(nos[b]));
            EXPECT_TRUE(settle(checkouts.back(), QStringLiteral("3|%1").arg(b + 1).toUtf8().constData()));
        }
        return checkouts;
    }

};

}  // namespace
}  // namespace kv::test
