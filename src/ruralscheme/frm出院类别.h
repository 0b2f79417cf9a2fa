#pragma once
// The rural scheme's discharge dialog for one stay: discharge category,
// trauma flag and diagnosis, kept in module variables and written into the
// stay's 农合基本信息 row.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kv::ruralscheme {

// The chosen discharge category code (0 until a first choice) and the
// invoice number the dialog presets its hidden box with.
extern thread_local std::int16_t gint就诊类别;
extern thread_local QString gstr发票号;

class frm出院类别 : public ui::FormDialog {
public:
    explicit frm出院类别(QWidget* parent = nullptr);

    // Set by the caller before loading.
    QString 病人ID;
    QString 主页id;
    bool blnCancel() const { return blnCancel_; }
    // Whether 确定 wrote the category to the stay's scheme data.
    bool written() const { return written_; }

    // Fills and presets the controls for 病人ID/主页id (the caller's show
    // does it first).
    void load();
    // Takes the selected diagnosis list entry.
    void selDe();
    // Enter in the diagnosis box.
    void searchDiagnosis();
    // "…": the picker over every disease of the class.
    void pickDiagnosis();
    // 确定 and 取消.
    void confirm();
    void cancel();

    QComboBox* cmb就诊类别() const { return cmb_; }
    QRadioButton* Option2() const { return Option2_; }
    QLineEdit* Text1() const { return Text1_; }
    QListWidget* List1() const { return List1_; }
    QLabel* Label1() const { return Label1_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool stayKey(long& patient, long& stay) const;
    void showChoice();

    QComboBox* cmb_ = nullptr;
    QRadioButton* Option1_ = nullptr;
    QRadioButton* Option2_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QListWidget* List1_ = nullptr;
    QLabel* Label1_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    bool blnCancel_ = false;
    bool written_ = false;
};

}  // namespace kv::ruralscheme
