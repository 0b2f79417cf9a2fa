/*
 * Lets the operator pick a patient who is in hospital now and whose current stay has no insurance
 * class, ward by ward. Get病人 builds the dialog, has load fill the ward grid, and runs it modally.
 * Each change of ward row, and each Left or Right key in either grid, goes through fillPatients,
 * which queries that ward's patients again. Enter, a double click or 确定 all end in choose, which
 * stores the patient ID from column 0 and accepts. The grid holding the focus keeps the usual
 * highlight colour and the other one shows grey.
 */
#include "frm医保病人选择.h"

#include <QEvent>
#include <QPushButton>

#include "accountactions.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Lists the clinical or surgical wards whose 服务对象 is 2 or 3 and that are not retired. A retirement
// date of 3000-01-01 counts as not retired. A ward is listed only when at least one stay with no
// discharge date has it as its current ward.
QString WardSql() {
    return QStringLiteral("Select Distinct D.ID, D.编码, D.名称") + CRLF +
           QStringLiteral("  From 部门表 D, 部门性质说明 N,(select t.当前病区id") + CRLF + QStringLiteral("from 病案主页 t") +
           CRLF + QStringLiteral("where t.出院日期 is null") + CRLF + QStringLiteral("group by t.当前病区id") + CRLF +
           QStringLiteral("having count(*)>0) z") + CRLF + QStringLiteral(" Where D.ID = N.部门ID") + CRLF +
           QStringLiteral("   and N.工作性质 IN ('临床', '手术')") + CRLF + QStringLiteral("   and N.服务对象 IN (2, 3)") +
           CRLF + QStringLiteral("   And (D.撤档时间 is NULL or") + CRLF +
           QStringLiteral("       D.撤档时间 = TO_Date('3000-01-01', 'YYYY-MM-DD'))") + CRLF +
           QStringLiteral("  and z.当前病区id=d.id") + CRLF + QStringLiteral(" Order by D.编码");
}

// The join on Nvl(住院次数,0)=主页ID keeps only each patient's latest stay, and that stay must have no
// class and no discharge date. Column 0 is 病人ID, which choose reads back.
QString PatientSql(long ward) {
    return QStringLiteral("Select A.病人ID,A.住院号,A.姓名,A.当前床号 as 床位,A.性别,A.费别") +
           QStringLiteral(" From 病人信息 A,病案主页 C") +
           QStringLiteral(" Where A.病人ID=C.病人ID And Nvl(A.住院次数,0)=C.主页ID ") +
           QStringLiteral("       and A.当前科室ID = ") + QString::number(ward) +
           QStringLiteral("       and C.险类 is null and C.出院日期 is null") + QStringLiteral(" Order by A.住院号 Desc");
}

// Selects the whole row from column 0 to the last column, so the by-row highlight covers it.
void SelectRow(ui::FlexGrid* g, int row) {
    g->setRow(row);
    g->setCol(0);
    g->setColSel(g->Cols() - 1);
}

}  // namespace

frm医保病人选择::frm医保病人选择(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保病人选择"));
    setWindowTitle(QStringLiteral("病人选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(7800), px(5400));

    mshDept_ = new ui::FlexGrid(this);
    mshDept_->setObjectName(QStringLiteral("mshDept"));
    mshDept_->setGeometry(px(120), px(120), px(2600), px(4500));
    mshDept_->setSelectionMode(ui::flexSelectionByRow);
    mshPati_ = new ui::FlexGrid(this);
    mshPati_->setObjectName(QStringLiteral("mshPati"));
    mshPati_->setGeometry(px(2820), px(120), px(4860), px(4500));
    mshPati_->setSelectionMode(ui::flexSelectionByRow);
    mshPati_->setFixedCols(0);

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(5160), px(4800), px(1200), px(375));
    cmdOK_->setDefault(true);
    cmdCanc_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCanc_->setObjectName(QStringLiteral("cmdCanc"));
    cmdCanc_->setGeometry(px(6480), px(4800), px(1200), px(375));

    connect(cmdOK_, &QPushButton::clicked, this, [this] { choose(); });
    connect(cmdCanc_, &QPushButton::clicked, this, &QDialog::reject);
    connect(mshPati_, &ui::FlexGrid::DblClick, this, [this] { choose(); });
    // 13 is the Enter key code. Setting key to 0 consumes it, so the grid does not also act on the
    // key after choose.
    connect(mshPati_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (key == 13) {
            key = 0;
            choose();
        }
    });
    connect(mshDept_, &ui::FlexGrid::RowColChange, this, [this] { fillPatients(); });
    for (ui::FlexGrid* g : {mshDept_, mshPati_}) {
        // 37 and 39 are the Left and Right key codes. Zeroing the code keeps the grid from moving
        // its own column as well.
        connect(g, &ui::FlexGrid::KeyDown, this, [this](int& code, int) {
            if (code == 37 || code == 39) {
                moveWard(code == 37 ? -1 : 1);
                code = 0;
            }
        });
        // The filter sees FocusIn on both grids, which drives focusColours.
        g->installEventFilter(this);
    }
}

frm医保病人选择::~frm医保病人选择() = default;

