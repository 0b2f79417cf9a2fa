#pragma once
// frmMedicareReckoning / frmMedicareReckoning9: the inpatient checkout
// correction dialog "医保病人结帐校对" of host versions 10 and 9.  One class;
// the twins differ only in ReckoningTwin (where parameters 9 and 14 come
// from and how 14 is read, and the focus on activation).  Each twin exists
// once per thread and serves every opening.  Modal through the message
// service; it closes only through 确 定 and 取 消.
#include "platform/ui/formbase.h"

#include "reckoningsheet.h"
#include "shared/correction/correctiondialog.h"
#include "shared/correction/correctionmoney.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::checkout {

struct ReckoningTwin {
    bool version10 = true;
    QString formName() const;
    QString parameter9() const;
    QString parameter14() const;
    correction::CentReading centReading() const;
};

class frmMedicareReckoning : public ui::FormDialog {
    Q_OBJECT
public:
    static frmMedicareReckoning& v10();
    static frmMedicareReckoning& v9();

    // Opens checkout lng结帐ID for correction, modally owned by frmParent.
    // True when the corrected checkout was saved.  The version-10 dialog
    // hands the call to the version-9 one when the host is not 10.
    bool ShowMeFromOut(QWidget* frmParent, long lng结帐ID);
    Currency CentMoney(Currency curMoney) const;

    const correction::ReckoningSheet& sheet() const { return sheet_; }
    // The last opening's 确定 was refused because another desk had changed
    // what the dialog read (the opener refreshes what it shows).
    bool refusedByOtherDesk() const { return refused_; }

protected:
    // Only 确定 and 取消 close it (they set mblnUnload first).
    bool canClose(int) override { return mblnUnload; }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmMedicareReckoning(bool version10);
    void buildControls();
    bool openCheckout(long lng结帐ID);
    bool setUp();
    RecordsetPtr Get预交记录();
    void InitDepositGrid();
    void InitMoneyGrid();
    void showDeposits();
    void showMoney();
    void focusOnActivation();

    // `ownDefault`: the amount just committed was the default row's own, so
    // the default row does not absorb the difference.
    void CalcMoney(bool blnInit, bool ownDefault = false);
    void showTotals(const correction::GridSums& sums);
    void cashChanged();
    bool cashKey(int key);

    bool depositEditable() const;
    bool moneyEditable() const;
    void openEditor(ui::FlexGrid* grid, const QString& text, bool selectAll);
    bool editorOnMoney() const;
    bool editorKey(int key);
    bool commitEditor(bool enter);
    bool commitPending();
    void hideEditor();
    void moneyEnter();
    void depositEnter();
    void leaveMoney();
    void scrollTo(ui::FlexGrid* grid, int row);

    void okClicked();
    void unload(bool ok);

    ReckoningTwin twin_;
    correction::ReckoningSheet sheet_;
    correction::CorrectionBasis basis_;  // what the write-back checks again
    bool refused_ = false;
    bool mblnOK = false;
    bool mblnUnload = true;  // false only while an opening runs
    correction::CellEditor* editor_ = nullptr;

    QLabel* lblTotal_ = nullptr;
    QLineEdit* txtTotal_ = nullptr;
    QLabel* lblMargin_ = nullptr;
    QLineEdit* txtMargin_ = nullptr;
    ui::FlexGrid* mshDeposit_ = nullptr;
    ui::FlexGrid* mshMoney_ = nullptr;
    QLabel* lbl预交余额_ = nullptr;
    QLabel* lbl冲预交_ = nullptr;
    QLabel* lbl医保支付_ = nullptr;
    QLabel* lbl应缴_ = nullptr;
    QLabel* lbl本次现金_ = nullptr;
    QLineEdit* txtMoney_ = nullptr;
    QFrame* frame2_ = nullptr;
    QLabel* lbl缴款_ = nullptr;
    QLineEdit* txt缴款_ = nullptr;
    QLabel* lbl找补_ = nullptr;
    QLineEdit* txt找补_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace kv::checkout
