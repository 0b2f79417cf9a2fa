#pragma once
// frmMedicareBalance / frmMedicareBalance9: the outpatient settlement
// correction dialog "医保病人收费结算校对" of host versions 10 and 9.  One
// class; the twins differ only in the policy below (where the default
// method, parameters 9 and 14 come from, the cash box's keeping and the
// focus on activation).  Each twin exists once per thread and serves every
// opening.  Modal through the message service; it closes only through
// 确 定 and 取 消.
#include "platform/ui/formbase.h"
#include <QPointer>

#include "balancesheet.h"
#include "shared/correction/correctionbasis.h"
#include "shared/correction/correctioncommands.h"
#include "shared/correction/correctiondialog.h"
#include "shared/correction/correctionmoney.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::settlements {

// The differences of the two twins, in one place.
struct BalanceTwin {
    bool version10 = true;
    QString formName() const;
    // The cashier's default settlement method.
    QString defaultMethod() const;
    // Host parameters 9 (amount digits) and 14 (cent mode).
    QString parameter9() const;
    QString parameter14() const;
    correction::CentReading centReading() const;
};

class frmMedicareBalance : public ui::FormDialog {
    Q_OBJECT
public:
    // The thread's two dialogs (created on first use, kept between openings).
    static frmMedicareBalance& v10();
    static frmMedicareBalance& v9();

    // Opens settlement lng结帐ID for correction, modally owned by frmParent.
    // True when the corrected payment lines were written.  The version-10
    // dialog hands the call to the version-9 one when the host is not 10.
    bool ShowMeFromOut(QWidget* frmParent, long lng结帐ID);
    // Cash amount rounded by the host's cent mode of the last opening.
    Currency CentMoney(Currency curMoney) const;
    // Runs a stored-procedure call text (see CorrectionCommands).
    void ExecuteProcedure(const QString& strSQL, const QString& strFormCaption);
    // The patient's outpatient balance row (费用余额, 预交余额); none when
    // the error centre gives up.
    RecordsetPtr Get病人余额(long lng病人ID);

    const correction::BalanceSheet& sheet() const { return sheet_; }
    // The last opening's 确定 was refused because another desk had changed
    // what the dialog read (the opener refreshes what it shows).
    bool refusedByOtherDesk() const { return refused_; }
    bool isVersion10() const { return twin_.version10; }

protected:
    // Only 确定 and 取消 close it (they set mblnUnload first).
    bool canClose(int) override { return mblnUnload; }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmMedicareBalance(bool version10);
    void buildControls();
    bool openSettlement(long lng结帐ID);
    void loadWindow();
    void showRows();
    void focusOnActivation();

    // Money side.
    void ReCalcMoney(bool blnAbsorb);
    void refreshPay();
    void cashChanged();
    bool depositValidate(bool leftByMouse);
    bool depositKey(int key);
    bool cashKey(int key);

    // Grid editing.
    bool editable() const;
    void openEditor(const QString& text, bool selectAll);
    bool editorKey(int key);
    bool commitEditor(bool enter);
    void moveOn(bool enter);
    void enterOnGrid();
    void nextRow();
    void hideEditor();

    // Buttons.
    bool commitPending();
    void okClicked();
    void cancelClicked();
    void unload(bool ok);

    BalanceTwin twin_;
    correction::BalanceSheet sheet_;
    correction::CorrectionCommands commands_;
    correction::CorrectionBasis basis_;  // what the write-back checks again
    long patient_ = 0;                   // the patient of the settlement's payment lines
    bool refused_ = false;
    bool mblnOK = false;
    bool mblnUnload = true;  // false only while an opening runs
    Currency mcur缴款;
    QString depositAccepted_;  // the deposit offset box's last accepted text
    bool validating_ = false;
    correction::CellEditor* editor_ = nullptr;

    QLabel* lblTotal_ = nullptr;
    QLineEdit* txtTotal_ = nullptr;
    QLabel* lblMargin_ = nullptr;
    QLineEdit* txtMargin_ = nullptr;
    QLabel* lblPay_ = nullptr;
    QLineEdit* txtPay_ = nullptr;
    QLabel* lbl预交冲款_ = nullptr;
    QLineEdit* txt预交冲款_ = nullptr;
    ui::FlexGrid* mshBalance_ = nullptr;
    QLabel* lbl缴款_ = nullptr;
    QLineEdit* txt缴款_ = nullptr;
    QLabel* lbl找补_ = nullptr;
    QLineEdit* txt找补_ = nullptr;
    QLabel* lbl本次现金_ = nullptr;
    QLineEdit* txtTmp_ = nullptr;
    QFrame* frame2_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace kv::settlements
