#pragma once
// The list view of the windows: one model of keyed items shown in four view
// styles (large icons, small icons, list, details), with sub-items in the
// further columns, a Tag, ghosting and an image key per item, column sort
// and single or multiple selection.  The details view carries the columns
// and their header.
//
// "The selected item" is the item the operator sees selected: it is the same
// item for every reader at any time, and itemClick comes only after both the
// selection and the current item have moved to it, whether a click or a key
// moved them.  Nothing the operator does empties the selection of a list
// that has items (a click on empty space, Ctrl+Space and Ctrl+click keep the
// selected item); only the window's own select(-1), clear() or removeAt()
// leave it without one.  An item the window selected itself raises itemClick
// once the operator clicks it or presses a key on it.
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QAbstractItemView;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace kv::ui {

class ListView : public QWidget {
    Q_OBJECT
public:
    enum View { LargeIcon = 0, SmallIcon = 1, List = 2, Report = 3 };

    explicit ListView(QWidget* parent = nullptr);
    // A list with these column headers (the first is the items' text).
    explicit ListView(const QStringList& headers, QWidget* parent = nullptr);

    // Image lists: the large and the small image under a key.
    void addImage(const QString& key, const QIcon& large, const QIcon& small);

    int view() const { return view_; }
    void setView(int view);

    // Columns: setHeaders replaces the columns and removes every item.
    void setHeaders(const QStringList& headers);
    int columnCount() const;
    QString columnHeader(int column) const;
    void setColumnWidth(int column, int width);
    void setHeaderHidden(bool hidden);

    // Items (rows of the model, in the order shown).
    int count() const;
    // Appends an item and returns its index; subItems fill columns 1, 2, …
    int add(const QString& key, const QString& text, const QString& iconKey, const QStringList& subItems = {});
    int indexOfKey(const QString& key) const;  // -1 when absent
    void removeAt(int index);
    void clear();
    QString key(int index) const;
    QString text(int index, int column = 0) const;
    void setText(int index, int column, const QString& text);
    QVariant tag(int index) const;
    void setTag(int index, const QVariant& tag);
    bool ghosted(int index) const;
    void setGhosted(int index, bool ghosted);
    QString iconKey(int index) const;
    void setIconKey(int index, const QString& key);

    // Selection.  selectedIndex() is -1 when nothing is selected; with
    // multiple selection it is the current item when that is selected.
    // select() makes the item current and the only one selected (-1 clears
    // the selection) without raising itemClick; the operator's next click or
    // key on that item raises it.
    int selectedIndex() const;
    QString selectedKey() const;
    QList<int> selectedIndexes() const;  // ascending
    void select(int index);
    void ensureVisible(int index);
    void setMultiSelect(bool multiSelect);

    // Sort: once a sort is set, resort() puts the items (after adding them)
    // in order on sortKey() in sortOrder(), and the header shows the sort;
    // before that resort() leaves them in the order they were added.
    int sortKey() const { return sortKey_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setSort(int column, Qt::SortOrder order);
    void resort();

    QStandardItemModel* model() const { return model_; }
    QTreeView* details() const { return details_; }
    QListView* icons() const { return icons_; }
    // The view of the current style.
    QAbstractItemView* currentView() const;

    // For the list's own views: the selected item before an input event, and
    // what the list does after the view has handled it.
    QPersistentModelIndex selectedIndexForInput() const;
    void operatorMoved(const QPersistentModelIndex& before);

signals:
    // The operator made an item the selected one (mouse or keys).
    void itemClick(int index);
    void columnClick(int column);
    void doubleClicked();
    // A key pressed in the list (before the view handles it).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyIcon(int index);
    void selectionMoved();
    void selectQuietly(int index);

    QStandardItemModel* model_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* icons_ = nullptr;
    QTreeView* details_ = nullptr;
    QMap<QString, QIcon> large_, small_;
    int view_ = Report;
    int sortKey_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sorted_ = false;
    bool quiet_ = false;
    // The item the last itemClick made known (a sort keeps it).
    QPersistentModelIndex known_;
};

}  // namespace kv::ui
