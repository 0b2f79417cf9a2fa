/*
 * A QTreeView over a QStandardItemModel, used as a flat, read-only list with whole-row, single
 * selection. Each row's column-0 item holds the row's key in Qt::UserRole and its icon key in
 * Qt::UserRole + 1. Rows are addressed by index. Out-of-range indices give an empty string or -1,
 * or do nothing. setViewMode only switches the header, the columns after the first and the icon
 * size.
 */
#include "listview.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>

namespace kv::diseases {

QIcon diseaseIcon(const QString& key) {
    QStyle* s = QApplication::style();
    if (key == QLatin1String("Fix")) return s->standardIcon(QStyle::SP_FileIcon);
    if (key == QLatin1String("FixD")) return s->standardIcon(QStyle::SP_DriveHDIcon);
    if (key == QLatin1String("Common")) return s->standardIcon(QStyle::SP_DirIcon);
    if (key == QLatin1String("CommonD")) return s->standardIcon(QStyle::SP_DirOpenIcon);
    if (key == QLatin1String("Disease")) return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (key == QLatin1String("Limit")) return s->standardIcon(QStyle::SP_DialogApplyButton);
    return {};
}

// The model is parented to the view, so it is deleted with it.
ListView::ListView(const QStringList& headers, QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
    model_->setHorizontalHeaderLabels(headers);
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
}

// Removes all rows but keeps the header labels and the column count.
void ListView::clear() { model_->removeRows(0, model_->rowCount()); }

// Fills one item for each header column. For example, with 3 headers and subItems {"A"}, the row
// is text, "A", "". Sub-items beyond the last column are dropped.
int ListView::add(const QString& key, const QString& text, const QString& icon, const QStringList& subItems) {
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(diseaseIcon(icon), text);
    first->setData(key, Qt::UserRole);
    first->setData(icon, Qt::UserRole + 1);
    row << first;
    for (int c = 1; c < model_->columnCount(); ++c)
        row << new QStandardItem(c - 1 < subItems.size() ? subItems[c - 1] : QString());
    model_->appendRow(row);
    return model_->rowCount() - 1;
}

QString ListView::key(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    return model_->item(row, 0)->data(Qt::UserRole).toString();
}

QString ListView::text(int row, int column) const {
    if (row < 0 || row >= model_->rowCount() || column < 0 || column >= model_->columnCount()) return {};
    return model_->item(row, column)->text();
}

void ListView::setText(int row, int column, const QString& text) {
    if (row < 0 || row >= model_->rowCount() || column < 0 || column >= model_->columnCount()) return;
    model_->item(row, column)->setText(text);
}

// A linear scan: if keys repeat, the first matching row is returned.
int ListView::rowOfKey(const QString& key) const {
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->item(r, 0)->data(Qt::UserRole).toString() == key) return r;
    return -1;
}

// Under single selection there is at most one selected row.
int ListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return rows.first().row();
}

QString ListView::selectedKey() const { return key(selectedRow()); }

QList<int> ListView::selectedRows() const {
    QList<int> out;
    for (const QModelIndex& i : selectionModel()->selectedRows()) out << i.row();
    // The selection model lists rows in the order they were selected, so they are sorted ascending
    // here.
    std::sort(out.begin(), out.end());
    return out;
}

void ListView::selectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row, 0);
    // Makes the row both current and selected across all its columns, replacing any earlier
    // selection.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i);
}

void ListView::removeRow(int row) {
    if (row >= 0 && row < model_->rowCount()) model_->removeRow(row);
}

// Only mode 3 shows the header and columns 1 onward; column 0 is always shown. Mode 0 uses
// 32-pixel icons and every other mode 16.
void ListView::setViewMode(int mode) {
    viewMode_ = mode;
    const bool report = mode == 3;
    setHeaderHidden(!report);
    for (int c = 1; c < model_->columnCount(); ++c) setColumnHidden(c, !report);
    const int size = mode == 0 ? 32 : 16;
    setIconSize(QSize(size, size));
}

}  // namespace kv::diseases
