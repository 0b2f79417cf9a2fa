// The inpatient correction's deposit grid after the host refunds an
// outpatient charge whose correction took part of a deposit: the charge's
// offset line is listed (its share below nothing) until the refund, and
// not at all afterwards: the refund gives the offset back, and what the
// grid counts of the charge's NO nets to nothing.
#include "reckoning_fixture.h"

#include "platform/hostschema/host_writes.h"

namespace kv::test {
namespace {

TEST_F(ReckoningTest, AfterTheRefundOfACorrectedChargeItsOffsetIsNoLongerListed) {
    // 孙九 has a free deposit of 200 besides the one checkout 1234 holds, and
    // an outpatient charge of 60 paid in cash.
    db->execScript(QStringLiteral(R"SQL(
INSERT INTO 病人余额 (病人ID, 性质, 费用余额, 预交余额) VALUES (9, 1, 0, 200);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) VALUES
  (80, 'Y0000200', 9, NULL, 1, 1, '现金', 200, NULL, NULL, '2026-03-05 08:00:00');
)SQL"));
    hostschema::FeeItem item;
    item.itemId = 101;
    const hostschema::Bill bill = hostschema::writeOutpatientBill(*db, 9, {item});
    const long long charge =
        hostschema::checkOutOutpatientBills(*db, {bill.no}, {{QStringLiteral("现金"), bill.total, QString()}});
    // Its correction pays 20 of it from the deposit (the offset line under
    // the charge's NO) and the rest in cash.
    db->executeProcedure(QStringLiteral("kv_门诊收费结算_Update(%1,'现金|%2| ',20,'',0)")
                             .arg(charge)
                             .arg((bill.total - Currency::fromInt(20)).toShortString()));
    const QString balance = QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=9");
    ASSERT_EQ(rows(balance), QStringList{QStringLiteral("180")});

    const auto listedNos = [&] {
        QStringList nos;
        openWithRealBoxes([&](ReckoningControls& c) {
            for (int r = 1; r < c.deposit->Rows(); ++r) nos << c.deposit->TextMatrix(r, 1);
        });
        return nos;
    };
    EXPECT_TRUE(listedNos().contains(bill.no));

    hostschema::refundOutpatientCheckout(*db, charge);
    EXPECT_EQ(rows(balance), QStringList{QStringLiteral("200")});
    const QStringList after = listedNos();
    EXPECT_FALSE(after.contains(bill.no)) << after.join(u',').toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Y0000200"))) << after.join(u',').toStdString();
}

}  // namespace
}  // namespace kv::test
