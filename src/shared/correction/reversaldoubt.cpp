/*
 * Decides whether a reversal of a checkout stands in doubt and words the refusal.
 * ReversalReading::read first checks this machine's business log, then compares every doubt record
 * with the standing ones, and keeps the own-log entries that vanished in between. refusalInUnit
 * rereads all records inside the caller's unit. It skips hand-closed records and those own
 * entries. It depends on read having stored the checkout first.
 */
#include "reversaldoubt.h"

#include "correctionbasis.h"

namespace kv::correction {

// Only the two reversal kinds of record count; any other doubt about the same checkout is ignored.
bool isReversalOf(const doubts::Record& r, long checkout) {
    return r.checkout == checkout &&
           (r.what == QStringLiteral("门诊冲销") || r.what == QStringLiteral("住院结算冲销"));
}

QString reversalDoubtMessage(const doubts::Record& r) {
    const QString checkout = QString::number(r.checkout);
    // Own-log and in-flight records get the pending wording; accepted ones the re-reverse wording;
    // anything else the unknown-outcome wording.
    if (r.ownLog() || doubts::inFlight(r)) return reversalPendingMessage(long(r.checkout));
    if (r.accepted())
        return QStringLiteral("结帐单[%1]的医保冲销（流水号：%2）已被医保中心受理而医院的记录尚未写入，不能校正。"
                              "医保中心的应答只记在工作站 %3 的业务日志中（业务日志项 %4）：请在该工作站再次冲销该结帐单"
                              "以补写医院的记录。")
            .arg(checkout, r.serial, r.host, r.entry);
    return QStringLiteral("结帐单[%1]的医保冲销（流水号：%2）已发往医保中心而结果不明，不能校正。请由管理员向医保中心核对"
                          "（业务日志项 %3，工作站 %4）：中心已冲销的，请在该工作站再次冲销该结帐单以补写医院的记录；"
                          "中心没有冲销的，核对后关闭该项（kvhost intents --close %3 --db …）。")
        .arg(checkout, r.serial, r.entry, r.host);
}

void ReversalReading::read(long checkout) {
    checkout_ = checkout;
    // Cleared so a second read, perhaps of another checkout, carries nothing over.
    found_.reset();
    closedAtReading_.clear();
    // The log's own open reversal wins and skips the records, leaving closedAtReading_ empty.
    if (reversalLogged(checkout)) {
        found_ = reversalPendingMessage(checkout);
        return;
    }
    if (!doubts::connected()) return;
    // The rows as they were, then those that stand once this machine's log
    // has been read: an own row that went meanwhile was closed by the log.
    QSet<QString> own;
    for (const doubts::Record& r : doubts::all())
        if (isReversalOf(r, checkout) && r.ownLog()) own.insert(r.entry);
    for (const doubts::Record& r : doubts::standing()) {
        if (!isReversalOf(r, checkout)) continue;
        own.remove(r.entry);
        // Only the first standing match gives the message, but every match still leaves the set.
        if (!found_) found_ = reversalDoubtMessage(r);
    }
    // E.g. own entries {A, B} with only B still standing leave {A}.
    closedAtReading_ = own;
}

std::optional<QString> ReversalReading::refusalInUnit() const {
    if (!doubts::connected()) return std::nullopt;
    for (const doubts::Record& r : doubts::all()) {
        if (!isReversalOf(r, checkout_) || r.closedByHand()) continue;
        if (r.ownLog() && closedAtReading_.contains(r.entry)) continue;
        return reversalDoubtMessage(r);
    }
    return std::nullopt;
}

}  // namespace kv::correction
