#pragma once
// frm医保帐户补入院 and its twin frm医保帐户补入院1: registering an admitted
// ordinary inpatient afterwards as an insured one.  One class; the twin
// (opened by the account window's 多次入院登记) lets the operator choose any
// stay of the patient.  Every difference between the two is a branch on
// twin() in this class's file.
#include "platform/ui/formbase.h"
#include <QPointer>
#include <cstdint>

#include "shared/loadedrows.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kv::accounts {

class frm医保帐户补入院 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the dialog
    // needs no signals or slots of its own.
public:
    // Shows the dialog (the twin when `twin`) modally over `owner` for the
    // class.  After a registration the dialog (not the twin) writes the
    // inpatient number into `quickSearch` when it is given.
    static void ShowAdmission(QWidget* owner, std::int16_t 险类, bool twin, QLineEdit* quickSearch = nullptr);

    frm医保帐户补入院(bool twin, QWidget* parent = nullptr);
    ~frm医保帐户补入院() override;

    std::int16_t mint险类 = 0;
    bool twin() const { return twin_; }
    long patientId() const { return mlng病人ID_; }
    long stayId() const { return mlng主页ID_; }
    const QString& insuranceNo() const { return mstr医保号_; }
    void setQuickSearchBox(QLineEdit* box) { quickSearch_ = box; }

    // Controls by their names (txt病人ID, txt姓名, cob住院次数, cmdYB, …).
    QLineEdit* box(const QString& name) const;
    QComboBox* cob住院次数() const { return cob住院次数_; }
    QPushButton* cmdYB() const { return cmdYB_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // Enter in the patient box (the picker when it is empty), the
    // verification and the registration.
    void enterPatientBox();
    void verify();
    void registerAdmission();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLineEdit* addBox(QGroupBox* group, const char* name, const char* label, int row, int column, int span = 1);
    void lookUp();
    bool Find住院();
    void Fill住院次数();
    void Fill病人信息();
    void chooseStay(int index);
    void writePatientBox(const QString& text);
    // Another desk made the stay insured meanwhile: told, and the window
    // keeps no stay to register.
    void stayTakenMeanwhile();
    // Inside a unit: whether the stay is still as found (its class and its
    // registrations).
    bool stayAsFound() const;
    // The window keeps no stay to register (the patient is looked up again).
    void forgetStay();

    bool twin_ = false;
    long mlng病人ID_ = 0;
    long mlng主页ID_ = 0;
    QString mstr医保号_;
    bool locked_ = false;
    QPointer<QLineEdit> quickSearch_;

    QLineEdit* txt病人ID_ = nullptr;
    QLineEdit* txt诊断_ = nullptr;
    QString stored诊断_;  // the diagnosis as read: saved back whole when left as it was
    LoadedRows stay_;     // the stay's class as found
    LoadedRows registrations_;  // the stay's registrations as found (none, for a stay to register)
    QString patientName_; // the hospital's patient as found (the card may name its holder otherwise)
    QComboBox* cob住院次数_ = nullptr;
    QPushButton* cmdYB_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace kv::accounts
