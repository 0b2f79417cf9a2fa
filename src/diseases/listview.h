#pragma once
// The report lists of the disease windows: a tree view over a flat item
// model (virtualised), rows keyed "K" followed by the record's ID, the first
// column the row's text with its icon, sub-items in the further columns.
#include <QIcon>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>

namespace kv::diseases {

// The pictures of the disease windows' image lists, by key ("Fix", "FixD",
// "Common", "CommonD", "Disease", "Limit").
QIcon diseaseIcon(const QString& key);

class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(const QStringList& headers, QWidget* parent = nullptr);

    QStandardItemModel* items() const { return model_; }
    int count() const { return model_->rowCount(); }
    void clear();
    // Appends a row and returns its index.
    int add(const QString& key, const QString& text, const QString& icon, const QStringList& subItems = {});
    QString key(int row) const;
    QString text(int row, int column = 0) const;
    void setText(int row, int column, const QString& text);
    int rowOfKey(const QString& key) const;  // -1 when absent
    // The selected row, -1 when none.
    int selectedRow() const;
    QString selectedKey() const;
    // Selects the row (current and selected) and scrolls it into view; -1
    // clears the selection.
    void selectRow(int row);
    void removeRow(int row);
    // The rows' selection, for multiple-selection lists.
    QList<int> selectedRows() const;

    // 0 large icons, 1 small icons, 2 list, 3 report: the columns and the
    // header show in the report view only.
    void setViewMode(int mode);
    int viewMode() const { return viewMode_; }

private:
    QStandardItemModel* model_;
    int viewMode_ = 3;
};

}  // namespace kv::diseases
