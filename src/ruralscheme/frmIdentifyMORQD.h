#pragma once
// Identity verification of a rural-scheme person before a visit: the
// operator types name and certificate number, the scheme's service answers
// who that is (business 202), the operator picks among several answers,
// chooses visit kind, trauma flag and diagnosis, and OK files the patient,
// records an outpatient visit's scheme data and hands back the identity
// string.
//
// Driving it without an operator (tests, headless hosts): install a
// scripted message service whose handler for the dialog "frmIdentifyMORQD"
// casts it to this class and calls, for instance,
//     w.query(u"刘小明", u"NH0001");   // fills the look-up boxes, runs the query
//     w.chooseRow(2);                  // several answers: the grid's row
//     w.confirm();                     // OK
//     return w.result();   // QDialog::Accepted after a successful OK
// GetIdentify then returns the identity string (identity() is "" until OK
// succeeds) and the filed patient's ID.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>

#include "platform/core/recordset.h"
#include "ruralidentity.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::ruralscheme {

class frmIdentifyMORQD : public ui::FormDialog {
public:
    explicit frmIdentifyMORQD(QWidget* parent = nullptr);

    // bytType: 0 outpatient, 1 inpatient, 2 identification only (any other
    // value acts as 2).  intInsure is read only by the certificate look-up
    // at opening; everything else uses gintInsure.  Shows the window
    // modally; returns the identity string, "" when cancelled, and leaves
    // the window's patient ID in lng病人ID.
    static QString GetIdentify(std::uint8_t bytType, int& intInsure, long& lng病人ID);

    // Fills the combo box with the remaining rows of rs, read to its end:
    // first column, "--", second column.
    static void bindcb(QComboBox* cb, const RecordsetPtr& rs);

    // The opening without the show (GetIdentify's steps before exec).
    void open(std::uint8_t bytType, int intInsure, long lng病人ID);
    // Fills 输入姓名 and 新农合证号 and runs the query, as Enter does.
    void query(const QString& name, const QString& mediNum);
    // Enter in 新农合证号: the identity query.
    void ReadCard();
    // The grid's row `row` (1 = the first answer) taken, as a double-click does.
    void chooseRow(int row);
    // "…" and Enter in the diagnosis box: the disease list.
    void listDiseases();
    void searchDiseases();
    // OK and Cancel.
    void confirm();
    void cancel();

    const QString& identity() const { return result_; }
    long patientId() const { return patientId_; }

    QLineEdit* txt输入姓名() const { return txt输入姓名_; }
    QLineEdit* txt输入医疗证号() const { return txt输入医疗证号_; }
    QComboBox* cmb就诊类别() const { return cmb就诊类别_; }
    QRadioButton* Option1(int index) const { return index == 0 ? Option1_0_ : Option1_1_; }
    QLineEdit* txt诊断名称() const { return txt诊断名称_; }
    QLabel* lbzd() const { return lbzd_; }
    QCheckBox* Check1() const { return Check1_; }
    QCheckBox* Check2() const { return Check2_; }
    ui::FlexGrid* vsfSick() const { return vsfSick_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    // A box of the person's data by its name ("txt姓名", "txt停用标识", …).
    QLineEdit* box(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void buildPersonFrame();
    void arrange();
    void setupGrid();
    void readCardFailed(const QString& replyText, const QString& errorText);
    void takeAnswer(int i, bool typedName);
    void bindClicked();
    void allDiseasesClicked();
    void pickDisease(const QString& statement, const QString& value);
    void diagnosisFocused();
    void diagnosisDoubleClicked();
    void diagnosisKey(int keyAscii);
    bool runConfirm();
    VerifiedPerson person() const;

    QGroupBox* fra身份信息_ = nullptr;
    QGroupBox* Frame1_ = nullptr;
    QLineEdit* txt输入姓名_ = nullptr;
    QLineEdit* txt输入医疗证号_ = nullptr;
    QComboBox* cmb就诊类别_ = nullptr;
    QRadioButton* Option1_0_ = nullptr;
    QRadioButton* Option1_1_ = nullptr;
    QLineEdit* txt诊断名称_ = nullptr;
    QPushButton* cmd病种_ = nullptr;
    QLabel* lbzd_ = nullptr;
    QCheckBox* Check1_ = nullptr;
    QCheckBox* Check2_ = nullptr;
    ui::FlexGrid* vsfSick_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdMore_ = nullptr;

    QString result_;
    long patientId_ = 0;
    int mode_ = 2;
    QString savedIdentity_;
    RecordsetPtr patientRow_;
    bool allDiseases_ = false;
    SchemeAnswers answers_;
};

}  // namespace kv::ruralscheme
