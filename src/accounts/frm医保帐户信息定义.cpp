/*
 * Lets the user choose which identity fields the account window shows. SelectFields reads the
 * stored field names and the columns that can be chosen, and lists each column with a check box
 * that starts ticked when its name is stored. It then runs the dialog modally. confirm saves the
 * ticked names and sets mblnOK_, so SelectFields returns true. Cancel or closing the dialog leaves
 * it false.
 */
#include "frm医保帐户信息定义.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "accountactions.h"
#include "accountsql.h"
#include "accountstate.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "platform/ui/selectionkeeper.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::accounts {

using dialogs::svc::px;

frm医保帐户信息定义::frm医保帐户信息定义(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保帐户信息定义"));
    setWindowTitle(QStringLiteral("自定义身份信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Sizes are in twips, turned into pixels by px.
    setFixedSize(px(5100), px(4200));

    lblNote_ = new QLabel(QStringLiteral("在此处可以选择自己感兴趣的信息："), this);
    lblNote_->setObjectName(QStringLiteral("LblNote"));
    lblNote_->setGeometry(px(120), px(120), px(3500), px(300));
    lvw_ = new QListWidget(this);
    lvw_->setObjectName(QStringLiteral("LvwChoose"));
    lvw_->setGeometry(px(120), px(450), px(3500), px(3600));
    lvw_->setUniformItemSizes(true);
    ui::keepSelection(lvw_);

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(3780), px(450), px(1200), px(375));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(3780), px(900), px(1200), px(375));
    cmdHelp_ = new QPushButton(QStringLiteral("帮助(&H)"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp_->setGeometry(px(3780), px(3675), px(1200), px(375));
    // No button becomes the default when it gets focus, so Enter in the list presses none of them.
    for (QPushButton* b : {cmdOK_, cmdCancel_, cmdHelp_}) b->setAutoDefault(false);

    connect(cmdOK_, &QPushButton::clicked, this, &frm医保帐户信息定义::confirm);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    lvw_->setFocus();
}

frm医保帐户信息定义::~frm医保帐户信息定义() = default;

bool frm医保帐户信息定义::SelectFields(QWidget* owner) {
    RecordsetPtr rs;
    QStringList stored;
    try {
        // The columns are read for the window that asked for them.
        const ui::WorkInProgress work(owner);
        stored = ValidStoredFields();
        OpenRecord(rs, QStringLiteral("自定义身份信息"), ChooserColumnsSql(stored));
    } catch (const kv::Error& e) {
        ShowError(e.description(), owner);
        return false;
    }
    // An empty column list means the dialog is not shown, and the result is false.
    if (rs->recordCount() == 0) {
        ui::MsgBox(QStringLiteral("数据表不完整，不能使用该功能！"), ui::vbInformation, gstrSysName, owner);
        return false;
    }
    dialogs::svc::Owned<frm医保帐户信息定义> dlg(new frm医保帐户信息定义(owner));
    rs->moveFirst();
    int position = 0;
    while (!rs->eof()) {
        const QString name = rs->value(0).toText();
        auto* item = new QListWidgetItem(name, dlg->lvw_);
        // Keys K_1, K_2 and so on follow the list order. confirm reads only the texts and check
        // states.
        item->setData(Qt::UserRole, QStringLiteral("K_%1").arg(++position));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(stored.contains(name) ? Qt::Checked : Qt::Unchecked);
        rs->moveNext();
    }
    dlg->mblnOK_ = false;
    ui::execModal(*dlg);
    // True only when the dialog still exists after its modal run and confirm ran.
    return dlg && dlg->mblnOK_;
}

void frm医保帐户信息定义::confirm() {
    QStringList ticked;
    for (int i = 0; i < lvw_->count(); ++i)
        if (lvw_->item(i)->checkState() == Qt::Checked) ticked << lvw_->item(i)->text();
    // Saves the ticked names in list order. With none ticked, the value of an empty list is saved.
    SaveStoredFields(StoredFieldsValue(ticked));
    mblnOK_ = true;
    accept();
}

}  // namespace kv::accounts
