// The output and help commands of frm医保帐户 and its hidden items.
#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "accountactions.h"
#include "accountsql.h"
#include "accountstate.h"
#include "frm医保帐户.h"
#include "frm医保帐户补入院.h"
#include "frm单据查询.h"
#include "frm门诊单据提取.h"
#include "hiddenactions.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/comlib/report.h"
#include "platform/print/printmode.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include <QLineEdit>
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "shared/params.h"

namespace kv::accounts {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Hidden items: name, caption; "-" a separator.  They are never shown and
// have no shortcut; their actions run when they are triggered.
const char* const kHiddenFile[][2] = {
    {"-", ""}, {"xxxx", "清空已经上传的明细"}, {"munRollBack", "在HIS强制撤销"}, {"mnuFileCard", "卡片打印(&A)"}};
const char* const kHiddenEdit[][2] = {
    {"-", ""},           {"Hisroll", "仅HIS撤销"},   {"Nhroll", "仅农合撤销"}, {"-", ""},
    {"yujie", "预结算(&Y)"}, {"menuZf", "结算作废(X)"}, {"mendc", "多次入院登记"}, {"-", ""},
    {"munPz", "凭证打印(&P)"}, {"menmzjs", "门诊结算"},   {"menMs", "单据查询"}};

}  // namespace

void frm医保帐户::buildHiddenItems() {
    auto add = [this](QMenu* menu, const char* const (*items)[2], int n) {
        for (int i = 0; i < n; ++i) {
            QAction* a = qstrcmp(items[i][0], "-") == 0 ? menu->addSeparator()
                                                         : addItem(menu, items[i][0], items[i][1]);
            a->setVisible(false);
        }
    };
    // The file menu's hidden items stand before 退出's separator.
    QMenu* file = mnuFile_;
    // Takes off the last two actions, the separator and 退出, and adds them back after the hidden
    // items. This needs the file menu to hold at least two actions.
    QList<QAction*> tail;
    const QList<QAction*> all = file->actions();
    for (int i = int(all.size()) - 2; i < all.size(); ++i) {
        tail << all[i];
        file->removeAction(all[i]);
    }
    add(file, kHiddenFile, int(std::size(kHiddenFile)));
    file->addActions(tail);
    add(mnuEdit_, kHiddenEdit, int(std::size(kHiddenEdit)));

    // on connects the action of that name. work also holds the window for the call, so no command
    // starts and the window does not close until the call returns.
    auto on = [this](const char* name, auto f) { connect(action(QString::fromUtf8(name)), &QAction::triggered, this, f); };
    // An action on the account (its questions, look-ups, centre and service
    // calls and the writes) holds the window.
    auto work = [this, on](const char* name, auto f) {
        on(name, [this, f] {
            const ui::WorkInProgress holding(this);
            f();
        });
    };
    // The account actions get the current 病人ID, 姓名 (column 4) and the window's class.
    work("Hisroll", [this] { UndoOnHospitalSide(selectedPatient(), selectedCell(4), WindowState().mint险类); });
    work("Nhroll", [this] { CancelAtRuralScheme(selectedPatient(), selectedCell(4), WindowState().mint险类); });
    work("xxxx", [this] { ClearUploadedDetails(selectedPatient(), WindowState().mint险类); });
    work("menuZf", [this] { VoidSettlement(selectedPatient(), selectedCell(4), WindowState().mint险类, windowTitle()); });
    work("munRollBack", [] { RevertByInpatientNo(); });
    // These items start dialogs or the trial settlement without holding the window.
    on("menMs", [] { frm单据查询::ShowList(); });
    on("menmzjs", [] { frm门诊单据提取::ShowBills(); });
    on("yujie", [this] {
        OpenTrialSettlement(this, selectedPatient(), selectedCell(4), WindowState().mint险类, windowTitle());
    });
    on("mendc", [this] { frm医保帐户补入院::ShowAdmission(this, WindowState().mint险类, true); });
    work("mnuFileCard", [this] { cardPrint(); });
    work("munPz", [this] { voucherCheck(); });
}

