#pragma once
// frm保险项目查找 ("医保项目查找"): finds a charge item by code, name, short
// code or matched insurance code and takes the item matching window to it
// (its class node in the tree, its row current and top in the grid).
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::items {

class frm保险项目;

// The search statement.  `texts` are the boxes 编码, 名称, 简码, 医保编码
// as typed; `anywhere` is 任意匹配; `allCategories` is 所有收费类别.
QString FinderStatement(const QString texts[4], bool anywhere, bool allCategories, const QString& category,
                        int 险类);

class frm保险项目查找 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names (nothing here needs it).
public:
    // Shows the dialog modally over the matching window.
    static void ShowMe(frm保险项目* owner);

    explicit frm保险项目查找(frm保险项目* owner);

    QLineEdit* txtEdit(int i) const { return txt_[i]; }
    QRadioButton* optMatch(int i) const { return optMatch_[i]; }
    QRadioButton* optClass(int i) const { return optClass_[i]; }
    QLabel* lbl结果() const { return lbl结果_; }
    QPushButton* cmdFind() const { return cmdFind_; }
    QPushButton* cmdExit() const { return cmdExit_; }
    const RecordsetPtr& mrsFind() const { return mrsFind_; }

    void cmdFind_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void closeResult();
    bool CheckInput();
    void LocateNext();
    // The tree key of the current found row; "" to stop silently.
    QString nodeKey();

    frm保险项目* owner_;
    QLineEdit* txt_[4] = {};
    QRadioButton* optMatch_[2] = {};
    QRadioButton* optClass_[2] = {};
    QLabel* lbl结果_ = nullptr;
    QPushButton* cmdFind_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    QPushButton* cmdExit_ = nullptr;
    RecordsetPtr mrsFind_;
    int mint险类_ = 0;
    bool mblnVersion10_ = false;
    QString category_;
};

}  // namespace kv::items
