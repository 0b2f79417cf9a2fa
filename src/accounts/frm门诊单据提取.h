#pragma once
// frm门诊单据提取 ("门诊单据结算"): outpatient bills the hospital has
// already charged, settled with the insurance centre afterwards: load the
// bills by number or checkout ID, verify the card, upload and pre-settle,
// then settle with the remark "过后报销".
#include "platform/ui/formbase.h"
#include <optional>

#include "platform/core/recordset.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kv::ui {
class FlexGrid;
}

namespace kv::accounts {

class frm门诊单据提取 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII.
public:
    // Shows the window modally without owner.
    static void ShowBills();

    explicit frm门诊单据提取(QWidget* parent = nullptr);
    ~frm门诊单据提取() override;

    void bindata();
    void setMsh();
    void verify();
    void upload();
    void pay();
    void cancel();

    QComboBox* Combo1() const { return combo1_; }
    QLineEdit* Text5() const { return text5_; }
    ui::FlexGrid* mshflex() const { return mshflex_; }
    ui::FlexGrid* msh2() const { return msh2_; }
    ui::FlexGrid* msh病人信息() const { return msh病人信息_; }
    QPushButton* Command3() const { return command3_; }
    QPushButton* Command2() const { return command2_; }
    QPushButton* Command4() const { return command4_; }
    QPushButton* cmdCancle() const { return cmdCancle_; }
    const QString& billList() const { return mstr单据串_; }
    const QString& patient() const { return mstr病人ID_; }
    bool verified() const { return mbln验证_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Every close keeps the way of extraction and drops the verified patient.
    void closing(int result) override;

private:
    void clearGrids();
    QString byList(const QString& column) const;

    int mint提取方式_ = 0;
    QString mstr单据串_, mstr提取单据_, mstr病人ID_, mstr姓名_;
    bool mbln验证_ = false;
    RecordsetPtr mrs单据_;

    QComboBox* combo1_ = nullptr;
    QLineEdit* text5_ = nullptr;
    ui::FlexGrid* mshflex_ = nullptr;
    ui::FlexGrid* msh2_ = nullptr;
    ui::FlexGrid* msh病人信息_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* cmdCancle_ = nullptr;
    QStatusBar* sb_ = nullptr;
};

// The typed numbers as the SQL list of the load: each item between
// apostrophes (doubled inside), blank items skipped; in checkout mode every
// item must be digits after trimming (nullopt otherwise).
std::optional<QString> BillList(const QString& text, int mode);

}  // namespace kv::accounts
