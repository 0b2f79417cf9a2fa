#pragma once
// frm结算窗体 ("测试结算"): settles one inpatient stay with the insurance
// centre outside the host's checkout road.  Opening runs the virtual
// settlement of the stay (10 ms after showing); 结算 settles the stay's
// newest valid checkout.
#include "platform/ui/formbase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kv::accounts {

class frm结算窗体 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII.
public:
    // Shows the window modally without owner for the stay.
    static void showMe(long 病人ID, long 主页id);

    explicit frm结算窗体(QWidget* parent = nullptr);
    ~frm结算窗体() override;

    // The virtual settlement (run once by Timer1).
    void xxx();
    // 结算.
    void settle();

    QLineEdit* Text1(int i) const { return text1_[i]; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QTimer* Timer1() const { return timer1_; }

private:
    long patient_ = 0;
    long stay_ = 0;
    QLineEdit* text1_[3] = {};
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QTimer* timer1_ = nullptr;
};

// The stay's fee lines with the names the virtual settlement reads.
QString TrialFeeLinesSql(long 病人ID, long 主页id);
// The newest valid checkout with a payment line of the stay.
QString TrialCheckoutSql(long 病人ID, long 主页id);

}  // namespace kv::accounts
