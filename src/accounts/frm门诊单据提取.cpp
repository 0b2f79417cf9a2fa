/*
 * A dialog loads outpatient bills that have already been charged, looking them up by bill number
 * or by checkout id. It verifies the patient with the member check, uploads the fee lines for a
 * pre-settlement, then settles them. Pressing Enter in Text5 runs bindata, which fills the bill
 * grid and the total and stores the bill list, the mode, the patient and the name that verify,
 * upload and pay reuse later. The buttons unlock in sequence: bindata enables 验证, verify enables
 * upload and cancel, and upload enables 确定支付. pay and cancel disable all four buttons and drop the
 * verified patient. The chosen mode is kept in a private setting, and F3 opens the bill query
 * list.
 */
#include "frm门诊单据提取.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "accountactions.h"
#include "classmembers.h"
#include "frm单据查询.h"
#include "interface/startup.h"
#include "interface/transactions.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/texthelpers.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

// Separates the lines of the SQL text built below.
const QString CRLF = QStringLiteral("\r\n");

// True only for a non-empty run of ASCII digits. For example, "123" passes, while "12a", "" and
// full-width digits fail.
bool AllDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

// Only mode 1 trims items before quoting; mode 0 keeps inner spaces. For example, "12, 34,," gives
// '12','34' in mode 1 and '12',' 34' in mode 0. Text made only of blanks and commas gives an empty
// string, not nullopt.
std::optional<QString> BillList(const QString& text, int mode) {
    QStringList items;
    for (const QString& item : text.split(u',')) {
        if (item.trimmed().isEmpty()) continue;
        if (mode == 1 && !AllDigits(item.trimmed())) return std::nullopt;
        items << u'\'' + SqlText(mode == 1 ? item.trimmed() : item) + u'\'';
    }
    return items.join(u',');
}

