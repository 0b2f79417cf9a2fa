/*
 * Keeps every item in one QStandardItemModel shown by two stacked views, an icon/list view and a
 * details tree, which share a single selection model, so switching style never changes what is
 * selected. The key, tag, image key and ghosting of an item live in custom roles on the first cell
 * of its row. Operator input reaches the views through OperatorView, which takes the selected item
 * before each press, release or key and hands it to operatorMoved afterwards. selectionMoved then
 * raises itemClick once the current item and the selection agree. Changes the list makes itself
 * set quiet_, so the selection signals they cause raise nothing.
 */
#include "listview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "workinprogress.h"

namespace kv::ui {

namespace {

// Per-item data sits on column 0 of each row under these roles; the other columns hold only
// sub-item text.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int TagRole = Qt::UserRole + 2;
constexpr int IconKeyRole = Qt::UserRole + 3;
constexpr int GhostRole = Qt::UserRole + 4;

// The operator's input on one of the list's views.  A press on empty space
// only takes the focus: the selected item stays selected, as on the host's
// list control.  Any other press or key is handled by the view, and the list
// then checks what it left (see ListView::operatorMoved).
template <typename View>
class OperatorView : public View {
public:
    OperatorView(ListView* list, QWidget* parent) : View(parent), list_(list) {}

protected:
    // A press that hits no item never reaches the view, so it cannot clear the selection or start
    // a drag selection; pressOnEmpty_ then also swallows the moves and the release that follow it.
    void mousePressEvent(QMouseEvent* e) override {
        if (!this->indexAt(e->position().toPoint()).isValid()) {
            pressOnEmpty_ = true;
            this->setFocus(Qt::MouseFocusReason);
            e->accept();
            return;
        }
        pressOnEmpty_ = false;
        // The selected item is taken before the view acts, so operatorMoved can put it back if the
        // view's handling left nothing selected.
        const QPersistentModelIndex before = list_->selectedIndexForInput();
        View::mousePressEvent(e);
        list_->operatorMoved(before);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // With the left button held after an empty-space press, moves are dropped so the view
        // cannot extend a selection from that press.
        if (pressOnEmpty_ && (e->buttons() & Qt::LeftButton)) return;
        View::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (pressOnEmpty_) {
            pressOnEmpty_ = false;
            e->accept();
            return;
        }
        // A release can also move the selection in the view, so the same before-and-after check
        // runs here.
        const QPersistentModelIndex before = list_->selectedIndexForInput();
        View::mouseReleaseEvent(e);
        list_->operatorMoved(before);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const QPersistentModelIndex before = list_->selectedIndexForInput();
        View::keyPressEvent(e);
        // A moving key at the end of the list is refused by the view but is
        // still a key on the item.
        static const QList<int> moving{Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Left,    Qt::Key_Right,
                                       Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
        // A key the view neither accepted nor counts as moving is taken to have moved nothing, and
        // no check runs.
        if (e->isAccepted() || moving.contains(e->key())) list_->operatorMoved(before);
    }

private:
    ListView* list_;
    // Set by a press on empty space and cleared by the release that ends it; in between,
    // left-button drags are ignored.
    bool pressOnEmpty_ = false;
};

}  // namespace

// Both views are children of the stack and use the same model; from here on,
// icons_->selectionModel() is the one selection every method reads and writes.
ListView::ListView(QWidget* parent) : QWidget(parent) {
    model_ = new QStandardItemModel(0, 0, this);
    stack_ = new QStackedWidget(this);
    icons_ = new OperatorView<QListView>(this, stack_);
    icons_->setObjectName(QStringLiteral("icons"));
    icons_->setModel(model_);
    details_ = new OperatorView<QTreeView>(this, stack_);
    details_->setObjectName(QStringLiteral("details"));
    details_->setModel(model_);
    details_->setSelectionModel(icons_->selectionModel());  // one selection for every style
    details_->setRootIsDecorated(false);
    details_->setUniformRowHeights(true);
    details_->setAllColumnsShowFocus(true);
    details_->setIconSize(QSize(16, 16));
    details_->header()->setSectionsClickable(true);
    details_->header()->setSortIndicatorShown(false);
    stack_->addWidget(icons_);
    stack_->addWidget(details_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    // Header clicks are forwarded unchanged as columnClick; the sort itself only changes through
    // setSort.
    connect(details_->header(), &QHeaderView::sectionClicked, this, &ListView::columnClick);
    // A mouse press moves the current item first and the selection after it;
    // a key moves both at once.  The item is made known once both are on it.
    connect(icons_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { selectionMoved(); });
    connect(icons_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionMoved(); });
    // Both views get the same behaviour: no in-place editing, whole rows selected, and one item at
    // a time unless setMultiSelect widens it.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        // A double click on empty space gives an invalid index and raises nothing.
        connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
            if (i.isValid()) emit doubleClicked();
        });
        // The filter lets eventFilter raise keyDown for every key press in either view before the
        // view handles it.
        v->installEventFilter(this);
    }
    // The list takes the focus as its view does: a label's access key (the
    // list as its buddy) and setFocus reach the view shown.
    setFocusPolicy(Qt::StrongFocus);
    // setView also sets the focus proxy, so the list starts in the details style with its focus
    // going to the details view.
    setView(Report);
}

