#pragma once
// The account actions of the insured-account window and the four steps they
// share (the selected patient, his registrations, the choice of the stay,
// the registration check), kept apart from the window so the hidden actions
// reuse them.
#include <QString>
#include <cstdint>

#include "platform/core/recordset.h"

class QWidget;

namespace kv::accounts {

// The selected patient: the patient ID of the selected row; shows "请选择一位医保病人。"
// and gives 0 when there is none.
long SelectedPatient(long 病人ID);
// The patient's registrations of the class, newest stay first; shows
// "无法找到病人有效登记记录，无法撤销!?" and gives null when there is none.
// A failing query raises.
RecordsetPtr PatientRegistrations(int 险类, long 病人ID);
// The stay of the registrations (the only one, or the operator's
// choice with `prompt`); 0 when the operator cancelled.
long ChooseStay(const RecordsetPtr& registrations, const QString& prompt);
// The registration check: whether the stay still has its registration; otherwise shows
// "病人 " + name + " 无法找到有效的登记信息！".  A failing query raises.
bool CheckRegistration(long 病人ID, long 主页ID, int 险类, const QString& name, const QString& title);

// 身份验证: the card dialog for the class; true when a card was filed (the
// caller reloads its list).
bool VerifyIdentity(std::int16_t 险类);

// 撤为普通病人 of the selected patient: the centre's cancellation and the
// hospital's undo in one transaction.  Errors are shown, not raised.
void RevertToOrdinary(long 病人ID, const QString& name, std::int16_t 险类, const QString& title);

// The messages of the revert.
inline constexpr char kRevertDone[] = "撤消成功，该病人已经由医保病人转为普通病人。";

// Shows a database failure the actions leave untrapped (title gstrSysName).
void ShowError(const QString& description, QWidget* parent = nullptr);

}  // namespace kv::accounts