frm门诊单据提取::frm门诊单据提取(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm门诊单据提取"));
    setWindowTitle(QStringLiteral("门诊单据结算"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(px(12000), px(7800));

    // The bill group takes 3 parts of the height and the lower row takes 2 parts; inside the lower
    // row, the patient grid gets twice the width of the fee grid.
    auto* main = new QVBoxLayout(this);
    auto* frame3 = new QGroupBox(QStringLiteral("单据信息"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* f3 = new QVBoxLayout(frame3);
    auto* input = new QHBoxLayout;
    combo1_ = new QComboBox(frame3);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->addItems({QStringLiteral("单据号"), QStringLiteral("结帐ID")});
    text5_ = new QLineEdit(frame3);
    text5_->setObjectName(QStringLiteral("Text5"));
    text5_->setToolTip(QStringLiteral("多个单据号或者结账ID,以英文状态下的逗号隔开！"));
    input->addWidget(combo1_);
    input->addWidget(text5_, 1);
    f3->addLayout(input);
    mshflex_ = new ui::FlexGrid(frame3);
    mshflex_->setObjectName(QStringLiteral("mshflex"));
    f3->addWidget(mshflex_, 1);
    main->addWidget(frame3, 3);

    auto* lower = new QHBoxLayout;
    auto* frame2 = new QGroupBox(QStringLiteral("费用信息"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* f2 = new QVBoxLayout(frame2);
    msh2_ = new ui::FlexGrid(frame2);
    msh2_->setObjectName(QStringLiteral("msh2"));
    // Row 0 of this grid holds the total from bindata, and rows 1 and 2 hold the reimbursement
    // labels written by upload.
    msh2_->setFixedRows(0);
    msh2_->setFixedCols(0);
    msh2_->setRows(5);
    msh2_->setCols(2);
    msh2_->setColWidth(0, 1200);
    msh2_->setColWidth(1, 1500);
    f2->addWidget(msh2_);
    lower->addWidget(frame2, 1);
    auto* frame1 = new QGroupBox(QStringLiteral("病人信息"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* f1 = new QVBoxLayout(frame1);
    msh病人信息_ = new ui::FlexGrid(frame1);
    msh病人信息_->setObjectName(QStringLiteral("msh病人信息"));
    msh病人信息_->setRows(2);
    msh病人信息_->setCols(3);
    msh病人信息_->setColWidth(0, 50);
    msh病人信息_->setColWidth(1, 1000);
    msh病人信息_->setColWidth(2, 2500);
    f1->addWidget(msh病人信息_);
    lower->addWidget(frame1, 2);
    auto* buttons = new QVBoxLayout;
    command3_ = new QPushButton(QStringLiteral("验证(R)"), this);
    command3_->setObjectName(QStringLiteral("Command3"));
    command2_ = new QPushButton(QStringLiteral("上传(&U)"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command4_ = new QPushButton(QStringLiteral("确定支付(&C)"), this);
    command4_->setObjectName(QStringLiteral("Command4"));
    cmdCancle_ = new QPushButton(QStringLiteral("取消(C)"), this);
    cmdCancle_->setObjectName(QStringLiteral("cmdCancle"));
    // All four buttons start disabled. With autoDefault off, no button becomes the default that
    // Enter would press.
    for (QPushButton* b : {command3_, command2_, command4_, cmdCancle_}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    lower->addLayout(buttons);
    main->addLayout(lower, 2);
    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("sb"));
    sb_->setSizeGripEnabled(false);
    // The left label stays empty; the permanent label on the right shows the F3 hint.
    sb_->addWidget(new QLabel(sb_), 1);
    sb_->addPermanentWidget(new QLabel(QStringLiteral("按F3键查看单据"), sb_));
    main->addWidget(sb_);

    connect(command3_, &QPushButton::clicked, this, [this] { verify(); });
    connect(command2_, &QPushButton::clicked, this, [this] { upload(); });
    connect(command4_, &QPushButton::clicked, this, [this] { pay(); });
    connect(cmdCancle_, &QPushButton::clicked, this, [this] { cancel(); });
    // The filter catches Enter and F3 in the input edit; see eventFilter.
    text5_->installEventFilter(this);

    // A stored "0", or no stored setting, selects bill-number mode; any other stored value selects
    // checkout-id mode.
    combo1_->setCurrentIndex(GetPrivateSetting(QStringLiteral("提取方式"), QStringLiteral("0")) == QStringLiteral("0") ? 0 : 1);
    setMsh();
}

frm门诊单据提取::~frm门诊单据提取() = default;

void frm门诊单据提取::ShowBills() {
    dialogs::svc::Owned<frm门诊单据提取> dlg(new frm门诊单据提取(nullptr));
    ui::execModal(*dlg);
}

// Widths change only when the grid has more than 8 columns, which leaves the empty grid alone.
// Column 1 is hidden with width 0.
void frm门诊单据提取::setMsh() {
    if (mshflex_->Cols() > 8) {
        mshflex_->setColWidth(0, 50);
        mshflex_->setColWidth(1, 0);
        mshflex_->setColWidth(3, 2500);
        mshflex_->setColWidth(8, 2000);
    }
}

QString frm门诊单据提取::byList(const QString& column) const { return column + QStringLiteral(" in(") + mstr单据串_ + u')'; }

// The stored bills, patient and name are replaced only when every check passes. An early return
// keeps the earlier load, except when no bills are found, which resets the grid, the verification
// and the buttons.
void frm门诊单据提取::bindata() {
    const ui::WorkInProgress work(this);
    try {
        const int mode = combo1_->currentIndex();
        const auto list = BillList(text5_->text(), mode);
        // nullopt only happens in checkout-id mode, when an item is not made of digits.
        if (!list) {
            ui::MsgBox(QStringLiteral("结帐ID必须是数字!"), ui::vbCritical, QStringLiteral("提示"), this);
            return;
        }
        const QString key = mode == 0 ? QStringLiteral("no") : QStringLiteral("结帐id");
        // Keeps lines with 记录状态=1, 记录性质=1, 门诊标志=1 and a non-zero amount. The amount is text with
        // two decimals, so 12.5 becomes "12.50" and 0.3 becomes "0.30". The year condition sits
        // inside an SQL comment.
        gstrSQL = QStringLiteral("Select t.病人id,t.No 单据号,k.名称 费用名称,t.数次 数量,t.计算单位 计算单位,"
                                 "ltrim(to_char(t.实收金额,'9999999990.00')) 金额,") +
                  (mode == 0 ? QStringLiteral("t.开单人,t.发生时间,t.姓名,t.性别  From 门诊费用记录 t,收费细目 k Where t.no in (")
                             : QStringLiteral("t.开单人,t.发生时间,t.姓名,t.性别  From 门诊费用记录 t,收费细目 k Where t.结帐id in (")) +
                  *list +
                  QStringLiteral(") And k.ID=t.收费细目id and t.记录状态=1 and t.记录性质=1 and t.实收金额<>0 and t.门诊标志=1") +
                  QStringLiteral("  /*And to_char(Sysdate,'yyyy')=to_char(t.发生时间,'yyyy')*/ ");
        CreateServiceComponents();
        RecordsetPtr bills = gobjDatabase->OpenSQLRecord(gstrSQL, QStringLiteral("MdlMORXQD/门诊虚拟结算_TAVRYB"));
        // Without any bill there is nothing to verify or pay, so every step's button is disabled.
        if (bills->recordCount() == 0) {
            // Nothing to settle: the verification and the later steps go too.
            mshflex_->setRecordset(nullptr);
            mshflex_->setRows(2);
            mshflex_->setCols(2);
            command3_->setEnabled(false);
            mbln验证_ = false;
            mstr提取单据_.clear();
            for (QPushButton* b : {command2_, command4_, cmdCancle_}) b->setEnabled(false);
            return;
        }
        // The same IN list is reused by the patient and upload checks below.
        const QString in = QStringLiteral(" in(") + *list + u')';
        // Distinct pairs of id and name, so one id stored under two names also yields two rows and
        // counts as two patients.
        gstrSQL = QStringLiteral("select distinct z.病人ID,z.姓名") + CRLF + QStringLiteral("from 门诊费用记录 z") + CRLF +
                  (mode == 0 ? QStringLiteral("where z.no") : QStringLiteral("where z.结帐ID")) + in;
        RecordsetPtr who;
        OpenRecord(who, QStringLiteral("a"));
        // Lists every patient found and stops without touching the stored state.
        if (who->recordCount() >= 2) {
            QString text = QStringLiteral("输入的单据不是同一个病人的,请注意查看:") + CRLF;
            for (who->moveFirst(); !who->eof(); who->moveNext())
                text += StoredText(who->value(0)) + u' ' + StoredText(who->value(1)) + CRLF;
            ui::MsgBox(text, ui::vbCritical, QStringLiteral("提示"), this);
            return;
        }
        // No patient row ends the load silently.
        if (who->recordCount() != 1) return;
        who->moveFirst();
        // Finds checkouts among these bills whose lines are marked 是否上传=1 and whose 附加标志 is not 9.
        gstrSQL = QStringLiteral("select distinct t.结帐ID") + CRLF + QStringLiteral("from 病人费用记录 t") + CRLF +
                  (mode == 0 ? QStringLiteral("where t.no") : QStringLiteral("where t.结帐ID")) + in +
                  QStringLiteral(" and nvl(t.是否上传,0)=1 and t.附加标志<>9");
        RecordsetPtr paid;
        OpenRecord(paid, QStringLiteral("是否上传"));
        if (paid->recordCount() > 0) {
            QString q = QStringLiteral("单据");
            for (paid->moveFirst(); !paid->eof(); paid->moveNext()) q += u' ' + paid->value(0).toText();
            q += QStringLiteral(" 已经支付,是否重新上传?");
            // No is the default button, and any answer other than Yes stops the load.
            if (ui::MsgBox(q, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("提示"), this) != ui::vbYes)
                return;
        }
        // A complete load: the window's state follows it.  A verification or
        // a pre-settlement made for earlier bills does not carry over to
        // these: the payment would settle the earlier visit.
        mbln验证_ = false;
        // Pay stays disabled until upload succeeds for this load.
        command4_->setEnabled(false);
        // The mode and the list decide which column upload and pay filter on.
        mint提取方式_ = mode;
        mstr单据串_ = *list;
        mstr病人ID_ = StoredText(who->value(0));
        // A null name is stored as an empty string; verify compares it with the name it finds.
        mstr姓名_ = who->value(1).isNothing() ? QString() : who->value(1).toText();
        mrs单据_ = bills;
        mshflex_->setRecordset(mrs单据_);
        setMsh();
        double sum = 0;
        // Sums column 6 from row 1 on, skipping the header row. For example, cells "12.50" and
        // "3.00" give 15.5, shown as " 15.5" because the 'g' format drops trailing zeros.
        for (int r = 1; r < mshflex_->Rows(); ++r) sum += vb::Val(mshflex_->TextMatrix(r, 6));
        msh2_->setTextMatrix(0, 0, QStringLiteral("总费用"));
        msh2_->setTextMatrix(0, 1, u' ' + QString::number(sum, 'g', 15));
        // mbln验证_ was cleared above, so this always leaves cancel disabled after a load.
        cmdCancle_->setEnabled(mrs单据_->recordCount() > 0 && mbln验证_);
        // The typed text is saved before the filter clears the edit; verify enables upload and
        // cancel only when it is non-empty.
        mstr提取单据_ = text5_->text().trimmed();
        command3_->setEnabled(true);
    } catch (const kv::Error& e) {
        // A failed load disables 验证, so verify cannot run on a half-finished load.
        command3_->setEnabled(false);
        ui::MsgBox(e.description(), ui::vbInformation, gstrSysName, this);
    }
}

// Requires a loaded patient. The patient id goes to GetIdentify as int32 by reference, and an
// empty identity counts as failure.
void frm门诊单据提取::verify() {
    if (mstr病人ID_.isEmpty()) {
        ui::MsgBox(QStringLiteral("请先提取单据,再验证 ！"), ui::vbInformation, QStringLiteral("提示"), this);
        return;
    }
    try {
        std::int32_t patient = std::int32_t(vb::Val(mstr病人ID_));
        const QString identity = Members().GetIdentify(0, gintInsure, patient);
        if (identity.isEmpty()) {
            ui::MsgBox(QStringLiteral("农合验证失败！"), ui::vbInformation, QStringLiteral("提示"), this);
            command3_->setFocus();
            // On failure, the patient grid is cleared and every later step is disabled, so upload
            // and pay need a new verification.
            msh病人信息_->Clear();
            for (QPushButton* b : {command4_, command2_, cmdCancle_}) b->setEnabled(false);
            mbln验证_ = false;
            return;
        }
        mbln验证_ = true;
        // The stored id is rewritten from patient, the by-reference value that GetIdentify
        // received.
        mstr病人ID_ = QString::number(patient);
        gstrSQL = QStringLiteral("Select t.姓名,t.年龄,t.性别,z.医保号 医疗证号,t.身份证号,t.家庭地址,t.门诊号 ") + CRLF +
                  QStringLiteral("From 病人信息 t,保险帐户 z") + CRLF +
                  QStringLiteral("Where t.病人id=z.病人Id And z.险类=697 and t.病人id=") + mstr病人ID_;
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        msh病人信息_->Clear();
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            const QString name = rs->value(0).toText();
            // A name mismatch only warns; the verification still stands.
            if (name != mstr姓名_)
                ui::MsgBox(QStringLiteral("请注意，验证的病人姓名和单据提取的病人姓名不一致") + CRLF + mstr姓名_ + u' ' + name,
                           ui::vbInformation, QStringLiteral("xx"), this);
            msh病人信息_->setCols(3);
            // Row 0 is left as the header, and field i goes to row i+1, with its name in column 1
            // and its value with a leading space in column 2. For example, 7 fields give 9 rows.
            msh病人信息_->setRows(rs->fieldCount() + 2);
            for (int i = 0; i < rs->fieldCount(); ++i) {
                msh病人信息_->setTextMatrix(i + 1, 1, rs->field(i).name);
                msh病人信息_->setTextMatrix(i + 1, 2, u' ' + StoredText(rs->value(i)));
            }
        }
        // Both buttons depend on the saved text of the last complete load.
        command2_->setEnabled(!mstr提取单据_.isEmpty());
        cmdCancle_->setEnabled(!mstr提取单据_.isEmpty());
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

void frm门诊单据提取::upload() {
    try {
        // A non-empty 误差费 parameter adds the condition 附加标志<>9. With an empty parameter, lines
        // flagged 9 are uploaded too.
        const QString error = GetInsurePara(QStringLiteral("误差费"), QString());
        gstrSQL = QStringLiteral(" Select 费别,NO,实际票号,发生时间 as 结算时间,病人ID,收费类别,收据费目,计算单位,开单人,"
                                 "收费细目ID,数次 as 数量,标准单价 as 单价,") +
                  QStringLiteral(" 实收金额,统筹金额,保险大类ID as 保险支付大类ID,1 as 是否医保,保险编码,摘要,是否急诊,开单部门ID,执行部门ID ") +
                  QStringLiteral(" From 门诊费用记录 where Nvl(实收金额,0)<>0 ") +
                  (error.isEmpty() ? QString() : QStringLiteral("And nvl(附加标志,0)<>9")) +
                  (mint提取方式_ == 0 ? QStringLiteral(" And no in(") : QStringLiteral(" And 结帐id in(")) + mstr单据串_ +
                  u')';
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        // Missing verification only warns; the upload still goes ahead.
        if (!mbln验证_) ui::MsgBox(QStringLiteral("你好像没有验证哦 !"), ui::vbInformation, QStringLiteral("提示"), this);
        QString methods, advance;
        // A false return ends quietly, and pay stays disabled.
        if (!门诊预结算_TAVRYB(rs, methods, 697, advance)) return;
        msh2_->setTextMatrix(1, 0, QStringLiteral("进入报销"));
        msh2_->setTextMatrix(2, 0, QStringLiteral("农合补偿"));
        // The value cells are set to a single space rather than filled with amounts.
        msh2_->setTextMatrix(1, 1, QStringLiteral(" "));
        msh2_->setTextMatrix(2, 1, QStringLiteral(" "));
        ui::MsgBox(QStringLiteral("上传成功,返回 总金额:;报销:"), ui::vbInformation, gstrSysName, this);
        command4_->setEnabled(true);
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

void frm门诊单据提取::pay() {
    try {
        // Only the first distinct checkout id of the stored bills is used below.
        gstrSQL = QStringLiteral("select distinct  z.结帐id") + CRLF + QStringLiteral("from 门诊费用记录 z") + CRLF +
                  (mint提取方式_ == 0 ? QStringLiteral("where z.no in(") : QStringLiteral("where z.结帐ID in(")) +
                  mstr单据串_ + u')';
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        if (rs->recordCount() == 0) {
            ui::MsgBox(QStringLiteral("找 不到结算ＩＤ"), ui::vbCritical, QStringLiteral("提示"), this);
            return;
        }
        rs->moveFirst();
        // A null id is passed as 0.
        std::int32_t checkout = rs->value(0).isNothing() ? 0 : std::int32_t(rs->value(0).toLong());
        Currency personal;
        // The remark and the advance text are passed by reference to the settlement call.
        QString remark = QStringLiteral("过后报销"), advance;
        std::int32_t patient = std::int32_t(vb::Val(mstr病人ID_));
        // On a false return the state and the buttons stay as they are, so payment can be tried
        // again. On success, the patient, the grids and the verification are dropped.
        if (!门诊结算_TAVRYB(checkout, personal, remark, 697, advance, patient)) return;
        mstr病人ID_.clear();
        clearGrids();
        mbln验证_ = false;
        for (QPushButton* b : {cmdCancle_, command2_, command3_, command4_}) b->setEnabled(false);
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

// The bill grid is unbound and cut back to 2 rows, and both info grids are emptied.
void frm门诊单据提取::clearGrids() {
    mshflex_->setRecordset(nullptr);
    mshflex_->setRows(2);
    msh2_->Clear();
    msh病人信息_->Clear();
    msh病人信息_->setRows(2);
}

void frm门诊单据提取::cancel() {
    // The result of the identity undo is not checked, and the local reset below always follows it.
    身份标识撤销_TAVRYB(0, 0, 697);
    clearGrids();
    mstr提取单据_.clear();
    mstr病人ID_.clear();
    mbln验证_ = false;
    for (QPushButton* b : {cmdCancle_, command2_, command4_, command3_}) b->setEnabled(false);
}

// The mode index is saved as "0" or "1", the values the constructor reads back. cancel then runs
// on every close.
void frm门诊单据提取::closing(int) {
    SavePrivateSetting(QStringLiteral("提取方式"), QString::number(combo1_->currentIndex()));
    cancel();
}

// F3 anywhere in the window opens the bill list instead of reaching the base class.
void frm门诊单据提取::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F3) {
        frm单据查询::ShowList();
        return;
    }
    ui::FormDialog::keyPressEvent(e);
}

// An Enter press in the edit is swallowed, and the load runs on release. Each key therefore
// triggers one load, and no dialog default can act on the press.
bool frm门诊单据提取::eventFilter(QObject* watched, QEvent* e) {
    if (watched == text5_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_F3) {
            frm单据查询::ShowList();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // acts on release
    }
    if (watched == text5_ && e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Blank or whitespace-only text does not load anything. After a load, the edit is cleared
        // for the next entry.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !text5_->text().trimmed().isEmpty()) {
            bindata();
            text5_->clear();
            return true;
        }
    }
    // All other events follow the normal dialog handling.
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::accounts
