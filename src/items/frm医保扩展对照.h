#pragma once
// frm医保扩展对照 ("设置辅助编码"): the auxiliary codes of one charge item for
// one insurance class.  Each code is an item of the centre's catalogue filed
// under an auxiliary class (医保对照类别) with a free remark; the codes are
// written only through KV_医保对照明细_Modify and KV_医保对照明细_Delete,
// run directly on the host connection.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>

#include "platform/core/recordset.h"
#include "shared/loadedrows.h"
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv::ui {
class ListView;
}

namespace kv::items {

// The listing of the auxiliary codes of one charge item (the window's panel
// and the editor's list use the same statement).
QString AdvanceQuery(int 险类, long 收费细目ID);
// The call texts of the two procedures; texts have their apostrophes doubled.
QString AdvanceModifyCall(int 险类, long 收费细目ID, long 类别, const QString& code, const QString& note);
QString AdvanceDeleteCall(int 险类);
QString AdvanceDeleteCall(int 险类, long 收费细目ID);
QString AdvanceDeleteCall(int 险类, long 收费细目ID, const QString& code);
// Runs a call text on the connection's procedure path under the error
// convention; false when the error centre gave up.
bool RunAdvanceCall(const QString& callText);

class frm医保扩展对照 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names.
public:
    static constexpr const char* kCaption = "设置辅助编码";

    // Loads and shows the editor modally; returns when it is closed.
    static void ShowEditor(std::int16_t int险类, long lng收费细目ID);

    frm医保扩展对照(std::int16_t int险类, long lng收费细目ID, QWidget* parent = nullptr);

    QLineEdit* txt项目信息() const { return txt项目信息_; }
    QLineEdit* txt医保项目信息() const { return txt医保_; }
    QPushButton* cmd医保项目信息() const { return cmd医保_; }
    QComboBox* cbo类别() const { return cbo类别_; }
    QLineEdit* txt说明() const { return txt说明_; }
    ui::ListView* lvwAdvance() const { return lvw_; }
    QPushButton* button(const char* objectName) const;
    // The code chosen by a search or by the shown row ("" = none).
    const QString& chosenCode() const { return chosen_; }

    // Procedures reachable for tests.
    void SetEditState(bool edit);
    void Load扩展编码();
    void ShowRow();
    void Search();
    void cmd新增_Click();
    void cmd修改_Click();
    void cmd保存_Click();
    void cmd取消_Click();
    void cmd删除_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load();
    void take(const RecordsetPtr& rs);

    std::int16_t mint险类_ = 0;
    long mlng收费细目ID_ = 0;
    QLineEdit* txt项目信息_;
    QLineEdit* txt医保_;
    QPushButton* cmd医保_;
    QComboBox* cbo类别_;
    QLineEdit* txt说明_;
    ui::ListView* lvw_;
    QString chosen_;
    // Each listed code as stored when the list was loaded (list order).
    std::vector<LoadedRows> listed_;
    // Inside the caller's unit of work: "" while listed row `row` is stored
    // as listed, else the message saying another desk changed or deleted it.
    QString changedSinceListed(int row) const;
    // The list row 修改 edits; -1 for 新增.
    int editedRow_ = -1;
};

}  // namespace kv::items