ListView::ListView(const QStringList& headers, QWidget* parent) : ListView(parent) {
    setHeaders(headers);
}

// Replacing the images under a key that is already in use updates every item that uses it, at the
// cost of a pass over all rows.
void ListView::addImage(const QString& key, const QIcon& large, const QIcon& small) {
    large_[key] = large;
    small_[key] = small;
    for (int i = 0; i < count(); ++i) applyIcon(i);
}

void ListView::setView(int view) {
    // Any value outside LargeIcon..Report falls back to Report; for example, setView(7) shows the
    // details view.
    view_ = view < LargeIcon || view > Report ? Report : view;
    QWidget* had = stack_->currentWidget();
    // Whether the outgoing view had the focus is read before the switch, so the view shown next
    // can take the focus over.
    const bool focused = had && had->hasFocus();
    if (view_ == Report) {
        stack_->setCurrentWidget(details_);
    } else {
        // One QListView serves three styles: LargeIcon is icon mode with 32-pixel images on a 96
        // by 64 grid; SmallIcon flows left to right with 16-pixel images and 4 pixels of spacing;
        // List flows top to bottom, wrapping into columns.
        icons_->setViewMode(view_ == LargeIcon ? QListView::IconMode : QListView::ListMode);
        icons_->setIconSize(view_ == LargeIcon ? QSize(32, 32) : QSize(16, 16));
        icons_->setFlow(view_ == List ? QListView::TopToBottom : QListView::LeftToRight);
        icons_->setWrapping(true);
        icons_->setResizeMode(QListView::Adjust);
        icons_->setGridSize(view_ == LargeIcon ? QSize(96, 64) : QSize());
        icons_->setSpacing(view_ == SmallIcon ? 4 : 0);
        icons_->setMovement(QListView::Static);
        stack_->setCurrentWidget(icons_);
    }
    // The focus proxy follows the shown view, so setFocus on the list and a buddy label's access
    // key both reach it.
    setFocusProxy(stack_->currentWidget());
    // The image set depends on the style (the large images only in LargeIcon), so every item's
    // icon is chosen again.
    for (int i = 0; i < count(); ++i) applyIcon(i);
    if (focused) stack_->currentWidget()->setFocus();
}

QAbstractItemView* ListView::currentView() const {
    return view_ == Report ? static_cast<QAbstractItemView*>(details_) : static_cast<QAbstractItemView*>(icons_);
}

void ListView::setHeaders(const QStringList& headers) {
    // Clearing the model also drops its header labels, which are set again afterwards; quiet_
    // keeps the selection signals this causes from raising itemClick.
    quiet_ = true;
    model_->clear();
    model_->setColumnCount(int(headers.size()));
    model_->setHorizontalHeaderLabels(headers);
    quiet_ = false;
}

int ListView::columnCount() const {
    return model_->columnCount();
}

QString ListView::columnHeader(int column) const {
    const QStandardItem* h = model_->horizontalHeaderItem(column);
    return h ? h->text() : QString();
}

void ListView::setColumnWidth(int column, int width) {
    details_->setColumnWidth(column, width);
}

void ListView::setHeaderHidden(bool hidden) {
    details_->setHeaderHidden(hidden);
}

int ListView::count() const {
    return model_->rowCount();
}

