#pragma once
// frmIdentifyTAVRYB: the insurance card dialog ("医保卡读取").
//
// The operator reads the card through the centre's client library, picks
// the visit type, has a chronic disease approved for a chronic-disease
// outpatient visit, and confirms.  Confirming refuses a patient whose
// insured account of the class is marked in hospital, files the patient
// through Save病人信息 and builds the identity string 身份信息串 (24 fields
// joined by ";", the patient ID in field 8).
//
// 确定 is only offered for a card that was read successfully: a refused or
// failed read disables it, and neither choosing a visit type nor an approval
// enables it before a successful read.
#include "platform/ui/formbase.h"
#include <QString>
#include <QStringList>
#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class frmIdentifyTAVRYB : public ui::FormDialog {
    Q_OBJECT
public:
    // Shows the dialog modally for the visit types of `bytType` (0 the two
    // outpatient types, 1 the inpatient type, 2 all three, 3 registration).
    // Returns the identity string, or "" when the dialog was left without a
    // successful confirmation.  `lng病人ID` receives the filed patient's ID
    // after a successful filing and is left as given otherwise.
    static QString GetIdentify(std::uint8_t bytType, std::int16_t intInsure, std::int32_t& lng病人ID);

    // The items of the visit-type list for `bytType` ("2-普通门诊", …).
    static QStringList VisitTypeItems(int bytType);
    // Birth date ("yyyy-mm-dd", "" when unknown) and birth year (0 when
    // unknown) of an identity-card number: an 18-character number carries
    // the year in characters 7–10, a 15-character one 19YY in characters
    // 7–8.  Raises kv::Error (type mismatch) when those characters are no
    // number.
    static QString BirthDateOf(const QString& idCard);
    static int BirthYearOf(const QString& idCard);

    explicit frmIdentifyTAVRYB(QWidget* parent = nullptr);
    ~frmIdentifyTAVRYB() override;

    // Controls, for the tests and the headless host.
    QPushButton* Com_读卡() const { return com读卡_; }
    QPushButton* Com_慢病() const { return com慢病_; }
    QPushButton* Com_确定() const { return com确定_; }
    QPushButton* Com_退出() const { return com退出_; }
    QComboBox* Comb_就诊类型() const { return comb就诊类型_; }
    QComboBox* Comb_性别() const { return comb性别_; }
    QLineEdit* Txt年龄() const { return txt年龄_; }
    QLineEdit* TXT出生年月() const { return txt出生年月_; }
    QLineEdit* Txt身份证号() const { return txt身份证号_; }
    QLineEdit* Txt单位名称() const { return txt单位名称_; }
    QLineEdit* Txt慢病病种() const { return txt慢病病种_; }
    QLabel* Lab病人姓名() const { return lab病人姓名_; }
    QLabel* Lab个人编号() const { return lab个人编号_; }
    QLabel* Lab人员类别() const { return lab人员类别_; }
    QLabel* Lab账户余额() const { return lab账户余额_; }
    QLabel* Lab行政区域() const { return lab行政区域_; }

    // Chooses the list item at `index` as the operator does (the list's
    // choice handling runs).
    void chooseVisitType(int index);

    // The dialog's result text and patient ID (readable after it closed).
    const QString& resultText() const { return result_; }
    std::int32_t patientId() const { return patientId_; }

private:
    void load(std::uint8_t bytType, std::int32_t lng病人ID);
    void readCard();
    void approve();
    void visitTypeChosen(int index);
    void confirm();
    bool confirmSteps();
    QStringList identityFields(std::int32_t patientId) const;
    QChar visitType() const;

    QFrame* frame1_ = nullptr;
    QPushButton* com读卡_ = nullptr;
    QPushButton* com慢病_ = nullptr;
    QPushButton* com确定_ = nullptr;
    QPushButton* com退出_ = nullptr;
    QComboBox* comb就诊类型_ = nullptr;
    QComboBox* comb性别_ = nullptr;
    QLineEdit* txt年龄_ = nullptr;
    QLineEdit* txt出生年月_ = nullptr;
    QLineEdit* txt身份证号_ = nullptr;
    QLineEdit* txt单位名称_ = nullptr;
    QLineEdit* txt慢病病种_ = nullptr;
    QLabel* lab病人姓名_ = nullptr;
    QLabel* lab个人编号_ = nullptr;
    QLabel* lab人员类别_ = nullptr;
    QLabel* lab账户余额_ = nullptr;
    QLabel* lab行政区域_ = nullptr;

    QString result_;
    std::int32_t patientId_ = 0;
    bool cardRead_ = false;  // the last card read succeeded
};

// The identity string (身份信息串): the fields joined by ";", a ";" inside a
// field written as the full-width "；" so that no text shifts a field.
QString IdentityStringOf(const QStringList& identityFields);
// The identity string without its patient-ID field (fields 0–7 and 9–23),
// by the same rule: the card string the filing reads.
QString CardStringOf(const QStringList& identityFields);

}  // namespace kv