void frm医保帐户::connectOutput() {
    auto on = [this](const char* name, auto f) { connect(action(QString::fromUtf8(name)), &QAction::triggered, this, f); };
    on("mnuFilePrintSet", [] {
        CreateServiceComponents();
        gobjPrintMode->kvPrintSet();
    });
    // Print帐户 modes: 2 previews, 1 prints after asking, 3 outputs to Excel.
    on("mnuFilePreview", [this] { Print帐户(2); });
    on("mnuFilePrint", [this] { Print帐户(1); });
    on("mnuFileExcel", [this] { Print帐户(3); });
    on("mnuHelpTitle", [this] {
        CreateServiceComponents();
        gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    on("mnuHelpWebHome", [this] {
        CreateServiceComponents();
        gobjComLib->kvHomePage(long(winId()));
    });
    on("mnuHelpWebMail", [this] {
        CreateServiceComponents();
        gobjComLib->kvMailTo(long(winId()));
    });
    on("mnuHelpAbout", [this] {
        CreateServiceComponents();
        gobjComLib->ShowAbout(this, ProductName(), ProductName(), ComponentVersion());
    });
    // Only report items whose object name begins with menRsub( open a report. Any other action of
    // the menu is passed over.
    connect(menRp_, &QMenu::triggered, this, [this](QAction* a) {
        if (a->objectName().startsWith(QStringLiteral("menRsub("))) openReport(a);
    });
}

void frm医保帐户::Print帐户(int bytMode) {
    // The output, its question and its preview hold the window.
    const ui::WorkInProgress work(this);
    try {
        CreateServiceComponents();
        // The user is looked up on first need, for the 打印人 line.
        if (gstrUserName.isEmpty()) GetUserInfo();
        const int row = grid_->Row();
        print::kvPrint1Grd obj;
        obj.Title.Text = QStringLiteral("医保帐户清单");
        obj.Title.Font = {QStringLiteral("楷体_GB2312"), 18, true};
        print::kvTabAppRow under;
        under.Add(QStringLiteral("医保类别：") + cmb险类_->currentText());
        obj.UnderAppRows.Add(under);
        print::kvTabAppRow below;
        below.Add(QStringLiteral("打印人：") + gUserInfo.姓名);
        below.Add(QStringLiteral("打印日期：") + gobjDatabase->Currentdate().toString(QStringLiteral("yyyy年MM月dd日")));
        obj.BelowAppRows.Add(below);
        obj.Body = grid_;
        // Redraw stays off during output and is turned back on both after it and on error.
        grid_->setRedraw(false);
        if (bytMode == 1) {
            // Mode 1 asks first. A returned mode of 0 prints nothing, and any other mode prints or
            // previews in that mode.
            const int mode = gobjPrintMode->kvPrintAsk(obj);
            repaint();
            if (mode != 0) gobjPrintMode->kvPrintOrView1Grd(obj, mode);
        } else {
            gobjPrintMode->kvPrintOrView1Grd(obj, bytMode);
        }
        grid_->setRedraw(true);
        // The row current before output is selected again if it still exists.
        if (row >= 0 && row < grid_->Rows()) {
            grid_->setRow(row);
            grid_->setCol(0);
            grid_->setColSel(grid_->Cols() - 1);
        }
    } catch (const kv::Error& e) {
        grid_->setRedraw(true);
        ShowError(e.description(), this);
    }
}

// Passes 病人id, 主页id and 结帐id. Each is empty when its lookup finds nothing or fails. 结帐id is 0 when
// the settlement value is empty.
void frm医保帐户::openReport(QAction* item) {
    // Every lookup that fails is passed over: the report is always asked for.
    const ui::WorkInProgress work(this);
    QString patient, stay, checkout;
    const long id = selectedPatient();
    if (id > 0) {
        patient = QStringLiteral("病人id=") + QString::number(id);
        try {
            gstrSQL = RegistrationsSql(WindowState().mint险类, id);
            RecordsetPtr rs;
            OpenRecord(rs, QString());
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                // The first registration row's first column is taken as the 主页id.
                const long page = long(rs->value(0).toLong());
                stay = QStringLiteral("主页id=") + QString::number(page);
                const QString value = GetSQLValue(PooledSettlementSql(id, page));
                checkout = QStringLiteral("结帐id=") +
                           (value.isEmpty() ? QStringLiteral("0") : QString::number(Variant(value).toLong()));
            }
        } catch (const kv::Error&) {
            // Passed over, as every step of the report's start.
        }
    }
    CreateServiceComponents();
    gobjReport->ReportOpen(gcnOracle, Variant(QStringLiteral("0")), item->data().toString(), this,
                           {patient, stay, checkout}, 0);
}

void frm医保帐户::cardPrint() {
    // Column 2 is 医保号. With none, no card report opens.
    const QString number = selectedCell(2).trimmed();
    if (number.isEmpty()) return;
    CreateServiceComponents();
    gobjReport->ReportOpen(gcnOracle, Variant(static_cast<long long>(glngSys)), QStringLiteral("KV1_INSIDE_1604"), this,
                           {QStringLiteral("险类=") + QString::number(WindowState().mint险类),
                            QStringLiteral("医保号=") + number},
                           2);
}

void frm医保帐户::voucherCheck() {
    try {
        const long id = selectedPatient();
        // Stops with no message when the selected patient is not accepted.
        if (SelectedPatient(id) <= 0) return;
        gstrSQL = QStringLiteral("select MAX(主页ID) AS 主页ID from 病案主页 where 病人ID=") + QString::number(id);
        RecordsetPtr rs;
        OpenRecord(rs, QStringLiteral("虚拟结算"));
        rs->moveFirst();
        // MAX gives one row whose value is null when the patient has no 病案主页 record. The eof check
        // covers no row at all.
        const Variant page = rs->eof() ? Variant::null() : rs->value(0);
        if (page.isNothing()) {
            ui::MsgBox(QStringLiteral("只有住院病人才可以从医保病人预结算。"), ui::vbInformation, gstrSysName, this);
            return;
        }
        const long stay = long(page.toLong());
        if (!CheckRegistration(id, stay, WindowState().mint险类, selectedCell(4), windowTitle())) return;
        // A pooled settlement record ends the check silently. The message appears only when none
        // is found.
        if (!GetSQLValue(PooledSettlementSql(id, stay)).isEmpty()) return;
        ui::MsgBox(QStringLiteral("无法找到有效的结算记录"), ui::vbInformation, QStringLiteral("提示"), this);
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

}  // namespace kv::accounts
