#pragma once
// frmPubSel: the general picker for one row of a query, shown as a flat
// list (style 0), a tree (style 1) or a tree of group rows beside the list
// of the leaf rows under the chosen group (style 2).  The result is the
// query's own recordset, filtered to the chosen row; null when nothing was
// chosen.
#include "platform/ui/formbase.h"
#include <QHash>

#include "platform/core/recordset.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv::ui {
class ListView;
}

namespace kv::dialogs {

class frmPubSel : public ui::FormDialog {
    Q_OBJECT
public:
    // bytStyle: 0 list, 1 tree, 2 tree and list.  bln末级 (style 1): only
    // leaf rows (末级 = 1) may be accepted.  strSeek: text to preselect.
    // strNote: the prompt (empty keeps the default).  blnMessage: report an
    // empty result.  blnOne: a single row is returned without the window
    // (always so when the statement holds "%").
    static RecordsetPtr ShowSelect(QWidget* frmParent, const QString& strSQL, int bytStyle,
                                   const QString& strTitle, bool bln末级, const QString& strSeek = QString(),
                                   const QString& strNote = QString(), bool blnMessage = true,
                                   bool blnOne = false);

    explicit frmPubSel(QWidget* parent = nullptr);
    ~frmPubSel() override;

    // Controls, for tests.
    QTreeWidget* tvw_s() const { return tvw_; }
    ui::ListView* lvw() const { return lvw_; }
    QFrame* pic() const { return pic_; }
    QLineEdit* txtFind() const { return txtFind_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QLabel* lblInfo() const { return lblInfo_; }
    RecordsetPtr working() const { return rs_; }

    // The tree node with key "Root" or "_" + ID; nullptr when absent.
    QTreeWidgetItem* node(const QString& key) const { return nodes_.value(key); }
    // What a click on a tree node, a list row (by its index) and a column
    // header of the list does.
    void clickNode(QTreeWidgetItem* node);
    void clickItem(int index);
    void clickColumn(int column);
    // Drags the splitter by `dx` pixels; false when refused.
    bool dragSplitter(int dx);
    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return sortDesc_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Every close saves the placement; any but 确定 leaves nothing chosen.
    void closing(int result) override;

private:
    void load();
    void buildColumns();
    void fillList();
    void acceptChoice();
    void search(const QString& text);
    void layoutControls();
    QTreeWidgetItem* addNode(bool seek);
    QString idFilter(const QString& field, const QString& value) const;
    void subKeys(QTreeWidgetItem* node, QStringList& out) const;
    void installKeyPreview();

    QWidget* picInfo_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QTreeWidget* tvw_ = nullptr;
    QFrame* pic_ = nullptr;
    ui::ListView* lvw_ = nullptr;
    QWidget* picBack_ = nullptr;
    QWidget* picCmd_ = nullptr;
    QLabel* lblFind_ = nullptr;
    QLineEdit* txtFind_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;

    int style_ = 0;
    QString title_, note_, seek_;
    bool leafOnly_ = false;
    RecordsetPtr rs_;
    QString lastNode_;
    QHash<QString, QTreeWidgetItem*> nodes_;
    QStringList listFields_;
    int sortColumn_ = 0;
    bool sortDesc_ = false;
    int dragStartX_ = -1;
    bool closedByOk_ = false;
};

}  // namespace kv::dialogs
