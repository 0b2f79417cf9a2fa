// The commands of the settlement records window: the filter, printing and
// export of the list, the fee-detail reports and the correction action.
#include <QApplication>
#include <QTabBar>

#include "checkout/frmMedicareReckoning.h"
#include "frmMedicareBalance.h"
#include "frm医保结算.h"
#include "frm医保结算查找.h"
#include "platform/core/vb.h"
#include "platform/print/print_objects.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/correction/correctionbasis.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "shared/texthelpers.h"

namespace kv::settlements {

namespace {
const QString kReport = QStringLiteral("KV1_INSIDE_1605");
}

void frm医保结算::find() {
    if (inert_) return;
    bool strict = true;
    if (frm医保结算查找::GetTimeScope(mdat开始, mdat结束, mstr医保号, this, QString(), strict)) LoadRecords();
}

print::kvPrint1Grd frm医保结算::listPrintObject() {
    if (gstrUserName.isEmpty()) GetUserInfo();
    print::kvPrint1Grd obj;
    print::kvTabAppRow appRow;
    obj.Title.Text = QStringLiteral("医保个人费用结算清单（") + tab_->tabText(tab_->currentIndex()) + QStringLiteral("）");
    obj.Title.Font.name = QStringLiteral("楷体_GB2312");
    obj.Title.Font.size = 18;
    obj.Title.Font.Bold = true;
    const QDateTime today = gobjDatabase ? gobjDatabase->Currentdate() : QDateTime::currentDateTime();
    appRow.Add(QStringLiteral("打印人：") + gUserInfo.姓名);
    appRow.Add(QStringLiteral("打印日期：") + today.toString(QStringLiteral("yyyy年MM月dd日")));
    obj.BelowAppRows.Add(appRow);
    obj.Body = list_;
    return obj;
}

// Prints (1, after asking), previews (2) or exports (3) the list as shown.
void frm医保结算::PrintList(int bytMode) {
    if (!gobjPrintMode) return;
    // The output, its question and its preview hold the window.
    const ui::WorkInProgress work(this);
    const int row = list_->Row();
    const print::kvPrint1Grd obj = listPrintObject();
    list_->setRedraw(false);
    int mode = bytMode;
    if (bytMode == 1) {
        mode = gobjPrintMode->kvPrintAsk(obj);
        repaint();
    }
    if (mode != 0) gobjPrintMode->kvPrintOrView1Grd(obj, mode);
    list_->setRedraw(true);
    const bool wasLoading = loading_;
    loading_ = true;  // the same row again: its details are on show
    if (row >= 0 && row < list_->Rows()) list_->setRow(row);
    list_->setCol(0);
    list_->setColSel(list_->Cols() - 1);
    loading_ = wasLoading;
}

void frm医保结算::detailReport() {
    if (!gobjReport) return;
    const long id = currentId();
    if (id == 0) return;
    const ui::WorkInProgress work(this);
    gobjReport->ReportOpen(gcnOracle, Variant(long(glngSys)), kReport, this,
                           {QStringLiteral("险类=") + QString::number(mintInsure),
                            QStringLiteral("ID=") + QString::number(id)},
                           1);
}

// One report per row, in the order the list shows.
void frm医保结算::batchReports() {
    if (!gobjReport) return;
    const ui::WorkInProgress work(this);
    for (int r = list_->FixedRows(); r < list_->Rows(); ++r) {
        const long id = long(vb::Val(list_->TextMatrix(r, 0)));
        if (id == 0) continue;
        gobjReport->ReportOpen(gcnOracle, Variant(long(glngSys)), kReport, this,
                               {QStringLiteral("险类=") + QString::number(mintInsure),
                                QStringLiteral("ID=") + QString::number(id)},
                               1);
    }
}

// 校正结算结果: checks that the selected settlement still needs its
// correction and opens the outpatient (收费) or inpatient (结算) dialog.
void frm医保结算::BalanceRevise() {
    if (inert_) return;
    const int n = int(vb::Val(tab_->tabData(tab_->currentIndex()).toString().mid(1)));
    if (n == 3) return;
    const long id = currentId();
    if (id == 0) return;
    if (!correctionWanted(id)) return;
    bool saved = false, refused = false;
    if (!withErrCenter([&] {
            if (n == 1) {
                saved = frmMedicareBalance::v10().ShowMeFromOut(this, id);
                refused = frmMedicareBalance::v10().refusedByOtherDesk();
            } else {
                saved = checkout::frmMedicareReckoning::v10().ShowMeFromOut(this, id);
                refused = checkout::frmMedicareReckoning::v10().refusedByOtherDesk();
            }
        }))
        return;
    if (refused) enterCell();  // the record's payment lines as another desk left them
    if (!saved) return;
    enterCell();  // the record's payment lines are the corrected ones now
    ui::MsgBox(QStringLiteral("结算结果校正成功！"), ui::vbInformation, gstrSysName, this);
}

// Whether settlement `id` still needs its correction: the checks hold the
// window, and say why not.
bool frm医保结算::correctionWanted(long id) {
    const ui::WorkInProgress work(this);
    RecordsetPtr rs;
    if (!withErrCenter([&] {
            gstrSQL = QStringLiteral("Select 校正 From 保险结算记录 Where 记录ID=") + QString::number(id);
            OpenRecord(rs, QStringLiteral("检查保险结算记录中的校正字段，如果是零则退出"));
        }))
        return false;
    if (rs->recordCount() == 0) return false;
    // A record that needs no correction says so before anything else.
    if (vb::Val(NVL(rs->value(QStringLiteral("校正")), QStringLiteral("0"))) == 0) {
        ui::MsgBox(QStringLiteral("此次结算不需要进行校正！"), ui::vbInformation, gstrSysName, this);
        return false;
    }
    // A settlement the centre took back, or the reversal itself, is not
    // corrected (the reversal leaves 校正 and the check rows as they were).
    bool reversed = false;
    if (!withErrCenter([&] { reversed = correction::IsReversed(id, QStringLiteral("检查保险结算记录是否已经冲销")); }))
        return false;
    if (reversed) {
        ui::MsgBox(correction::reversedMessage(), ui::vbInformation, gstrSysName, this);
        return false;
    }
    // A reversal of the checkout that stands (another desk's call, a desk
    // killed during it) or waits to be completed (its hospital side given
    // up), at this machine or any other, or an outpatient charge the host
    // refunded and the centre has not reversed, leaves nothing to correct
    // yet: the business log and the in-doubt records read first, then the
    // claims and the refund.  Only read: the opening takes no write lock
    // (another program holding one does not hold the window), and the save
    // checks all of it again in its own unit.
    std::optional<QString> pending;
    if (!withErrCenter([&] {
            pending.reset();
            correction::ReversalReading reversal;
            reversal.read(id);
            pending = reversal.refusal();
            if (pending) return;
            pending = correction::reversalUnderway(id, QStringLiteral("检查结帐单的医保冲销"));
        }))
        return false;
    if (pending) {
        ui::MsgBox(*pending, ui::vbInformation, gstrSysName, this);
        return false;
    }
    if (!withErrCenter([&] {
            gstrSQL = QStringLiteral("Select 1 From 医保核对表 Where 结帐ID=") + QString::number(id);
            OpenRecord(rs, QStringLiteral("检查医保核对表，无记录则退出"));
        }))
        return false;
    if (rs->recordCount() == 0) {
        ui::MsgBox(QStringLiteral("此次结算已完成校正！"), ui::vbInformation, gstrSysName, this);
        return false;
    }
    return true;
}

}  // namespace kv::settlements
