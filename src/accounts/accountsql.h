#pragma once
// The statements of the insured-account window and its dialogs, built from
// their inputs with no database access: the account list, the details pane,
// the quick search and find conditions, the supplementary admission's
// patient box and stay statements, the chooser's column query and the
// registration checks of the account actions.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/core/variant.h"

namespace kv::accounts {

// ---------------------------------------------------------------------------
// Account list.

// The list query of a class with or without insurance centres, with the
// filter condition appended to the class condition.
QString AccountListSql(int 险类, bool 具有中心, const QString& filter);

// The filter of the list's first activation.
inline constexpr char kTwoDayFilter[] = " and A.就诊时间>=sysdate-2";

// Enter in the inpatient-number box: the new filter, or nullopt (with the
// notice text in `notice`) when the box holds text that is not a whole
// number.  An empty box gives the two-day filter.
std::optional<QString> QuickSearchFilter(const QString& boxText, QString* notice = nullptr);
inline constexpr char kQuickSearchNotNumber[] = "住院号必须是数字！";

// "当前共有12个医保帐户".
QString AccountCountText(long count);

// ---------------------------------------------------------------------------
// Details pane.

// The identity query: the three fixed fields and the extra ones, for the
// patient's account of the class.
QString IdentitySql(const QStringList& extraFields, int 险类, long 病人ID);
// The yearly figures of the class, year and patient.
QString YearSql(int 险类, const QString& year, long 病人ID);

// The whole-number patient ID at the start of a grid cell's text (0 when the
// text does not begin with a number).
long PatientIdFromCell(const QString& cellText);

// Formats of the yearly figures: whole numbers for 住院次数, two decimals for
// the amounts; zero shows one blank, Null shows nothing.
QString FormatCount(const Variant& value);
QString FormatAmount(const Variant& value);

// ---------------------------------------------------------------------------
// Find dialog.

struct FindCriteria {
    QString 卡号, 医保号, 姓名, 身份证, 工作单位, 住院号;
    QDate begin, end;
};
// The condition text the find dialog hands back.
QString FindCondition(const FindCriteria& c);

// ---------------------------------------------------------------------------
// Supplementary admission.

// How the admission dialog reads the text of its patient box.
struct PatientBoxKey {
    enum Kind { PatientId, InpatientNo, Name } kind = Name;
    QString digits;  // PatientId / InpatientNo: the digits after the first character
    QString text;    // Name: the trimmed text
};
PatientBoxKey ReadPatientBox(const QString& boxText);

// The stay search of the dialog (`twin` false) and of its twin.
QString StaySearchSql(const PatientBoxKey& key, bool twin);
// The stay list of the dialog from the box's key (the twin lists the found
// patient's stays: TwinStayListSql).
QString StayListSql(const PatientBoxKey& key);
QString TwinStayListSql(long 病人ID);

// "kv_病案主页_补办医保入院(1001,1,697,'急性阑尾炎')".
QString SupplementAdmissionCall(long 病人ID, long 主页ID, int 险类, const QString& diagnosis);

// ---------------------------------------------------------------------------
// Account actions.

// The patient's registrations of the class, newest stay first.
QString RegistrationsSql(int 险类, long 病人ID);
// Whether the chosen stay still has its registration.
QString RegistrationCheckSql(long 病人ID, long 主页ID, int 险类);

// ---------------------------------------------------------------------------
// Identity-field chooser.

// The chooser's column query for the stored names (none: every offered
// column in the database's order; some: those first, then the others).
QString ChooserColumnsSql(const QStringList& storedNames);
// The stored value of the chosen names: each quoted (apostrophes doubled),
// joined by ",".
QString StoredFieldsValue(const QStringList& names);
// The names of a stored value: apostrophes removed, split at ",", blanks
// trimmed, empty entries dropped.
QStringList StoredFieldNames(const QString& stored);

}  // namespace kv::accounts
