// The host's own writes around the component: outpatient bill, checkout and
// refund; inpatient stay, deposit, discharge and checkout.
#include "hostschema_fixture.h"

#include "platform/core/error.h"
#include "platform/hostschema/host_writes.h"

namespace kv::test {
namespace {

using hostschema::FeeItem;
using hostschema::Payment;

Currency cur(const char* text) { return *Currency::parse(QString::fromUtf8(text)); }

FeeItem item(long long id, const char* quantity = "1", int doses = 1) {
    FeeItem f;
    f.itemId = id;
    f.quantity = cur(quantity);
    f.doses = doses;
    return f;
}

Payment pay(const char* method, const char* amount) {
    Payment p;
    p.method = QString::fromUtf8(method);
    p.amount = cur(amount);
    return p;
}

class HostWrites : public ::testing::Test {
protected:
    void SetUp() override {
        db = openHostDatabase();
        db->execScript(QStringLiteral(
            "INSERT INTO 病人信息 (病人ID, 门诊号, 姓名, 性别, 年龄, 费别) VALUES (7, 7, '周八', '男', '40岁', '普通');"));
    }
    std::shared_ptr<SqliteConnection> db;
};

TEST_F(HostWrites, OutpatientBillCheckoutAndRefund) {
    const auto bill = hostschema::writeOutpatientBill(*db, 7, {item(101), item(204, "10", 3)});
    EXPECT_EQ(bill.no, "M0000001");
    EXPECT_EQ(bill.total, cur("63.6"));  // 60 + 0.12 × 10 × 3

    const long long co = hostschema::checkOutOutpatientBills(
        *db, {bill.no}, {pay("现金", "13.6"), pay("统筹支付", "50")});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT NO,序号,记录性质,记录状态,门诊标志,收费类别,收费细目ID,付数,数次,标准单价,"
                                         "实收金额,结帐金额,结帐ID,附加标志,姓名 FROM 病人费用记录 ORDER BY ID")),
              (QStringList{QString("M0000001|1|1|1|1|C|101|1|1|60|60|60|%1|0|周八").arg(co),
                           QString("M0000001|2|1|1|1|7|204|3|10|0.12|3.6|3.6|%1|0|周八").arg(co)}));
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录性质,结算方式,冲预交,病人ID FROM 病人预交记录 WHERE 结帐ID=%1").arg(co)),
              (QStringList{"3|现金|13.6|7", "3|统筹支付|50|7"}));

    const long long refund = hostschema::refundOutpatientCheckout(*db, co);
    EXPECT_EQ(rowsOf(*db, QString("SELECT NO,记录状态,数次,实收金额 FROM 门诊费用记录 WHERE 结帐ID=%1 ORDER BY ID").arg(refund)),
              (QStringList{"M0000001|2|-1|-60", "M0000001|2|-10|-3.6"}));
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录状态,结算方式,冲预交 FROM 病人预交记录 WHERE 结帐ID=%1 ORDER BY ID").arg(refund)),
              (QStringList{"2|现金|-13.6", "2|统筹支付|-50"}));
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录状态 FROM 病人结帐记录 WHERE ID=%1").arg(refund)), QStringList{"2"});
}

// What a refund may write: checkouts, fee lines, payment and deposit lines,
// deposit balances.
QStringList refundWrites(SqliteConnection& db) {
    QStringList rows = rowsOf(db, QStringLiteral("SELECT 'C',ID,NO,记录状态 FROM 病人结帐记录 ORDER BY ID"));
    rows << rowsOf(db, QStringLiteral("SELECT 'F',ID,NO,记录状态,实收金额,结帐ID FROM 门诊费用记录 ORDER BY ID"));
    rows << rowsOf(db, QStringLiteral(
        "SELECT 'P',ID,NO,记录性质,记录状态,结算方式,金额,冲预交,结帐ID,收款时间 FROM 病人预交记录 ORDER BY ID"));
    rows << rowsOf(db, QStringLiteral("SELECT 'B',病人ID,性质,预交余额,费用余额 FROM 病人余额 ORDER BY 病人ID,性质"));
    return rows;
}

