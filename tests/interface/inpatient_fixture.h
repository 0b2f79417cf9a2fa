#pragma once
// The inpatient road tests' fixture: 张三's stays, fee lines, virtual
// settlement, settlement and reversal through the host members.
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv::test {
namespace hs = kv::hostschema;
// Each test file has its own copy (the helpers are not shared across files).
namespace {

constexpr std::int32_t kZhang = 1001;           // 张三: insured account, ordinary stay 1 with unsent lines
const QString kZhangNo = QStringLiteral("0101000001");  // 张三's number at the centre

class InpatientRoad : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        gint就诊类型 = 4;  // identified for an admission
        // The identification filed 张三 with the number the centre knows.
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"));
        comlib::setErrPolicy([](const Error&) { return 0; });  // the operator gives up
    }
    void TearDown() override { comlib::setErrPolicy({}); }

    long accountState() {
        return count(QStringLiteral("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697"));
    }
    QString serialOf(int stay) {
        const Variant v = scalar(
            QStringLiteral("SELECT HIS流水号 FROM 就诊登记记录 WHERE 险类=697 AND 病人ID=1001 AND 主页ID=%1").arg(stay));
        return v.isNothing() ? QString() : v.toText();
    }
    long markedLines(int stay) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 住院费用记录 WHERE 病人ID=1001 AND 主页ID=%1 AND 是否上传=1")
                         .arg(stay));
    }
    long centreLines(const QString& serial) {
        const QString listing = centre::simulatorControl({QStringLiteral("lines"), serial}).trimmed();
        return long(listing.split(u'\n').size()) - 1;  // a header line, then one line per uploaded line
    }

    // A new stay of 张三 registered with the centre.
    int admit() {
        const int stay = hs::admitPatient(*db, kZhang);
        std::int32_t patient = kZhang, page = stay;
        QString no, adv;
        EXPECT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
        return stay;
    }
    void addFees(int stay, const std::vector<hs::FeeItem>& items) { hs::writeInpatientFees(*db, kZhang, stay, items); }
    static std::vector<hs::FeeItem> firstFees() {
        return {{106, Currency::fromInt(800)}, {109, Currency::fromInt(30), Currency::fromInt(3)}};
    }
    // The host's fee-line recordset of the patient (all stays).
    RecordsetPtr feeLines(std::int32_t patient = kZhang) {
        return db->openRecordset(
            QStringLiteral("SELECT 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 AS 医生,标准单价 AS 价格,"
                           "数次 AS 数量,实收金额 AS 金额,NO,序号 FROM 住院费用记录 WHERE 病人ID=%1 ORDER BY ID")
                .arg(patient));
    }
    QString wipeoff(RecordsetPtr rs = nullptr, QString advance = QString()) {
        if (!rs) rs = feeLines();
        std::int32_t patient = kZhang;
        QString no, password;
        return cls.WipeoffMoney(rs, patient, no, password, 697, advance);
    }
    std::int32_t dischargeAndCheckOut(int stay) {
        hs::dischargePatient(*db, kZhang, stay);
        return checkOut(stay);
    }
    std::int32_t checkOut(int stay) {
        return std::int32_t(hs::checkOutStay(*db, kZhang, stay, {{QStringLiteral("现金"), Currency::fromInt(100), QString()}}));
    }
    bool settle(std::int32_t checkout, QString& advance) { return cls.SettleSwap(checkout, 697, advance); }
    bool settle(std::int32_t checkout) {
        QString advance = QStringLiteral("keep");
        return settle(checkout, advance);
    }
    long records(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout));
    }
    // A settled stay: admission, lines, virtual settlement, discharge, checkout, settlement.
    std::int32_t settledStay(int* stayOut = nullptr) {
        const int stay = admit();
        addFees(stay, firstFees());
        EXPECT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
        const std::int32_t checkout = dischargeAndCheckOut(stay);
        EXPECT_TRUE(settle(checkout));
        if (stayOut) *stayOut = stay;
        return checkout;
    }
    bool reverse(std::int32_t checkout) {
        QString advance;
        return cls.SettleDelSwap(checkout, 697, advance);
    }

};

}  // namespace
}  // namespace kv::test
