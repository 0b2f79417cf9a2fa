// Initialisation (InitInsure, CodeMan), the scheme's start-up, the
// identification cancel and the monthly common-disease refresh.
#include "startup.h"

#include "MdlTAVRTB.h"
#include "clsI_TAVRYB.h"
#include "guithread.h"
#include "platform/core/error.h"
#include "platform/settings/registry.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "settlementrecord.h"
#include "stayproofs.h"
#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/hostfacts.h"
#include "shared/trace/journal.h"
#include "shared/trace/doubts.h"
#include "shared/params.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"

#include <QCoreApplication>
#include <QDate>
#include <map>
#include <mutex>

namespace kv {
namespace {

// The class the start-up's class-dependent steps last ran for.
thread_local std::int16_t tlsStartedFor = 0;
thread_local std::function<QDate()> tlsToday;

// Which window each module number opens.  The window subsystems register
// from static registrars when the component is loaded, on whichever thread
// loads it, so the table is the process's, not a thread's.
struct ModuleWindows {
    std::mutex lock;
    std::map<std::int32_t, ShowFormFn> byModule;
};
ModuleWindows& moduleWindows() {
    static ModuleWindows m;
    return m;
}
ShowFormFn windowOfModule(std::int32_t lngModul) {
    ModuleWindows& m = moduleWindows();
    const std::lock_guard guard(m.lock);
    const auto it = m.byModule.find(lngModul);
    return it == m.byModule.end() ? ShowFormFn() : it->second;
}

// The hospital's code at the centre: the part of 保险类别.医院编码 before
// its first ";" (all of it when there is none), as stored.
QString HospitalCode(const Variant& column) {
    const QString text = StoredText(column);
    const qsizetype semi = text.indexOf(u';');
    return semi >= 0 ? text.left(semi) : text;
}

// The steps of the start-up that depend on the class.
void StartForClass(std::int16_t intInsure) {
    gintInsure = intInsure;
    gstrSQL = QStringLiteral("Select 医院编码 From 保险类别 Where 序号 = %1").arg(intInsure);
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, QString());
    gstr医院编码 = rs->eof() ? QString() : HospitalCode(rs->value(0));
    gstr区域代码 = GetInsurePara(QStringLiteral("区域代码"), QString());
    gbln多次住院结算 = !GetInsurePara(QStringLiteral("多次住院结算"), QString()).isEmpty();
    tlsStartedFor = intInsure;
}

}  // namespace

void RegisterMaintenanceWindow(std::int32_t lngModul, ShowFormFn show) {
    ModuleWindows& m = moduleWindows();
    const std::lock_guard guard(m.lock);
    m.byModule[lngModul] = std::move(show);
}

bool 医保初始化_TAVRYB(std::int16_t intInsure) {
    try {
        // The start-up's statements are work: input the operator gives while
        // they block the thread is dropped when it is delivered (at the pump
        // below at the latest).
        const ui::WorkInProgress work;
        if (!gblnInit) {
            gobjComLib->initCommon(gcnOracle);
            StartForClass(intInsure);
            if (!grs门诊明细) grs门诊明细 = Recordset::create();
            if (grs门诊明细->fieldCount() == 0) Build门诊明细(*grs门诊明细);
            Update常用疾病();
        } else if (intInsure != tlsStartedFor) {
            // Another class than the one the start-up ran for: its class,
            // region code and multi-stay switch are read again.
            StartForClass(intInsure);
        }
    } catch (const Error& e) {
        comlib::setCurrentError(e);
        ui::MsgBox(QStringLiteral("初始化失败，请检测服务器地址。"), ui::vbCritical, gstrSysName);
        return false;
    }
    // Pending window messages run once the start-up's work has ended, as
    // they did before it: inside a window's work (a command that starts the
    // scheme) that work's rules apply to them; otherwise they are the
    // host's, and a window opening now has not begun its own load.
    QCoreApplication::processEvents();
    gblnInit = true;
    return true;
}

