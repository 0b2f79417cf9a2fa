#pragma once
// frmChoiceTimes: asks which of a patient's inpatient stays an action is
// about.  The stays are listed as "第n次"; the chosen stay number comes
// back, 0 when the operator cancels or closes the window.
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kv::dialogs {

class frmChoiceTimes : public ui::FormDialog {
    Q_OBJECT
public:
    // `rs`: first field = stay number.  Left positioned after its last row.
    // `chosenRow`, when given, receives the 0-based row of `rs` whose entry
    // was chosen (-1 when none), so a caller can read the row's other fields.
    static long getTime(const RecordsetPtr& rs, const QString& tle, int* chosenRow = nullptr);

    explicit frmChoiceTimes(QWidget* parent = nullptr);
    ~frmChoiceTimes() override;

    QLabel* lbTip() const { return lbTip_; }
    QComboBox* cmb() const { return cmb_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    long result32() const { return result_; }

private:
    void ok();
    void cancel();

    QLabel* lbTip_ = nullptr;
    QLabel* label1_ = nullptr;
    QComboBox* cmb_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    long result_ = 0;
    int row_ = -1;
};

}  // namespace kv::dialogs
