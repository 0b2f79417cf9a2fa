#pragma once
// The class list: one model shown in four view styles (large icons, small
// icons, list, details), with keyed items, sub-items, a Tag per item,
// ghosting, an icon key per item and column sort.  The details view is the
// one that carries the columns; the window-state store keeps its columns when
// the list's Tag property is "可变化的".
#include <QIcon>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace kv::classes {

class ListView : public QWidget {
    Q_OBJECT
public:
    enum View { LargeIcon = 0, SmallIcon = 1, List = 2, Report = 3 };

    explicit ListView(QWidget* parent = nullptr);

    // Image lists: large and small images under keys.
    void addImage(const QString& key, const QIcon& large, const QIcon& small);

    int view() const { return view_; }
    void setView(int view);

    // Items (rows of the model, in the order shown).
    int count() const;
    int add(const QString& key, const QString& text, const QString& iconKey);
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

    // Selection: -1 when none.  select() does not raise itemClick.
    int selectedIndex() const;
    void select(int index);
    void ensureVisible(int index);

    // Columns: header texts (the details view's).
    int columnCount() const;
    QString columnHeader(int column) const;

    // Sort: kept sorted on sortKey() in sortOrder() (Qt::AscendingOrder …).
    int sortKey() const { return sortKey_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setSort(int column, Qt::SortOrder order);
    void resort();

    QStandardItemModel* model() const { return model_; }
    QTreeView* details() const { return details_; }
    QListView* icons() const { return icons_; }

signals:
    // An item chosen by the operator (mouse or keys).
    void itemClick(int index);
    void columnClick(int column);
    void doubleClicked();
    // A key pressed in the list (before the view handles it).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyIcon(int index);
    QWidget* current() const;

    QStandardItemModel* model_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* icons_ = nullptr;
    QTreeView* details_ = nullptr;
    QMap<QString, QIcon> large_, small_;
    int view_ = Report;
    int sortKey_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool quiet_ = false;
};

}  // namespace kv::classes
