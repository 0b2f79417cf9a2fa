#pragma once
// frm保险项目选择 ("医保项目选择"): picks one item of the insurance centre's
// catalogue.  The centre's big classes are listed on the left, the items of
// the selected big class on the right (model-based: one big class can hold
// tens of thousands of items).  The code last confirmed and each list's sort
// are remembered for the next opening on the same thread.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>
#include <vector>
#include <functional>

#include "platform/core/recordset.h"

#include "platform/print/print_objects.h"

class QLineEdit;
class QPushButton;
class QTreeView;

namespace kv::ui {
class ListView;
}

namespace kv::items {

class DetailModel;

// The catalogue statement: the seven values of the annotation ("a|b|…|",
// value k between the (k-1)-th and the k-th bar, empty without its closing
// bar) computed in the database.
QString CatalogueStatement();

class frm保险项目选择 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names.
public:
    static constexpr const char* kCaption = "医保项目选择";

    // Shows the catalogue of class int险类; true with the confirmed code in
    // strCode, false (strCode unchanged) when cancelled or given up.
    static bool GetCode(QString& strCode, std::int16_t int险类);
    // What the thread remembers between openings.
    static QString& mstrCode();
    // Forgets the code and the sort memory (a new session of the thread).
    static void ResetMemory();

    explicit frm保险项目选择(std::int16_t int险类, QWidget* parent = nullptr);
    ~frm保险项目选择() override;

    ui::ListView* lvwClass() const { return lvwClass_; }
    QTreeView* lvwDetail() const { return lvwDetail_; }
    QLineEdit* txtFind() const { return txtFind_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    // The code of the selected item ("" = none).
    QString selectedCode() const;
    bool mblnOK() const { return mblnOK_; }

    bool load();  // the queries, the lists and the positioning
    void FillDetail();
    void Find(const QString& text);
    void SortDetail(int column);
    void SortClass(int column);
    void Confirm();
    // The item list's print object and its print command.
    print::kvPrintLvw printObject() const;
    void cmdPrint_Click();
    // The catalogue refresh behind the hidden 更新明细.  The component holds
    // no reader of the centre's catalogue: the refresh writes only when a
    // reader is set here (tests); it fills the work table (CLASSCODE, CODE,
    // NAME, PY, MEMO) and returns true when it read it.
    using CatalogueReader = std::function<bool(RecordsetPtr& work)>;
    static void setCatalogueReader(CatalogueReader reader);
    void cmdRequery_Click();
    // Whether a download of class lng险类 should be incremental: asked only
    // when the class already has catalogue rows (the refresh does not ask).
    bool Ask增量下载(long lng险类);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void selectDetailRow(int row);

    std::int16_t mint险类_ = 0;
    bool mblnOK_ = false;
    ui::ListView* lvwClass_;
    QTreeView* lvwDetail_;
    DetailModel* model_;
    QLineEdit* txtFind_;
    QPushButton* cmdPrint_;
    QPushButton* cmdRequery_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace kv::items