int ListView::add(const QString& key, const QString& text, const QString& iconKey, const QStringList& subItems) {
    // An item added to a list with no headers creates one column, so its text has a place to go.
    if (model_->columnCount() == 0) model_->setColumnCount(1);
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(text);
    first->setData(key, KeyRole);
    // A new item starts with tag 0 and is not ghosted.
    first->setData(0, TagRole);
    first->setData(iconKey, IconKeyRole);
    first->setData(false, GhostRole);
    row << first;
    // Sub-items fill columns 1 onward; extra sub-items are dropped and missing ones become empty
    // cells. For example, with 3 columns and subItems {"a"}, the row is text, "a", "".
    for (int c = 1; c < model_->columnCount(); ++c)
        row << new QStandardItem(c - 1 < subItems.size() ? subItems[c - 1] : QString());
    model_->appendRow(row);
    // The item is always appended at the end; nothing is sorted until resort runs.
    const int index = model_->rowCount() - 1;
    applyIcon(index);
    return index;
}

int ListView::indexOfKey(const QString& key) const {
    for (int i = 0; i < count(); ++i)
        if (model_->item(i, 0)->data(KeyRole).toString() == key) return i;
    return -1;
}

void ListView::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    // Removing a row shifts every later index, so the selection and the current item are cleared
    // outright rather than left on a neighbour, and nothing is raised.
    quiet_ = true;
    model_->removeRow(index);
    icons_->selectionModel()->clearSelection();
    icons_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    quiet_ = false;
}

void ListView::clear() {
    quiet_ = true;
    // Unlike setHeaders, this keeps the columns and their headers.
    model_->removeRows(0, model_->rowCount());
    quiet_ = false;
}

QString ListView::key(int index) const {
    return index >= 0 && index < count() ? model_->item(index, 0)->data(KeyRole).toString() : QString();
}

QString ListView::text(int index, int column) const {
    if (index < 0 || index >= count() || column < 0 || column >= model_->columnCount()) return QString();
    const QStandardItem* it = model_->item(index, column);
    return it ? it->text() : QString();
}

void ListView::setText(int index, int column, const QString& text) {
    if (index < 0 || index >= count() || column < 0 || column >= model_->columnCount()) return;
    QStandardItem* it = model_->item(index, column);
    // A cell may have no item yet; one is created so the text can be set.
    if (!it) {
        it = new QStandardItem;
        model_->setItem(index, column, it);
    }
    it->setText(text);
}

QVariant ListView::tag(int index) const {
    return index >= 0 && index < count() ? model_->item(index, 0)->data(TagRole) : QVariant();
}

void ListView::setTag(int index, const QVariant& tag) {
    if (index >= 0 && index < count()) model_->item(index, 0)->setData(tag, TagRole);
}

bool ListView::ghosted(int index) const {
    return index >= 0 && index < count() && model_->item(index, 0)->data(GhostRole).toBool();
}

void ListView::setGhosted(int index, bool ghosted) {
    if (index < 0 || index >= count()) return;
    model_->item(index, 0)->setData(ghosted, GhostRole);
    // A ghosted row takes the list palette's disabled text brush in every cell that has an item.
    const QBrush brush = ghosted ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();
    for (int c = 0; c < model_->columnCount(); ++c)
        if (QStandardItem* it = model_->item(index, c)) it->setForeground(brush);
    applyIcon(index);
}

QString ListView::iconKey(int index) const {
    return index >= 0 && index < count() ? model_->item(index, 0)->data(IconKeyRole).toString() : QString();
}

void ListView::setIconKey(int index, const QString& key) {
    if (index < 0 || index >= count()) return;
    model_->item(index, 0)->setData(key, IconKeyRole);
    applyIcon(index);
}

void ListView::applyIcon(int index) {
    QStandardItem* it = model_->item(index, 0);
    const QString key = it->data(IconKeyRole).toString();
    // An image key with no entry in the set for this style gives a null icon, and the item shows
    // none.
    const QIcon icon = (view_ == LargeIcon ? large_ : small_).value(key);
    if (icon.isNull()) {
        it->setIcon(QIcon());
        return;
    }
    const int side = view_ == LargeIcon ? 32 : 16;
    // A ghosted item shows its image greyed.
    it->setIcon(it->data(GhostRole).toBool() ? QIcon(icon.pixmap(side, side, QIcon::Disabled)) : icon);
}

