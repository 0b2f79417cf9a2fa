/*
 * Free functions back the hidden account actions for one insurance scheme. They undo a
 * registration on the hospital side or through the scheme's web service, clear uploaded inpatient
 * details, void a settlement, open the trial settlement window, and revert a patient by inpatient
 * number. Most actions check the selected patient, pick a stay when there are several, and catch
 * kv::Error to show it to the user. SQL text is built by concatenating numeric ids and passes
 * through gstrSQL. Web requests are small XML documents sent through gobjSoapClient, and their
 * reply is read back through the global gobjXmlDoc.
 */
#include "hiddenactions.h"

#include <QDomDocument>

#include "accountactions.h"
#include "accountsql.h"
#include "frm结算窗体.h"
#include "interface/MdlTAVRTB.h"
#include "interface/transactions.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/frmChoiceTimes.h"
#include "shared/dialogs/stayhelpers.h"
#include "shared/globals.h"
#include "shared/webservice.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::accounts {

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Prefixes every XML request built below.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

void Info(const QString& text, const QString& title) { ui::MsgBox(text, ui::vbInformation, title); }

// No is the default button, and only Yes counts as consent.
bool AskYesNo(const QString& text) {
    return ui::MsgBox(text, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName) == ui::vbYes;
}

// The selected patient's registrations and the choice among them: the stay, or 0 when the action ends.
long ChosenStay(long 病人ID, std::int16_t 险类) {
    RecordsetPtr regs = PatientRegistrations(险类, 病人ID);
    // A null set of registrations ends the action with stay 0.
    if (!regs) return 0;
    return ChooseStay(regs, QStringLiteral("病人存在多次登记记录，请选择要撤销的记录！"));
}

// One business call on the thread's web-service client; the detail of the
// reply (the text of its first "detail" element).  Raises when there is no
// client or the call fails.
QString RuralDetail(int code, const QString& request) {
    // Each call starts from an empty document in the shared global.
    gobjXmlDoc = QDomDocument();
    if (!gobjSoapClient)
        throw kv::Error(QStringLiteral("对象变量或 With 块变量未设置"), 91, QStringLiteral("ncmsAction"));
    // The hospital code is sent in two positions, followed by the area code and the business code
    // wrapped in a Variant.
    const Variant reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.00"), gstr医院编码, gstr医院编码,
                                                      gstr区域代码, Variant(code), request);
    // A null reply is parsed as empty text.
    gobjXmlDoc.setContent(reply.isNothing() ? QString() : reply.toText());
    return SelectSingleElement(gobjXmlDoc, QStringLiteral("detail")).text();
}

}  // namespace

// The two ids are joined as digits with no separator, so 病人ID 12 and 主页ID 3 give "123".
QString RuralStayKey(long 病人ID, long 主页ID) { return QString::number(病人ID) + QString::number(主页ID); }

// The request holds only the stay key; CancelAtRuralScheme sends it with business code 403.
QString RuralCancelRequest(long 病人ID, long 主页ID) {
    return kDeclaration + CRLF + QStringLiteral("   <params>") + CRLF + QStringLiteral("   <hospId>") +
           RuralStayKey(病人ID, 主页ID) + QStringLiteral("</hospId>") + CRLF + QStringLiteral("   </params>");
}

// detailId "all" covers every uploaded detail of the stay; ClearUploadedDetails sends it with
// business code 405.
QString RuralClearRequest(long 病人ID, long 主页ID) {
    return kDeclaration + CRLF + QStringLiteral("<params>") + CRLF + QStringLiteral("<list>") + CRLF +
           QStringLiteral("       <bean>") + CRLF + QStringLiteral("           <hospId>") + RuralStayKey(病人ID, 主页ID) +
           QStringLiteral("</hospId>") + CRLF + QStringLiteral("           <detailId>all</detailId>") + CRLF +
           QStringLiteral("       </bean>") + CRLF + QStringLiteral("</list>") + CRLF + QStringLiteral("</params>");
}

// Stays that still have a settlement with 性质=2, no reversal (冲销id null) and a positive amount.
QString OpenSettlementStaysSql(int 险类, long 病人ID) {
    return QStringLiteral("select t.主页id") + CRLF + QStringLiteral("from 保险结算记录 t") + CRLF +
           QStringLiteral("where t.性质=2 and t.冲销id is null and t.发生费用金额>0") + CRLF + QStringLiteral("      and 险类=") +
           QString::number(险类) + QStringLiteral(" and t.病人id=") + QString::number(病人ID);
}

// Only checkouts with 记录状态=1 are kept, newest first; the caller reads just the first row.
QString SettlementCheckoutSql(long 病人ID, long 主页ID, int 险类) {
    return QStringLiteral("Select z.id") + CRLF + QStringLiteral("From 保险结算记录 t,病人结帐记录 z") + CRLF +
           QStringLiteral("Where t.记录id=z.Id And z.记录状态=1 And z.病人id=") + QString::number(病人ID) +
           QStringLiteral(" and t.主页id=") + QString::number(主页ID) +
           QStringLiteral(" and t.性质=2 and t.冲销id is null and t.险类=") + QString::number(险类) +
           QStringLiteral(" and t.发生费用金额>0") + CRLF + QStringLiteral("Order by z.id desc");
}

