#pragma once
// Withdraws at the rural scheme every fee detail uploaded for one stay
// (business 405) and marks the stay's fee lines as not sent again.
#include "platform/ui/formbase.h"
#include "shared/trace/journal.h"
#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ruralscheme {

// What the business log calls a clearing of a stay's details at the scheme,
// and details the test client sent for a stay (404): either may leave the
// scheme holding other details than the stay's marks say.  And a batch of
// the fee upload: the scheme may hold its lines while they are unsent here.
inline const QString kRuralClearing = QStringLiteral("农合明细清空");
inline const QString kRuralTestUpload = QStringLiteral("农合测试上传");
inline const QString kRuralUpload = QStringLiteral("农合费用上传");

// The clearing of a stay whose outcome the business log never recorded (a
// timeout, an unreadable answer): the scheme may hold nothing of the stay
// while its lines are still marked sent.  Closed only by a later clearing
// the scheme answers.
std::optional<journal::Intent> OpenClearing(long patient, long stay);
// The test client's 404 for the stay that is still listed: the scheme may
// hold details the marks do not say.  Closed by a later clearing the scheme
// answers.
std::optional<journal::Intent> OpenTestUpload(long patient, long stay);

// The stay's clearing stamp (农合清空记录.次数, 0 before any clearing): a
// clearing moves it before it asks the scheme and again when it resets the
// marks.  An upload batch reads it before its intent and marks its lines
// only while it is unchanged: otherwise a clearing may have removed the
// batch at the scheme after the scheme took it.
long long ClearingStamp(long patient, long stay);
// Moves the stamp, inside the caller's unit of work (the clearing's and the
// test client's claim units, the clearing's reset of the marks).
void MoveClearingStamp(long patient, long stay);

class frm清空明细 : public ui::FormDialog {
public:
    explicit frm清空明细(QWidget* parent = nullptr);
    // Puts the inpatient number in the box (no lookup) and shows the window
    // modally without an owner.
    static void showMe(const QString& str住院号);

    // Enter in Text1: finds the patient and the latest stay.
    void lookup();
    // 确定: the withdrawal of the stay's uploaded details.
    void withdraw();

    QLineEdit* Text1() const { return Text1_; }
    QLineEdit* Text2() const { return Text2_; }
    QLabel* Label3() const { return Label3_; }

    // A stay of a patient.
    struct Stay {
        long patient = 0;
        long stay = 0;
    };
    // Every stay whose patient ID and stay number, written one after the
    // other, spell `key` (the 流水号 the scheme keys the stay's details by).
    static std::vector<Stay> staysSpelling(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookupFailed(const QString& message, int style, const QString& title);

    QLineEdit* Text1_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QLabel* Label3_ = nullptr;
    // The 流水号 the last lookup found ("" before one).
    QString lookedUp_;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    bool withdrawing_ = false;  // a clearing runs (Work runs once)
};

}  // namespace kv::ruralscheme
