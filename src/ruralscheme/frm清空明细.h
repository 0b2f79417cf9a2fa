#pragma once
// Withdraws at the rural scheme every fee detail uploaded for one stay
// (business 405) and marks the stay's fee lines as not sent again.
#include "platform/ui/formbase.h"
#include "shared/journal.h"
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ruralscheme {

// The clearing of a stay whose outcome the business log never recorded (a
// timeout, an unreadable answer): the scheme may hold nothing of the stay
// while its lines are still marked sent.  Closed only by a later clearing
// the scheme answers.
std::optional<journal::Intent> OpenClearing(long patient, long stay);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool resolveStay(long& patient, long& stay);
    void lookupFailed(const QString& message, int style, const QString& title);

    QLineEdit* Text1_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    // The stay the lookup found, and the 流水号 it showed for it.
    long patient_ = 0;
    long stay_ = 0;
    QString key_;
};

}  // namespace kv::ruralscheme