QString PooledSettlementSql(long 病人ID, long 主页ID) {
    return QStringLiteral("select t.记录id") + CRLF + QStringLiteral("from 农合费用信息 c,保险结算记录 t") + CRLF +
           QStringLiteral("where c.病人id=t.病人id and t.性质=2 and t.统筹报销金额>0") + CRLF +
           QStringLiteral("and c.病人id=") + QString::number(病人ID) + QStringLiteral(" and c.主页id=") +
           QString::number(主页ID) + QStringLiteral(" and t.主页id=c.主页id and t.冲销id is null") + CRLF +
           QStringLiteral("order by t.记录id desc");
}

void UndoOnHospitalSide(long 病人ID, const QString& name, std::int16_t 险类) {
    try {
        // A non-positive result of SelectedPatient ends the action before any question is asked.
        if (SelectedPatient(病人ID) <= 0) return;
        if (!AskYesNo(QStringLiteral("你是否要将病人“") + name + QStringLiteral("”在HIS系统中医保病人转为普通病人？"))) return;
        const long stay = ChosenStay(病人ID, 险类);
        if (stay == 0) return;
        // The three procedures run in one unit of work, and commit is reached only when all three
        // return.
        UnitOfWork work(gcnOracle);
        CreateServiceComponents();
        const QString title = QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB");
        gstrSQL =
            QStringLiteral("kv_保险帐户_出院(%1,%2)").arg(QString::number(病人ID), QString::number(险类));
        gobjComLib->kvDatabase->ExecuteProcedure(gstrSQL, title);
        gstrSQL = QStringLiteral("kv_就诊登记记录_DELETE(%1,%2,%3)")
                      .arg(QString::number(险类), QString::number(病人ID), QString::number(stay));
        gobjComLib->kvDatabase->ExecuteProcedure(gstrSQL, title);
        gstrSQL = QStringLiteral("KV_病案主页_撤消医保入院(%1,%2)")
                      .arg(QString::number(病人ID), QString::number(stay));
        // The third procedure goes through ExecuteProcedure with its own title, unlike the first
        // two, which use kvDatabase.
        ExecuteProcedure(gstrSQL, QStringLiteral("撤消医保入院"));
        work.commit();
        // The hospital-side undo does not touch the scheme's side, so the message reminds the user
        // to undo there as well.
        ui::MsgBox(QStringLiteral("HIS端撤销成功了,你在农合端撤销了么？"), ui::vbQuestion | ui::vbOKOnly,
                   QStringLiteral("提示"));
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

void CancelAtRuralScheme(long 病人ID, const QString& name, std::int16_t 险类) {
    try {
        if (SelectedPatient(病人ID) <= 0) return;
        if (!AskYesNo(QStringLiteral("你是否要将病人“") + name + QStringLiteral("”从农合系统中删除么？"))) return;
        const long stay = ChosenStay(病人ID, 险类);
        if (stay == 0) return;
        const QString detail = RuralDetail(403, RuralCancelRequest(病人ID, stay));
        // Success is judged only by the reply detail containing "成功".
        if (detail.contains(QStringLiteral("成功")))
            ui::MsgBox(detail + CRLF + QStringLiteral("农合系统撤销成功了,你在HIS端撤销了么？"), ui::vbInformation,
                       gstrSysName);
        else
            ui::MsgBox(QStringLiteral("入院登记撤销失败！") + CRLF + detail, ui::vbCritical, gstrSysName);
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

void ClearUploadedDetails(long 病人ID, std::int16_t 险类) {
    try {
        // Only a zero id is rejected here; SelectedPatient is not used in this action.
        if (病人ID == 0) {
            ui::MsgBox(QStringLiteral("请选择一个住院病人！"), ui::vbCritical, QStringLiteral("提示"));
            return;
        }
        gstrSQL = QStringLiteral("select t.主页id,t.病人id") + CRLF + QStringLiteral("from 就诊登记记录 t") + CRLF +
                  QStringLiteral("where t.险类=") + QString::number(险类) + QStringLiteral(" and t.病人id=") +
                  QString::number(病人ID);
        RecordsetPtr rs;
        OpenRecord(rs, QString());
        if (rs->recordCount() == 0) {
            Info(QStringLiteral("无法找到病人有效登记记录，无法清除费用!?"), QStringLiteral("提示"));
            return;
        }
        const long stay = ChooseStay(rs, QStringLiteral("病人存在多次登记记录，请选择要撤销的记录！"));
        if (stay == 0) return;
        const QString detail = RuralDetail(405, RuralClearRequest(病人ID, stay));
        // A reply saying there is nothing to delete counts as success, just like "成功", so the
        // local flags are reset either way.
        if (detail.contains(QStringLiteral("没有相关")) || detail.contains(QStringLiteral("成功"))) {
            // Resetting 是否上传 to null on the stay's inpatient fee lines lets them be uploaded
            // again.
            gstrSQL = QStringLiteral("update 住院费用记录 set 是否上传=null where 病人id=") + QString::number(病人ID) +
                      QStringLiteral(" and 主页id=") + QString::number(stay);
            gcnOracle->execute(gstrSQL);
            Info(QStringLiteral("明细删除成功，你可以重新上传了！"), QStringLiteral("提示"));
        } else {
            ui::MsgBox(QStringLiteral("明细删除失败：") + CRLF + detail, ui::vbCritical, gstrSysName);
        }
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

void VoidSettlement(long 病人ID, const QString& name, std::int16_t 险类, const QString& title) {
    try {
        if (SelectedPatient(病人ID) <= 0) return;
        if (!AskYesNo(QStringLiteral("你是否要将病人“") + name + QStringLiteral("”的结算记录作废？"))) return;
        gstrSQL = OpenSettlementStaysSql(险类, 病人ID);
        RecordsetPtr rs;
        OpenRecord(rs, QStringLiteral("虚拟结算"));
        if (rs->recordCount() == 0) {
            Info(QStringLiteral("当前病人并没有未冲销的结算记录，不用作废了！？"), QStringLiteral("提示"));
            return;
        }
        long stay = 0;
        // With one open stay it is taken directly; with several, the user picks one and 0 ends the
        // action.
        if (rs->recordCount() == 1) {
            rs->moveFirst();
            stay = long(rs->value(0).toLong());
        } else {
            stay = dialogs::frmChoiceTimes::getTime(rs, QStringLiteral("当前病人存在多次住院记录，请选择要操作的住院记录"));
        }
        if (stay == 0) return;
        // The registration check must pass before any settlement is reversed.
        if (!CheckRegistration(病人ID, stay, 险类, name, title)) return;
        gstrSQL = SettlementCheckoutSql(病人ID, stay, 险类);
        // rs is reused, and its first row is the newest checkout because of the ordering in
        // SettlementCheckoutSql.
        OpenRecord(rs, title);
        if (rs->recordCount() == 0) {
            Info(QStringLiteral("没有找到病人的结算记录!"), QStringLiteral("提示"));
            return;
        }
        rs->moveFirst();
        std::int32_t checkout = std::int32_t(rs->value(0).toLong());
        QString advance;
        // Success is reported only when the reversal returns true; a false result ends silently.
        if (住院结算冲销_TAVRYB(checkout, 险类, advance)) Info(QStringLiteral("作废成功!"), QStringLiteral("提示"));
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

// Registrations without an open settlement, the opposite of OpenSettlementStaysSql for the same
// 险类. A stay whose settlement was reversed (冲销id set) therefore shows up here again.
QString UnsettledStaysSql(int 险类, long 病人ID) {
    return QStringLiteral("select t.主页id") + CRLF + QStringLiteral("from 就诊登记记录 t") + CRLF +
           QStringLiteral("where t.险类=") + QString::number(险类) + QStringLiteral(" and t.病人id=") +
           QString::number(病人ID) + QStringLiteral(" and not exists(") + CRLF +
           QStringLiteral("      select 1 from 保险结算记录 z where z.性质=2 and z.险类=t.险类") + CRLF +
           QStringLiteral("             and t.病人id=z.病人id and t.主页id=z.主页id and z.冲销id is null") + CRLF +
           QStringLiteral("             and z.发生费用金额>0)");
}

void OpenTrialSettlement(QWidget* window, long 病人ID, const QString& name, std::int16_t 险类, const QString& title) {
    long stay = 0;
    // The work guard lives only inside this first block, so it ends before the trial window opens;
    // errors from the look-ups and from the window are each shown once.
    try {
        // The look-ups hold the account window; the trial settlement is a
        // window of its own.
        const ui::WorkInProgress work(window);
        if (SelectedPatient(病人ID) <= 0) return;
        gstrSQL = UnsettledStaysSql(险类, 病人ID);
        RecordsetPtr rs;
        OpenRecord(rs, QString());
        if (rs->recordCount() == 0) {
            ui::MsgBox(QStringLiteral("没有找到该病人的登记记录，无法进行预结算!?"), ui::vbCritical, QStringLiteral("提示"));
            return;
        }
        if (rs->recordCount() == 1) {
            rs->moveFirst();
            stay = long(rs->value(0).toLong());
        } else {
            stay = dialogs::frmChoiceTimes::getTime(rs, QStringLiteral("当前病人存在多次住院记录，请选择要操作的住院记录"));
        }
        // 0 means no choice was made, and the window is not opened.
        if (stay == 0) return;
        if (!CheckRegistration(病人ID, stay, 险类, name, title)) return;
    } catch (const kv::Error& e) {
        ShowError(e.description());
        return;
    }
    try {
        frm结算窗体::showMe(病人ID, stay);
    } catch (const kv::Error& e) {
        ShowError(e.description());
    }
}

void RevertByInpatientNo() {
    const QString number = ui::InputBox(QStringLiteral("请输入住院号"), QStringLiteral("输入"), QString());
    // An empty answer ends the action; this action has no catch of its own.
    if (number.isEmpty()) return;
    if (撤为普通病人(number)) ui::MsgBox(QStringLiteral("撤销成功！"));
}

}  // namespace kv::accounts
