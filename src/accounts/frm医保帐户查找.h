#pragma once
// frm医保帐户查找: the filter dialog of the insured-account window.  It
// collects up to seven criteria and hands back one condition text for the
// account list.
#include "platform/ui/datepicker.h"
#include "platform/ui/formbase.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::accounts {

class frm医保帐户查找 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the dialog
    // needs no signals or slots of its own.
public:
    // Shows the dialog over `owner`; true when the operator confirmed, and
    // then strFind holds the condition (untouched otherwise).  A server date
    // that cannot be read is shown and gives false.
    static bool GetFind(QString& strFind, QWidget* owner = nullptr);

    explicit frm医保帐户查找(QWidget* parent = nullptr);
    ~frm医保帐户查找() override;

    QLineEdit* txtEdit(int index) const { return txtEdit_[index]; }
    QLineEdit* Text1() const { return text1_; }
    ui::DatePicker* dtpBegin() const { return dtpBegin_; }
    ui::DatePicker* dtpEnd() const { return dtpEnd_; }
    QPushButton* cmd单位() const { return cmd单位_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QPushButton* cmdHelp() const { return cmdHelp_; }
    bool ok() const { return mblnOK_; }
    const QString& find() const { return mstrFind_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void confirm();
    void pickUnit();
    void setEnd(const QDate& end);

    QGroupBox* frame1_ = nullptr;
    QLineEdit* txtEdit_[5] = {};
    QLineEdit* text1_ = nullptr;
    ui::DatePicker* dtpBegin_ = nullptr;
    ui::DatePicker* dtpEnd_ = nullptr;
    QPushButton* cmd单位_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    bool mblnOK_ = false;
    QString mstrFind_;
};

}  // namespace kv::accounts