bool RunInitInsure(ConnectionPtr& cnOracle, std::int16_t& intInsure) {
    gcnOracle = cnOracle;
    gstrSysName = registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("注册信息"),
                                       QStringLiteral("GSTRSYSNAME"), QString());
    GetUserInfo();
    gstrSQL = QStringLiteral("Select 医院编码 From 保险类别 Where 序号=%1").arg(intInsure);
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, QStringLiteral("医保接口"));
    if (rs->eof()) {
        ui::MsgBox(QStringLiteral("本地选择的医保类型已经不存在，请重新设置！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    if (rs->value(0).isNothing()) {
        ui::MsgBox(QStringLiteral("由于未设置医院编号，无法执行医保交易！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    gstr医院编码 = HospitalCode(rs->value(0));
    const bool first = !gblnInit;
    if (!医保初始化_TAVRYB(intInsure)) return false;
    // A centre call whose outcome the hospital never recorded (a crash, a
    // lost connection) is shown at the thread's first start-up, unless the
    // settlement records show it or its family's proof shows it settled
    // since (a stay's registration or cancel here; the item matches and the
    // rural scheme's uploads install theirs when the component is loaded);
    // so is a day file the scan could not read.
    // Claims of desks that are gone are removed: the table holds only the
    // claims that stand.
    callclaims::removeDeadClaims();
    journal::setRecordCheck(&settlement::RecordedOutcome);
    stayproofs::Install();
    // The in-doubt records this log holds: those its entries show closed go,
    // and a close by hand from another machine is written to the log.
    doubts::reconcileOwn();
    if (first) journal::report(journal::rescanAll());
    return true;
}

journal::Findings ListOpenEntries(const ConnectionPtr& connection) {
    const ConnectionPtr before = gcnOracle;
    gcnOracle = connection;
    journal::setRecordCheck(&settlement::RecordedOutcome);
    stayproofs::Install();
    journal::Findings found;
    try {
        doubts::reconcileOwn();
        found = journal::rescanAll();
        found.open = journal::closeProven(found.open);
    } catch (const Error& e) {
        comlib::setCurrentError(e);  // listed as they stand
    }
    gcnOracle = before;
    return found;
}

void RunCodeMan(clsI_TAVRYB& self, std::int32_t lngSys, std::int32_t lngModul, ConnectionPtr& cnMain,
                QWidget*& frmMain, const QString& strDbUser, std::int16_t intInsure) {
    std::int16_t insure = intInsure;
    self.InitInsure(cnMain, insure);
    gcnOracle = cnMain;
    gobjComLib->initCommon(cnMain);
    gstrDbUser = strDbUser;
    glngSys = lngSys;
    gstrSysName = registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("注册信息"),
                                       QStringLiteral("GSTRSYSNAME"), QString());
    gstrMatch = registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共模块\\操作"),
                                     QStringLiteral("输入匹配"), QStringLiteral("0"));
    gstrPrivs = gobjComLib->GetPrivFunc(lngSys, lngModul);
    GetUserInfo();
    // From here on a failing step is passed over.
    gintInsure = intInsure;
    try {
        if (const ShowFormFn show = windowOfModule(lngModul))
            RunOnGuiThread([&] { show(frmMain, intInsure); });
    } catch (const Error& e) {
        comlib::setCurrentError(e);
    }
}

bool 身份标识撤销_TAVRYB(std::uint8_t, std::int32_t, std::int16_t) {
    if (gstrHospId.isEmpty()) return true;
    const QString request = MakeXML(QStringLiteral("hospId"), gstrHospId, false);
    QString reply;
    if (!ExecuteBusiness(302, request, reply, QStringLiteral("取消登记"))) {
        gobjXmlDoc.setContent(reply);
        ui::MsgBox(QStringLiteral("取消登记时提示:") + SelectText(gobjXmlDoc, QStringLiteral("detail")),
                   ui::vbInformation, QStringLiteral("提示"));
    }
    gstrHospId.clear();
    gstr结算附加.clear();
    return true;
}

void SetWorkstationDateSource(std::function<QDate()> source) { tlsToday = std::move(source); }

void Update常用疾病() {
    const QDate date = tlsToday ? tlsToday() : QDate::currentDate();
    const QString today = date.toString(QStringLiteral("yyyyMMdd"));
    if (today.mid(6, 2) != QLatin1String("06")) return;
    // The stamp is read and written for class 697 alike.
    if (GetInsurePara(QStringLiteral("更新常用疾病"), QString(), 697) == today) return;
    // The marking and the stamp are one unit: the stamp is written only
    // when the marking succeeded, so a failed refresh is tried again.
    try {
        UnitOfWork unit(gcnOracle);
        {
            gcnOracle->execute(QStringLiteral("update 保险病种 set 类别=null where 险类=697"));
            gcnOracle->execute(QStringLiteral(
                "update 保险病种 y set y.类别='1'\r\n"
                "where y.险类=697 and  exists(\r\n"
                "select 1 from\r\n"
                "(select distinct z.id,z.编码,z.名称\r\n"
                "from 病人诊断记录 t,疾病编码目录 z\r\n"
                "where t.主页id is not null and z.id=t.疾病id\r\n"
                "      and t.记录日期>sysdate-365) q where q.编码=y.编码 or q.名称=y.名称)"));
            gstrSQL = QStringLiteral("Kv_保险参数_Int(697,'更新常用疾病','%1')").arg(today);
            gobjDatabase->ExecuteProcedure(gstrSQL, QStringLiteral("更新疾病"));
        }
        unit.commit();
    } catch (const Error& e) {
        comlib::setCurrentError(e);  // passed over: the refresh runs again at the next start-up
    }
}

}  // namespace kv
