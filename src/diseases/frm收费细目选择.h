#pragma once
// frm收费细目选择, "收费细目": picks one charge item from a tree of the charge
// classes and their item hierarchy; a class's items are read when it is
// first expanded.  Withdrawn items are not shown.
#include "platform/ui/formbase.h"

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace kv::diseases {

class frm收费细目选择 : public ui::FormDialog {
public:
    // Shows the tree modally; True with the chosen item's ID, code and name
    // when an item ("Item" node) was confirmed, else False with the three
    // left as they were.
    static bool ShowTree(QString& strID, QString& str编码, QString& str名称);

    frm收费细目选择();
    QTreeView* tvw() const { return tvw_; }
    QStandardItemModel* nodes() const { return model_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    // The node of a key ("C5", "_8101"), nullptr when absent.
    QStandardItem* node(const QString& key) const;
    // Expands a node as the operator would (reads a class's items once).
    void expandNode(QStandardItem* node);
    // Selects the node (current) in the tree.
    void selectNode(QStandardItem* node);
    void confirm();
    bool loadClasses();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Every close saves the size and position.
    void closing(int result) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void expanded(const QModelIndex& index);

    QTreeView* tvw_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QString id_, code_, name_;
    bool confirmed_ = false;
    bool nodeClicked_ = false;
};

}  // namespace kv::diseases
