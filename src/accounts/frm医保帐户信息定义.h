#pragma once
// frm医保帐户信息定义: the operator's choice of further 病人信息 columns that
// the account window shows as identity fields.
#include "platform/ui/formbase.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kv::accounts {

class frm医保帐户信息定义 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the dialog
    // needs no signals or slots of its own.
public:
    // True when the operator saved a choice with 确定 (also an empty one);
    // false when he cancelled, or when no column is offered (after the
    // message "数据表不完整，不能使用该功能！") or the column query failed.
    static bool SelectFields(QWidget* owner = nullptr);

    explicit frm医保帐户信息定义(QWidget* parent = nullptr);
    ~frm医保帐户信息定义() override;

    QListWidget* LvwChoose() const { return lvw_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QPushButton* cmdHelp() const { return cmdHelp_; }

private:
    void confirm();

    QLabel* lblNote_ = nullptr;
    QListWidget* lvw_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    bool mblnOK_ = false;
};

}  // namespace kv::accounts
