#pragma once
// frm医保项目选择 ("医保项目选择"): chooses one of the insurance codes set up
// for one charge item.  The caller hands the candidates (编码, 名称, 说明)
// as a recordset and the charge item's 收费细目.ID.
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QLabel;
class QPushButton;

namespace kv::ui {
class ListView;
}

namespace kv::items {

class frm医保项目选择 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names (nothing here needs it).
public:
    // Shows the dialog modally; the chosen 编码, or "" when it was closed
    // without a confirmed choice.  The recordset is read from its current
    // row to its end and left there.
    static QString ShowSelect(RecordsetPtr rsData, long lng收费细目ID);

    frm医保项目选择(RecordsetPtr rsData, long lng收费细目ID, QWidget* parent = nullptr);

    ui::ListView* lvwSelect() const { return lvwSelect_; }
    QLabel* lab项目信息() const { return lab项目信息_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    const QString& mstrResult() const { return mstrResult_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load();
    void confirm();

    QLabel* lblNote_;
    QLabel* lab项目信息_;
    ui::ListView* lvwSelect_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    QString mstrResult_;
    RecordsetPtr mrsData_;
    long mlng收费细目ID_ = 0;
};

}  // namespace kv::items
