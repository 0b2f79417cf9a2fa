#pragma once
// frm医保病人选择: the choice of a patient lying in hospital now whose
// current stay is not insured, ward by ward.
#include "platform/ui/formbase.h"

class QPushButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::accounts {

class frm医保病人选择 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII.
public:
    // Shows the picker modally without owner; true with the chosen patient in
    // lng病人ID, false (lng病人ID untouched) when the operator cancelled.
    static bool Get病人(long& lng病人ID);

    explicit frm医保病人选择(QWidget* parent = nullptr);
    ~frm医保病人选择() override;

    ui::FlexGrid* mshDept() const { return mshDept_; }
    ui::FlexGrid* mshPati() const { return mshPati_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCanc() const { return cmdCanc_; }
    bool result() const { return ok_; }
    long chosen() const { return chosen_; }

    // Loads the wards and the first ward's patients (raises a failing query).
    void load();
    // Left (-1) or Right (+1) in either list: the previous or next ward.
    void moveWard(int step);
    void choose();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Each activation puts the focus in the patient list.
    void changeEvent(QEvent* e) override;

private:
    void fillPatients();
    void focusColours(bool wardHasFocus);

    ui::FlexGrid* mshDept_ = nullptr;
    ui::FlexGrid* mshPati_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCanc_ = nullptr;
    bool ok_ = false;
    long chosen_ = 0;
};

}  // namespace kv::accounts