QList<int> ListView::selectedIndexes() const {
    QList<int> rows;
    // When whole rows are selected, each cell of a row is a selected index, so rows are
    // deduplicated before sorting.
    for (const QModelIndex& i : icons_->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row())) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ListView::selectedIndex() const {
    const QItemSelectionModel* selection = icons_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    // The current item wins when it is selected; otherwise the lowest selected row is taken. For
    // example, with rows 2 and 5 selected, the result is 5 when the current item is on 5 and 2
    // when it is on an unselected row 7.
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) return current.row();
    const QList<int> rows = selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first();
}

QString ListView::selectedKey() const {
    return key(selectedIndex());
}

void ListView::select(int index) {
    selectQuietly(index);
    // The window chose the item itself: the operator's next click or key on
    // it is news to the window.
    known_ = QPersistentModelIndex();
}

void ListView::selectQuietly(int index) {
    quiet_ = true;
    if (index < 0 || index >= count()) {
        // Only the selection is cleared here; the current item stays where it was.
        icons_->selectionModel()->clearSelection();
    } else {
        const QModelIndex item = model_->index(index, 0);
        // ClearAndSelect with Rows makes this the only selected row and moves the current item to
        // it in one step.
        icons_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    quiet_ = false;
}

void ListView::selectionMoved() {
    // Signals caused by the list's own changes are ignored.
    if (quiet_) return;
    const int index = selectedIndex();
    // Waits until the current item and the selected item are on the same row: a press that has
    // moved only one of them raises nothing yet.
    if (index < 0 || icons_->selectionModel()->currentIndex().row() != index) return;
    const QModelIndex item = model_->index(index, 0);
    // known_ allows one itemClick per item: the second of the two selection signals, or a repeat
    // click on the same item, finds that item already known.
    if (known_ == item) return;
    known_ = item;
    emit itemClick(index);
}

QPersistentModelIndex ListView::selectedIndexForInput() const {
    const int index = selectedIndex();
    return index < 0 ? QPersistentModelIndex() : QPersistentModelIndex(model_->index(index, 0));
}

void ListView::operatorMoved(const QPersistentModelIndex& before) {
    // Nothing the operator does leaves a list with items without a selected
    // one (Ctrl+Space, Ctrl+click on the selected item): the item selected
    // before stays selected.
    if (selectedIndex() < 0 && before.isValid()) selectQuietly(before.row());
    selectionMoved();
}

void ListView::ensureVisible(int index) {
    // Only the view of the current style is scrolled.
    if (index < 0 || index >= count()) return;
    currentView()->scrollTo(model_->index(index, 0));
}

void ListView::setMultiSelect(bool multiSelect) {
    const auto mode = multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    icons_->setSelectionMode(mode);
    details_->setSelectionMode(mode);
}

void ListView::setSort(int column, Qt::SortOrder order) {
    sortKey_ = column;
    sortOrder_ = order;
    sorted_ = true;
    // The indicator stays hidden until a sort is set, and from then on it shows the column and the
    // order.
    details_->header()->setSortIndicatorShown(true);
    details_->header()->setSortIndicator(column, order);
    resort();
}

void ListView::resort() {
    // Before any setSort, or when the sort column lies outside the current columns (for example
    // after setHeaders with fewer headers), nothing moves.
    if (!sorted_ || sortKey_ < 0 || sortKey_ >= model_->columnCount()) return;
    // A sort of many items blocks the thread: what the operator gives
    // meanwhile would act on items the sort has moved.
    const WorkInProgress work(this);
    // The selected item is found again by its key rather than its row, because the sort moves
    // rows; when keys repeat, the first item with that key becomes the selected one, and an empty
    // key skips the reselect.
    const QString selected = key(selectedIndex());
    quiet_ = true;
    model_->sort(sortKey_, sortOrder_);
    quiet_ = false;
    // The item keeps its place as the selected one: a sort tells no news.
    if (!selected.isEmpty()) selectQuietly(indexOfKey(selected));
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == icons_ || watched == details_)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // The key code and modifiers are raised before the view sees the key; the base filter's
        // result lets the event go on to the view.
        emit keyDown(ke->key(), ke->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kv::ui
