#pragma once
// The actions of the account window's hidden items: undoing an insured
// admission on the hospital side only, at the rural scheme only, or by
// inpatient number; voiding an inpatient settlement; clearing fee details
// uploaded to the rural scheme.  Errors are shown, not raised.
#include <QString>
#include <cstdint>

class QWidget;

namespace kv::accounts {

// The rural scheme's key of a stay: patient ID and stay number joined
// without separator.
QString RuralStayKey(long 病人ID, long 主页ID);
// The requests of business 403 (cancel an admission) and 405 (remove every
// uploaded fee detail of the stay).
QString RuralCancelRequest(long 病人ID, long 主页ID);
QString RuralClearRequest(long 病人ID, long 主页ID);

// 仅HIS撤销: the account's discharge, the registration's deletion and the
// stay's undo in one transaction, nothing sent to the centre.
void UndoOnHospitalSide(long 病人ID, const QString& name, std::int16_t 险类);
// 仅农合撤销: business 403 for the chosen stay; nothing written.
void CancelAtRuralScheme(long 病人ID, const QString& name, std::int16_t 险类);
// 清空已经上传的明细: business 405, then the stay's upload flags cleared.
void ClearUploadedDetails(long 病人ID, std::int16_t 险类);
// 结算作废: the reversal of the stay's unreversed inpatient settlement.
void VoidSettlement(long 病人ID, const QString& name, std::int16_t 险类, const QString& title);
// 预结算: the choice of a registered stay without an unreversed inpatient
// settlement (the look-ups holding `window`, the account window), then the
// trial settlement window for it.
void OpenTrialSettlement(QWidget* window, long 病人ID, const QString& name, std::int16_t 险类, const QString& title);
QString UnsettledStaysSql(int 险类, long 病人ID);
// 在HIS强制撤销: the revert of a stay found by inpatient number.
void RevertByInpatientNo();

// The statements the hidden actions and prints look settlements up with.
QString OpenSettlementStaysSql(int 险类, long 病人ID);
QString SettlementCheckoutSql(long 病人ID, long 主页ID, int 险类);
QString PooledSettlementSql(long 病人ID, long 主页ID);

}  // namespace kv::accounts
