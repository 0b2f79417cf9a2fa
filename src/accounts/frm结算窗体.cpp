/*
 * A fixed-size dialog runs a virtual settlement of one inpatient stay and then lets the user
 * settle that stay for real. showMe creates the window, stores the patient and stay, clears the
 * three edits and starts a 10 ms single-shot timer before running the window modally, so xxx runs
 * once the modal event loop delivers the timeout. xxx passes the stay's fee lines to 住院虚拟结算_TAVRYB
 * and enables 结算 only on an accepted result. settle looks up the stay's checkout id, passes it to
 * 住院结算_TAVRYB and closes the window on success.
 */
#include "frm结算窗体.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "accountactions.h"
#include "interface/MdlTAVRTB.h"
#include "interface/transactions.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/params.h"

namespace kv::accounts {

using dialogs::svc::px;

// Appends the two ids as decimal numbers. The alias 数量 multiplies 数次 by 付数 and counts a missing 付数
// as 1, so 数次 3 with a null 付数 gives 3, and 数次 2 with 付数 4 gives 8.
QString TrialFeeLinesSql(long 病人ID, long 主页id) {
    return QStringLiteral("select t.*, t.开单人 as 医生, t.标准单价 as 价格, t.数次*Nvl(t.付数,1) as 数量, "
                          "t.实收金额 as 金额 from 住院费用记录 t where t.病人id=") +
           QString::number(病人ID) + QStringLiteral(" and t.主页id=") + QString::number(主页id);
}

// Joins checkout records to payment lines of the same patient for the given stay, keeps checkouts
// with 记录状态=1 and takes the largest id. The lines are separated with CRLF.
QString TrialCheckoutSql(long 病人ID, long 主页id) {
    return QStringLiteral("select max(t.id)") + QStringLiteral("\r\n") +
           QStringLiteral("from 病人结帐记录 t,病人预交记录 z") + QStringLiteral("\r\n") +
           QStringLiteral("where t.id=z.结帐id       and t.病人id=z.病人id") + QStringLiteral("\r\n") +
           QStringLiteral("      and z.病人id=") + QString::number(病人ID) + QStringLiteral(" and z.主页id=") +
           QString::number(主页id) + QStringLiteral(" and t.记录状态=1");
}

// The three label and edit pairs are stacked px(520) apart, and the two buttons share one row
// below them. The object names follow the Label1(i), Text1(i), Command1, Command2 and Timer1
// pattern.
frm结算窗体::frm结算窗体(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm结算窗体"));
    setWindowTitle(QStringLiteral("测试结算"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(4500), px(2700));
    const char* const labels[] = {"总金额:", "进入报销:", "实际金额:"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromUtf8(labels[i]), this);
        l->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        l->setGeometry(px(240), px(300) + i * px(520), px(1100), px(300));
        text1_[i] = new QLineEdit(this);
        text1_[i]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        text1_[i]->setGeometry(px(1400), px(260) + i * px(520), px(2700), px(360));
    }
    command1_ = new QPushButton(QStringLiteral("结算(&J)"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(1400), px(1950), px(1200), px(400));
    command2_ = new QPushButton(QStringLiteral("退出(&X)"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(px(2900), px(1950), px(1200), px(400));
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // Being single-shot, the timer starts xxx once per start() call, and only showMe calls
    // start().
    timer1_->setInterval(10);
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] { xxx(); });
    connect(command1_, &QPushButton::clicked, this, [this] { settle(); });
    // Exit rejects the dialog, so the modal run ends without accept.
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
}

frm结算窗体::~frm结算窗体() = default;

void frm结算窗体::showMe(long 病人ID, long 主页id) {
    // The dialog has no parent; Owned holds it for the length of this call.
    dialogs::svc::Owned<frm结算窗体> dlg(new frm结算窗体(nullptr));
    dlg->patient_ = 病人ID;
    dlg->stay_ = 主页id;
    for (QLineEdit* t : dlg->text1_) t->clear();
    dlg->timer1_->start();
    ui::execModal(*dlg);
}

void frm结算窗体::xxx() {
    timer1_->stop();
    // The trial settlement holds the window.
    const ui::WorkInProgress work(this);
    try {
        // OpenRecord receives only the recordset and a title, so the query goes through the global
        // gstrSQL, which is set just before the call.
        gstrSQL = TrialFeeLinesSql(patient_, stay_);
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        // The id is narrowed to int32 because the settlement call takes it by reference.
        std::int32_t patient = std::int32_t(patient_);
        QString number, password, advance;
        const QString result = 住院虚拟结算_TAVRYB(rs, patient, number, password, 697, advance);
        // A result of "False" or an empty result leaves 结算 disabled; any other text enables it.
        command1_->setEnabled(!result.isEmpty() && result != QStringLiteral("False"));
    } catch (const kv::Error& e) {
        // An error also leaves the settle button disabled, so settle cannot run after a failed
        // trial.
        command1_->setEnabled(false);
        ShowError(e.description(), this);
    }
}

void frm结算窗体::settle() {
    // The settlement holds the window; it closes once settled.
    const ui::WorkInProgress work(this);
    // Any empty value stops the action here with a message, before any settlement call is made.
    const QString checkout = GetSQLValue(TrialCheckoutSql(patient_, stay_));
    if (checkout.isEmpty()) {
        ui::MsgBox(QStringLiteral("没有找到结算记录，无法进行报销！！！"), ui::vbInformation, QStringLiteral("aa"), this);
        return;
    }
    try {
        // The id text is converted through Variant to long and then narrowed to int32 for the
        // by-reference parameter.
        std::int32_t id = std::int32_t(Variant(checkout).toLong());
        QString advance;
        if (住院结算_TAVRYB(id, gintInsure, advance)) {
            ui::MsgBox(QStringLiteral("结算成功！"), ui::vbInformation, QStringLiteral("提示"), this);
            // The dialog is accepted only after a successful settlement; on a false result the
            // window stays open so the user can retry.
            ui::WorkInProgress::atEnd(this, [this] { accept(); });
        }
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

}  // namespace kv::accounts
