/*
 * Carries out the account actions. Each step writes its statement from accountsql into the global
 * gstrSQL just before OpenRecord or ExecuteProcedure, so the steps must run one after another and
 * must not be interleaved. RevertToOrdinary chains them in order: confirm, list registrations,
 * choose a stay, check it, then run the centre's cancellation with the hospital's undo joined to
 * it. A kv::Error raised anywhere in that chain is shown in a message box instead of escaping.
 */
#include "accountactions.h"

#include "accountsql.h"
#include "classmembers.h"
#include "interface/hostside.h"
#include "interface/transactions.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/dialogs/frmChoiceTimes.h"
#include "shared/globals.h"

namespace kv::accounts {

namespace {

void Info(const QString& text, const QString& title = QString()) {
    // Only a null title, the default QString(), falls back to gstrSysName; an empty but non-null
    // title is passed through as given.
    ui::MsgBox(text, ui::vbInformation, title.isNull() ? gstrSysName : title);
}

}  // namespace

void ShowError(const QString& description, QWidget* parent) {
    ui::MsgBox(description, ui::vbExclamation, gstrSysName, parent);
}

long SelectedPatient(long 病人ID) {
    // Zero and negative IDs both count as no selection.
    if (病人ID <= 0) {
        Info(QStringLiteral("请选择一位医保病人。"));
        return 0;
    }
    return 病人ID;
}

RecordsetPtr PatientRegistrations(int 险类, long 病人ID) {
    gstrSQL = RegistrationsSql(险类, 病人ID);
    RecordsetPtr rs;
    OpenRecord(rs, QString());
    // Gives null rather than an empty recordset, so callers test the pointer before using it.
    if (rs->recordCount() == 0) {
        Info(QStringLiteral("无法找到病人有效登记记录，无法撤销!?"), QStringLiteral("提示"));
        return nullptr;
    }
    return rs;
}

long ChooseStay(const RecordsetPtr& registrations, const QString& prompt) {
    // With a single registration no dialog opens; value(0) is 主页id because RegistrationsSql
    // selects it as the first column.
    if (registrations->recordCount() == 1) {
        registrations->moveFirst();
        return long(registrations->value(0).toLong());
    }
    return dialogs::frmChoiceTimes::getTime(registrations, prompt);
}

bool CheckRegistration(long 病人ID, long 主页ID, int 险类, const QString& name, const QString& title) {
    gstrSQL = RegistrationCheckSql(病人ID, 主页ID, 险类);
    RecordsetPtr rs;
    OpenRecord(rs, title);
    if (rs->recordCount() == 0) {
        Info(QStringLiteral("病人 ") + name + QStringLiteral(" 无法找到有效的登记信息！"));
        return false;
    }
    return true;
}

bool VerifyIdentity(std::int16_t 险类) {
    if (!Members().InitInsure(险类)) return false;
    std::int32_t patient = 0;
    // A non-empty returned text counts as success; `patient` only serves as the out slot and is
    // dropped.
    return !Members().Identify(2, patient, 险类).isEmpty();
}

void RevertToOrdinary(long 病人ID, const QString& name, std::int16_t 险类, const QString& title) {
    try {
        if (SelectedPatient(病人ID) <= 0) return;
        // vbDefaultButton2 makes No the default, so pressing Enter leaves the patient unchanged.
        const int answer = ui::MsgBox(QStringLiteral("你是否要将病人“") + name + QStringLiteral("”从医保病人转为普通病人？"),
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName);
        if (answer != ui::vbYes) return;
        RecordsetPtr regs = PatientRegistrations(险类, 病人ID);
        if (!regs) return;
        const long stay = ChooseStay(regs, QStringLiteral("病人存在多次登记记录，请选择要撤销的记录！"));
        if (stay == 0) return;
        if (!CheckRegistration(病人ID, stay, 险类, name, title)) return;

        // The stay's own undo joins the cancel's host-side unit, written
        // after the centre cancelled and checked again there: the stay goes
        // back to an ordinary patient with the cancel's writes or not at
        // all, and the cancel's completion follows their commit.
        const JoinHostSide joined([&]() -> QString {
            // The IDs are spliced in as numbers, e.g. patient 1001 and stay 2 give
            // KV_病案主页_撤消医保入院(1001,2).
            gstrSQL = QStringLiteral("KV_病案主页_撤消医保入院(") + QString::number(病人ID) + u',' + QString::number(stay) + u')';
            ExecuteProcedure(gstrSQL, QStringLiteral("撤消医保入院"));
            return QString();
        });
        // The transaction call takes 32-bit IDs, so both values are narrowed here.
        std::int32_t patient = std::int32_t(病人ID);
        std::int32_t page = std::int32_t(stay);
        QString advance;
        // True without the stay's undo (another desk wrote the cancel) is
        // no success here either.
        if (!入院登记撤销_TAVRYB(patient, page, 险类, advance) || !joined.refusal().isEmpty()) return;
        Info(QString::fromUtf8(kRevertDone));
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

}  // namespace kv::accounts
