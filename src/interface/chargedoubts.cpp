/*
 * Decides, from the standing in-doubt settlement records, whether an outpatient charge must be
 * refused before the centre is asked. BillsOf gathers the distinct bill numbers of a detail
 * recordset. Refusal walks doubts::standing() and matches each outpatient-settlement record by a
 * shared bill or by the same checkout. It returns the first refusal text it builds, or an empty
 * string.
 */
#include "chargedoubts.h"

#include "shared/trace/doubts.h"

namespace kv::chargedoubts {
namespace {

// Records of any other kind never refuse a charge here.
const QString kSettlement = QStringLiteral("门诊结算");

// The result keeps a's order and lists each bill once. For example, a=[B1,B2,B2] and b=[B2,B3]
// give [B2].
QStringList common(const QStringList& a, const QStringList& b) {
    QStringList out;
    for (const QString& no : a)
        if (b.contains(no) && !out.contains(no)) out << no;
    return out;
}

}  // namespace

QStringList BillsOf(Recordset& detail) {
    QStringList bills;
    if (detail.recordCount() == 0) return bills;
    const int at = detail.fieldIndex(QStringLiteral("No"));
    // Without a "No" field there is nothing to collect, and the cursor is left untouched.
    if (at < 0) return bills;
    for (detail.moveFirst(); !detail.eof(); detail.moveNext()) {
        const Variant& v = detail.value(at);
        // Null and blank values are skipped. Trimming makes " 12" and "12" count as one bill.
        const QString no = v.isNothing() ? QString() : v.toText().trimmed();
        if (!no.isEmpty() && !bills.contains(no)) bills << no;
    }
    // The cursor is rewound, so the caller can read the detail from its first row again.
    detail.moveFirst();
    return bills;
}

QString Refusal(long long checkout, const QStringList& bills) {
    for (const doubts::Record& r : doubts::standing()) {
        if (r.what != kSettlement) continue;
        const QStringList named = common(bills, r.bills);
        // A checkout of 0 means none was given, so it never matches a record by checkout, even a
        // record whose checkout is 0.
        const bool sameCheckout = checkout != 0 && r.checkout == checkout;
        // A record that shares neither a bill nor the checkout does not concern this charge.
        if (named.isEmpty() && !sameCheckout) continue;
        // Completed from the reply at the desk whose log holds it, when it
        // settles that checkout again (a pre-settlement does not know it).
        if (r.ownLog() && r.accepted() && (checkout == 0 || sameCheckout)) continue;
        // The message names the shared bills. When only the checkout matched, it names all of the
        // record's bills instead.
        const QString which = (named.isEmpty() ? r.bills : named).join(QStringLiteral("、"));
        if (doubts::inFlight(r)) {
            // The checkout's own claim tells it as before.
            if (sameCheckout) continue;
            return QStringLiteral("本次收费的票据（%1）正由其他操作员进行医保结算，请稍后再试。").arg(which);
        }
        // The centre accepted the settlement, but the reply sits in another workstation's log, so
        // the message sends the operator to that workstation.
        if (r.accepted() && !r.ownLog())
            return QStringLiteral("本次收费的票据（%1）此前的医保结算（流水号：%2）已被医保中心受理而医院的记录尚未写入，本次没有调用"
                                  "医保中心。医保中心的应答只记在工作站 %3 的业务日志中（业务日志项 %4）：请在该工作站再次结算"
                                  "结帐单[%5]以补写医院的记录。")
                .arg(which, r.serial, r.host, r.entry, QString::number(r.checkout));
        // This is any remaining case: the outcome is unknown, and an administrator must reconcile
        // it with the centre and close the entry.
        return QStringLiteral("本次收费的票据（%1）此前的医保结算（流水号：%2）已发往医保中心而结果不明，本次没有调用医保中心。"
                              "请由管理员向医保中心核对（业务日志项 %3，工作站 %4）：中心已结算的，请中心冲销该笔结算；"
                              "核对后关闭该项（kvhost intents --close %3 --db …），再重新收费。")
            .arg(which, r.serial, r.entry, r.host);
    }
    // An empty string means no standing record refuses this charge.
    return QString();
}

}  // namespace kv::chargedoubts
