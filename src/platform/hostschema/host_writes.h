#pragma once
// The host's own writes around the insurance component, for the host
// stand-in and the end-to-end tests: outpatient bills with their checkout
// and refund, inpatient stays with fee lines, deposits, discharge and the
// checkout of a stay.  Each function runs in one transaction of the
// connection (nested as a savepoint when the caller holds one) and uses the
// server clock.
#include "platform/core/currency.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv {
class SqliteConnection;
}

namespace kv::hostschema {

struct FeeItem {
    long long itemId = 0;            // 收费项目目录.ID
    Currency price;                  // 标准单价; zero = the current price
    Currency quantity = Currency::fromInt(1);  // 数次
    int doses = 1;                   // 付数 (herbal doses)
    long long deptId = 10;           // 开单部门ID
    QString doctor = QStringLiteral("王医生");
};

struct Payment {
    QString method;   // 结算方式.名称 (the inpatient methods string's "大病补助." is a method of its own)
    Currency amount;
    QString number;   // 结算号码 (optional)
};

struct Bill {
    QString no;                     // bill number
    std::vector<long long> lineIds; // fee-line IDs in 序号 order
    Currency total;
};

// The insurance items of a settlement-method string ("统筹支付;12.5;0|医保帐户;3;0|…")
// whose amount is not zero, in order.
std::vector<Payment> paymentsOfMethods(const QString& methods);
// A charge's payment lines as a host records them after an insured
// pre-settlement: the insurance items, each taking what is left of the
// amount due when `capped` (what it takes is taken off the item, so the
// bills of one charge share the items), then the rest in cash (现金).
std::vector<Payment> chargePayments(std::vector<Payment>& insurance, Currency due, bool capped);
// What the stay's checkout leaves to pay: its open fee lines less its open
// deposits.
Currency stayAmountDue(SqliteConnection& db, long long patientId, int stayId);

// Fee lines of one outpatient bill (记录性质 1, 记录状态 1, 门诊标志 1, not
// checked out yet).
Bill writeOutpatientBill(SqliteConnection& db, long long patientId, const std::vector<FeeItem>& items,
                         const QString& operatorName = QStringLiteral("操作员"));

// Checkout of outpatient bills: the checkout row, the lines' 结帐ID and one
// payment line (记录性质 3) per payment.  Returns the checkout ID.
long long checkOutOutpatientBills(SqliteConnection& db, const QStringList& billNos,
                                  const std::vector<Payment>& payments,
                                  const QString& operatorName = QStringLiteral("操作员"));

// Refund of an outpatient checkout: reversal lines (记录状态 2, same NO,
// negated amounts), a reversal checkout (记录状态 2, same NO), reversed
// payment lines, and the deposit offsets (记录性质 11) negated with their
// amount given back to the patient's deposit balance.  A checkout is
// refunded once: one whose refund stands is refused (ORA-20002) and nothing
// is written.  Returns the new checkout ID.
long long refundOutpatientCheckout(SqliteConnection& db, long long checkoutId,
                                   const QString& operatorName = QStringLiteral("操作员"));
// The refund standing for an outpatient checkout (its checkout ID), 0 when
// it has none.
long long standingRefund(SqliteConnection& db, long long checkoutId);

// Admission: a new stay (next 主页ID) and the patient's 住院次数, current
// department and bed.  Returns the 主页ID.
int admitPatient(SqliteConnection& db, long long patientId, long long deptId = 20,
                 const QString& bed = QStringLiteral("01"), const QString& doctor = QStringLiteral("李医生"));

// Fee lines of a stay (记录性质 2, 门诊标志 2, 记帐费用 1, not sent).
Bill writeInpatientFees(SqliteConnection& db, long long patientId, int stayId, const std::vector<FeeItem>& items,
                        const QString& operatorName = QStringLiteral("操作员"));

// A deposit (记录性质 1).  Returns the deposit row ID.
long long writeDeposit(SqliteConnection& db, long long patientId, int stayId, const QString& method,
                       Currency amount, const QString& operatorName = QStringLiteral("操作员"));

// Discharge: 出院日期 (server time) and 出院科室ID; the patient leaves the ward.
void dischargePatient(SqliteConnection& db, long long patientId, int stayId, long long deptId = 20);

// Checkout of a stay: the checkout row, the stay's open lines' 结帐ID and
// 结帐金额, the deposits of the stay tied in full (记录性质 1) and the
// settlement lines (记录性质 2) per payment.  Returns the checkout ID.
long long checkOutStay(SqliteConnection& db, long long patientId, int stayId, const std::vector<Payment>& payments,
                       const QString& operatorName = QStringLiteral("操作员"));

}  // namespace kv::hostschema