// A checkout is refunded once, whichever refund stands (the demo's 5000 was
// refunded by 5002, 5001 is refunded here): a second refund is refused
// naming the refund and writes nothing.
TEST(HostRefund, ACheckoutIsRefundedOnce) {
    auto db = openHostDatabase(QStringLiteral("10.20"), true);
    EXPECT_EQ(hostschema::standingRefund(*db, 5001), 0);
    const long long refund = hostschema::refundOutpatientCheckout(*db, 5001);
    EXPECT_EQ(hostschema::standingRefund(*db, 5001), refund);
    EXPECT_EQ(hostschema::standingRefund(*db, 5000), 5002);
    for (const auto& [checkout, standing] : {std::pair{5001LL, refund}, std::pair{5000LL, 5002LL}}) {
        SCOPED_TRACE(checkout);
        const QStringList before = refundWrites(*db);
        try {
            hostschema::refundOutpatientCheckout(*db, checkout);
            ADD_FAILURE() << "refunded again";
        } catch (const Error& e) {
            EXPECT_EQ(e.description(), QStringLiteral("ORA-20002: 结帐单[%1]已经退费（退费结帐ID %2），不能再次退费")
                                           .arg(checkout)
                                           .arg(standing));
        }
        EXPECT_EQ(refundWrites(*db), before);
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// A refund negates every payment line of the checkout, the deposit offset
// an outpatient correction wrote (记录性质 11, under the charge's NO)
// included, and gives the offset back to the patient's deposit balance:
// every method of the checkout nets to nothing with its refund, and no
// share of a deposit stays with the charge's NO.
TEST(HostRefund, ARefundGivesACorrectionsDepositOffsetBack) {
    auto db = openHostDatabase(QStringLiteral("10.20"), true);
    const QString balance = QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=1003 AND 性质=1");
    ASSERT_EQ(rowsOf(*db, balance), QStringList{"200"});
    db->executeProcedure(QStringLiteral("kv_门诊收费结算_Update(5001,'现金|5.5| ',20,'医保帐户|10||统筹金额|43',0)"));
    ASSERT_EQ(rowsOf(*db, balance), QStringList{"180"});
    ASSERT_EQ(rowsOf(*db, QStringLiteral("SELECT NO,记录状态,冲预交 FROM 病人预交记录 WHERE 结帐ID=5001 AND 记录性质=11")),
              QStringList{"M0000001|1|20"});

    const long long refund = hostschema::refundOutpatientCheckout(*db, 5001);
    EXPECT_EQ(rowsOf(*db, balance), QStringList{"200"});
    EXPECT_EQ(rowsOf(*db, QString("SELECT NO,记录状态,冲预交 FROM 病人预交记录 WHERE 结帐ID=%1 AND 记录性质=11").arg(refund)),
              QStringList{"M0000001|1|-20"});
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),5) FROM 病人预交记录 WHERE 结帐ID IN (5001,%1) "
                                  "GROUP BY 记录性质,结算方式 HAVING ROUND(TOTAL(冲预交),5)<>0")
                             .arg(refund)),
              QStringList{});
    // The shares of deposits the checkouts of 王五 hold, as a correction
    // counts them (by 记录状态, NO, 收款时间 and method).
    EXPECT_EQ(rowsOf(*db, QStringLiteral(
                              "SELECT NO FROM 病人预交记录 WHERE 记录性质 IN (1,11) AND 结帐ID IS NOT NULL AND 病人ID=1003 "
                              "GROUP BY 记录状态,NO,收款时间,结算方式 HAVING ROUND(TOTAL(IFNULL(金额,0)-IFNULL(冲预交,0)),5)<>0")),
              QStringList{});
    // The payments themselves are reversal lines of the refund's time.
    EXPECT_EQ(rowsOf(*db, QString("SELECT DISTINCT 记录状态,收款时间 FROM 病人预交记录 WHERE 结帐ID=%1 AND 记录性质=3").arg(refund)),
              QStringList{"2|2026-03-10 10:00:00"});
}

TEST_F(HostWrites, InpatientStayFromAdmissionToCheckout) {
    const int stay = hostschema::admitPatient(*db, 7, 20, "12");
    EXPECT_EQ(stay, 1);
    const auto fees = hostschema::writeInpatientFees(*db, 7, stay, {item(109, "3"), item(201)});
    EXPECT_EQ(fees.total, cur("108.5"));
    hostschema::writeDeposit(*db, 7, stay, "现金", cur("100"));
    hostschema::dischargePatient(*db, 7, stay, 20);
    const long long co = hostschema::checkOutStay(*db, 7, stay,
                                                  {pay("统筹支付", "60"), pay("大病补助.", "0"),
                                                   pay("现金", "-51.5")});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT 住院次数,当前科室ID,当前床号 FROM 病人信息 WHERE 病人ID=7")),
              QStringList{"1|NULL|NULL"});
    EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT 入院科室ID,出院科室ID,出院病床,出院日期,险类 FROM 病案主页")),
              QStringList{"20|20|12|2026-03-10 10:00:00|NULL"});
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录性质,门诊标志,记帐费用,实收金额,结帐金额,是否上传,附加标志 FROM 住院费用记录 "
                                  "WHERE 结帐ID=%1 ORDER BY ID").arg(co)),
              (QStringList{"2|2|1|90|90|NULL|0", "2|2|1|18.5|18.5|NULL|0"}));
    EXPECT_EQ(rowsOf(*db, QString("SELECT 记录性质,结算方式,金额,冲预交 FROM 病人预交记录 WHERE 结帐ID=%1 ORDER BY ID").arg(co)),
              (QStringList{"1|现金|100|100", "2|统筹支付|NULL|60", "2|大病补助.|NULL|0", "2|现金|NULL|-51.5"}));
}

TEST(HostPayments, InsuranceItemsOfThePreSettlementAndTheRestInCash) {
    struct Case {
        const char* methods;
        std::vector<const char*> dues;
        bool capped;
        std::vector<QStringList> lines;  // per due: method amount …
    };
    const Case cases[] = {
        {"统筹支付;60;0|医保帐户;10;0|公务员补偿;0;0|大病补助.;0;0", {"100.03"}, true,
         {{"统筹支付 60", "医保帐户 10", "现金 30.03"}}},
        // Two bills share the items in turn.
        {"统筹支付;60;0|医保帐户;10;0", {"50", "40"}, true, {{"统筹支付 50"}, {"统筹支付 10", "医保帐户 10", "现金 20"}}},
        // A stay: the items as they are, cash may be a refund.
        {"统筹支付;1500;0|医保帐户;200;0|公务员补偿;0;0|大病补助.;3;0", {"1310"}, false,
         {{"统筹支付 1500", "医保帐户 200", "大病补助. 3", "现金 -393"}}},
        {"False", {"12"}, false, {{"现金 12"}}},
    };
    for (const Case& k : cases) {
        auto insurance = hostschema::paymentsOfMethods(QString::fromUtf8(k.methods));
        for (std::size_t i = 0; i < k.dues.size(); ++i) {
            QStringList got;
            for (const Payment& p : hostschema::chargePayments(insurance, cur(k.dues[i]), k.capped))
                got << p.method + u' ' + p.amount.toShortString();
            QStringList want;
            for (const QString& w : k.lines[i]) want << w;
            EXPECT_EQ(got, want) << k.methods << " #" << i;
        }
    }
}

}  // namespace
}  // namespace kv::test
