#pragma once
// frm保险病种编辑, "保险病种编辑": adds and modifies the insurance diseases of
// one class with their kind, own cap and special items (payment big classes
// and charge items, each with its nature).  A save writes the disease and
// every special item in one transaction and updates the catalogue window's
// disease list through its DiseaseListTarget.
#include "platform/ui/formbase.h"
#include <array>
#include <functional>

#include "listimages.h"
#include "shared/loadedrows.h"
#include "targets.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace kv::diseases {

class frm保险病种编辑 : public ui::FormDialog, public SpecialItemTarget {
public:
    // Shows the dialog modally over owner: strID "" adds diseases of the
    // class, else modifies that disease.  True when at least one save
    // succeeded.  A failing read at opening, once the error centre gave up,
    // returns False without showing the dialog.
    static bool 编辑病种(QWidget* owner, DiseaseListTarget* list, long lng险类, const QString& strID);

    // What the 选择 button opens: the special-item picker, handed the class,
    // the mode and this dialog as the list target.  Replaceable for tests.
    using PickerFn = std::function<void(QWidget* owner, long 险类, bool 明细, SpecialItemTarget* target)>;
    static void setPicker(PickerFn picker);

    frm保险病种编辑(QWidget* owner, DiseaseListTarget* list, long 险类, const QString& id);

    // Controls, by their names.
    QLineEdit* txtEdit(int index) const { return txtEdit_[index]; }
    QCheckBox* chk封顶线() const { return chk封顶线_; }
    QLineEdit* txt封顶线() const { return txt封顶线_; }
    QRadioButton* opt类别(int index) const { return opt类别_[index]; }
    QTabBar* SSTab() const { return SSTab_; }
    ListView* lvw大类() const { return lvw大类_; }
    ListView* Lvw明细() const { return Lvw明细_; }
    QPushButton* CmdAdd() const { return CmdAdd_; }
    QPushButton* CmdDel() const { return CmdDel_; }
    QPushButton* CmdClear() const { return CmdClear_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    bool changed() const { return changed_; }
    bool saved() const { return saved_; }

    // Reads the disease (modifying) or proposes the next code (adding);
    // false when a read failed and the error centre gave up, or the disease
    // is no longer stored (said, and the catalogue list read again).
    bool load();
    void ok();
    bool IsValid();
    bool Save病种();
    void tabClicked(int tab);
    void pick();
    void clearSelected();
    void clearAll();
    // 取消 and Esc: asks when something changed.

    // SpecialItemTarget.
    int appendSpecialItems(bool 明细, const std::vector<SpecialItemEntry>& entries) override;

protected:
    // Unsaved edits ask before any close but 确定.
    bool canClose(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ListView* workingList() const;
    void capToggled(bool on);
    // The disease being modified is gone: says so over `over` and has the
    // catalogue list read again.
    void diseaseGone(QWidget* over);
    void proposeCode();
    void addEntry(bool 明细, long id, const QString& code, const QString& name, const QString& strength,
                  const QString& nature);

    DiseaseListTarget* list_;
    long 险类_;
    QString id_;
    bool saved_ = false;
    bool changed_ = false;
    bool closing_ = false;
    bool gone_ = false;  // the disease being modified is no longer stored
    // The disease and its special items as read: the save writes over them
    // only while they are still so.
    LoadedRows loaded_, loadedItems_;

    std::array<QLineEdit*, 3> txtEdit_{};
    // The texts as read from the database (trimmed): a box still holding
    // its stored text is not checked for characters the operator may not
    // type.
    std::array<QString, 3> storedText_{};
    std::array<QLabel*, 3> lblEdit_{};
    QGroupBox* fra基本_ = nullptr;
    QGroupBox* Fra类别_ = nullptr;
    QCheckBox* chk封顶线_ = nullptr;
    QLineEdit* txt封顶线_ = nullptr;
    std::array<QRadioButton*, 3> opt类别_{};
    QTabBar* SSTab_ = nullptr;
    QGroupBox* fra大类_ = nullptr;
    QGroupBox* Fra明细_ = nullptr;
    ListView* lvw大类_ = nullptr;
    ListView* Lvw明细_ = nullptr;
    QPushButton* CmdAdd_ = nullptr;
    QPushButton* CmdDel_ = nullptr;
    QPushButton* CmdClear_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
};

}  // namespace kv::diseases