// When dlg tests false after the modal loop, this counts as a cancel and lng病人ID is left as it
// was. A failing ward query is reported here, and the dialog is never shown.
bool frm医保病人选择::Get病人(long& lng病人ID) {
    dialogs::svc::Owned<frm医保病人选择> dlg(new frm医保病人选择(nullptr));
    try {
        dlg->load();
    } catch (const kv::Error& e) {
        ShowError(e.description());
        return false;
    }
    dlg->ok_ = false;
    ui::execModal(*dlg);
    if (!dlg || !dlg->ok_) return false;
    lng病人ID = dlg->chosen_;
    return true;
}

void frm医保病人选择::load() {
    const ui::WorkInProgress work(this);
    // Signals are blocked so that building the grid does not fire RowColChange and refill the
    // patients. fillPatients runs once at the end instead.
    const QSignalBlocker quiet(mshDept_);
    mshDept_->setRows(2);
    mshDept_->setCols(2);
    mshDept_->setFixedRows(1);
    mshDept_->setFixedCols(0);
    mshDept_->setTextMatrix(0, 0, QStringLiteral("编码"));
    mshDept_->setTextMatrix(0, 1, QStringLiteral("科室"));
    mshDept_->setColWidth(0, 830);
    mshDept_->setColWidth(1, 1500);
    gstrSQL = WardSql();
    RecordsetPtr rs;
    OpenRecord(rs, windowTitle());
    // With no wards the grid keeps two rows and row 1 stays blank. A row whose RowData is 0 counts
    // as no ward in fillPatients and moveWard.
    if (rs->recordCount() > 0) {
        mshDept_->setRows(1 + int(rs->recordCount()));
        int r = 1;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++r) {
            mshDept_->setTextMatrix(r, 0, rs->value(QStringLiteral("编码")).toText());
            mshDept_->setTextMatrix(r, 1, rs->value(QStringLiteral("名称")).toText());
            mshDept_->setRowData(r, long(rs->value(QStringLiteral("ID")).toLong()));
        }
    }
    SelectRow(mshDept_, 1);
    mshDept_->setTopRow(1);
    fillPatients();
}

void frm医保病人选择::fillPatients() {
    const ui::WorkInProgress work(this);
    const QSignalBlocker quiet(mshPati_);
    mshPati_->Clear();
    const long ward = mshDept_->Row() >= 1 ? mshDept_->RowData(mshDept_->Row()) : 0;
    if (ward == 0) return;
    gstrSQL = PatientSql(ward);
    RecordsetPtr rs;
    OpenRecord(rs, windowTitle());
    // An empty ward leaves a blank two-by-two grid. choose then finds row 1 empty and does
    // nothing.
    if (rs->recordCount() == 0) {
        mshPati_->setRecordset(nullptr);
        mshPati_->setRows(2);
        mshPati_->setCols(2);
        mshPati_->setFixedRows(1);
        mshPati_->Clear();
    } else {
        mshPati_->setFixedRows(1);
        mshPati_->setRecordset(rs);
        const int widths[] = {800, 800, 850, 600, 500, 800};
        for (int c = 0; c < 6 && c < mshPati_->Cols(); ++c) mshPati_->setColWidth(c, widths[c]);
    }
    mshPati_->setRowHeight(0, 320);
    SelectRow(mshPati_, 1);
    mshPati_->setTopRow(1);
    // Focus moves only once the dialog is shown, because load calls this before exec. It goes to
    // the patients when there are any, otherwise back to the wards.
    if (isVisible()) {
        if (rs->recordCount() > 0)
            mshPati_->setFocus();
        else
            mshDept_->setFocus();
    }
}

void frm医保病人选择::moveWard(int step) {
    const int row = mshDept_->Row();
    // At either end of the list the same row is selected again, and the patients are still
    // refilled. Scrolling only ever moves down by one row, when the new row is below the visible
    // area.
    if (row < 1 || mshDept_->RowData(row) == 0) return;
    const int next = row + step;
    {
        const QSignalBlocker quiet(mshDept_);
        if (next >= 1 && next < mshDept_->Rows()) SelectRow(mshDept_, next);
        else SelectRow(mshDept_, row);
        if (!mshDept_->RowIsVisible(mshDept_->Row())) mshDept_->setTopRow(mshDept_->TopRow() + 1);
    }
    fillPatients();
}

void frm医保病人选择::choose() {
    // Row 1 empty means the blank grid of an empty ward.
    if (mshPati_->Rows() <= 1 || mshPati_->TextMatrix(1, 0).isEmpty()) return;
    chosen_ = long(vb::Val(mshPati_->TextMatrix(mshPati_->Row(), 0)));
    ok_ = true;
    accept();
}

void frm医保病人选择::focusColours(bool wardHasFocus) {
    const QColor grey(0x80, 0x80, 0x80);
    const QColor highlight = palette().color(QPalette::Highlight);
    QPalette d = mshDept_->palette(), p = mshPati_->palette();
    // Both the Active and the Inactive colour groups are set, so the grey holds whether or not the
    // window is active.
    d.setColor(QPalette::Inactive, QPalette::Highlight, wardHasFocus ? highlight : grey);
    d.setColor(QPalette::Active, QPalette::Highlight, wardHasFocus ? highlight : grey);
    p.setColor(QPalette::Inactive, QPalette::Highlight, wardHasFocus ? grey : highlight);
    p.setColor(QPalette::Active, QPalette::Highlight, wardHasFocus ? grey : highlight);
    mshDept_->setPalette(d);
    mshPati_->setPalette(p);
}

void frm医保病人选择::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) mshPati_->setFocus(Qt::ActiveWindowFocusReason);
}

bool frm医保病人选择::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) focusColours(watched == mshDept_);
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::accounts
