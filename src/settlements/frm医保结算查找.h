#pragma once
// frm医保结算查找: the filter dialog "结算过滤" of the settlement records
// window: the period and the insurance number by which the window lists its
// records.  Opened modally through GetTimeScope, which hands the values back
// only when the operator confirms.
#include <QDateTime>
#include "platform/ui/formbase.h"

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::settlements {

class frm医保结算查找 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII.
public:
    // Shows datBegin, datEnd and strCard, lets the operator change them and,
    // when confirmed, replaces them (the number trimmed, in upper case).
    // strCaption replaces the caption when not empty; blnStrict: no date
    // after today 23:59:59 by the server's clock can be picked.
    static bool GetTimeScope(QDateTime& datBegin, QDateTime& datEnd, QString& strCard, QWidget* frmOwner,
                             const QString& strCaption, bool& blnStrict);

    explicit frm医保结算查找(QWidget* parent = nullptr);

    QDateTimeEdit* dtpBegin() const { return dtpBegin_; }
    QDateTimeEdit* dtpEnd() const { return dtpEnd_; }
    QLineEdit* txt医保号() const { return txt医保号_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ok();

    QGroupBox* fraScope_ = nullptr;
    QDateTimeEdit* dtpBegin_ = nullptr;
    QDateTimeEdit* dtpEnd_ = nullptr;
    QLineEdit* txt医保号_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    bool mblnOK = false;
    QDateTime mdatBegin;
    QDateTime mdatEnd;
    QString mstrCard;
};

}  // namespace kv::settlements
