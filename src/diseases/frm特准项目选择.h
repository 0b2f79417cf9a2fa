#pragma once
// frm特准项目选择, "特准项目选择": collects charge items (明细 mode) or payment
// big classes of a class by a code range whose bounds are looked up from
// typed text, a selector or the charge-item tree, each with a nature, and on
// 确定 appends the new ones to the editor's list for the mode.
#include "platform/ui/formbase.h"

#include "listimages.h"
#include "platform/core/recordset.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv::diseases {

class SpecialItemTarget;

class frm特准项目选择 : public ui::FormDialog {
public:
    // Shows the picker modally over owner; its only effect is what it
    // appends to the target's list for the mode.
    static void ShowMe(QWidget* owner, long lng险类, bool bln明细, SpecialItemTarget* frmParent);

    frm特准项目选择(QWidget* owner, long lng险类, bool bln明细, SpecialItemTarget* frmParent);

    QLineEdit* Txt开始编码() const { return Txt开始编码_; }
    QLineEdit* Txt结束编码() const { return Txt结束编码_; }
    QPushButton* Cmd开始编码() const { return Cmd开始编码_; }
    QPushButton* Cmd结束编码() const { return Cmd结束编码_; }
    QComboBox* cbo性质() const { return cbo性质_; }
    ListView* lvwDetail() const { return lvwDetail_; }
    QPushButton* CmdAdd() const { return CmdAdd_; }
    QPushButton* CmdDel() const { return CmdDel_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    const QString& mstr已选ID() const { return mstr已选ID_; }

    // The lookups of a code box: by its typed text (Enter), by its "…" button.
    void lookupTyped(QLineEdit* box);
    void lookupButton(QLineEdit* box);
    void addRange();
    void deleteSelected();
    void ok();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InitColumn();
    void Add特准项目(const RecordsetPtr& rs);
    bool Read项目(const QString& id, RecordsetPtr& rs);
    void takeRow(QLineEdit* box, const RecordsetPtr& rs);
    // One row of a statement's rows: the only one, or the operator's choice.
    RecordsetPtr chooseRow(RecordsetPtr rs);
    void updateButtons();

    long 险类_;
    bool 明细_;
    SpecialItemTarget* target_;
    QString mstr已选ID_;

    QLineEdit* Txt开始编码_ = nullptr;
    QLineEdit* Txt结束编码_ = nullptr;
    QPushButton* Cmd开始编码_ = nullptr;
    QPushButton* Cmd结束编码_ = nullptr;
    QComboBox* cbo性质_ = nullptr;
    ListView* lvwDetail_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    QPushButton* CmdAdd_ = nullptr;
    QPushButton* CmdDel_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace kv::diseases
