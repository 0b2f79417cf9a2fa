/*
 * Runs a query and lets the operator pick one of its rows from a flat list, a tree, or a tree of
 * group rows beside a list of the leaf rows under the chosen group. ShowSelect opens the recordset
 * and returns it at once when it is empty or, in the allowed cases, has a single row. Otherwise it
 * builds the dialog, fills it through load and runs it modally. Clicks on tree nodes and list rows
 * narrow the shared working recordset by setting its filter through idFilter, and 确定 or Enter
 * accept only when exactly one row remains. Tree nodes are keyed "Root" or "_" plus ID, both in
 * nodes_ and in each item's kKeyRole data, and list rows carry the same "_" keys.
 */
#include "frmPubSel.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "dlgservices.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/listview.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"

namespace kv::dialogs {

using svc::px;

namespace {

// Key of the root node; every other node is "_" plus its ID, so a row whose ID is "Root" still
// gets the distinct key "_Root".
const QString kRoot = QStringLiteral("Root");
constexpr int kKeyRole = Qt::UserRole;
// The narrowest either pane of style 2 may become during a drag; dragSplitter turns pixels into
// twips by multiplying by 15, so 1000 twips is about 67 pixels.
constexpr int kMinPaneTwips = 1000;

// A null value reads as an empty string.
QString text(const Variant& v) {
    return v.isNothing() ? QString() : v.toText();
}

// A small drawn icon, used for the root, each added node and the list's "Node" image.
QIcon nodeIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(250, 214, 110));
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 6, 2);
    return QIcon(pm);
}

// Sets the wait cursor for a scope and restores it on leaving, also when an exception passes
// through.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

frmPubSel::frmPubSel(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmPubSel"));
    setWindowTitle(QStringLiteral("选择器"));
    setSizeGripEnabled(true);
    resize(px(10905), px(4365));

    picInfo_ = new QWidget(this);
    picInfo_->setObjectName(QStringLiteral("picInfo"));
    lblInfo_ = new QLabel(QStringLiteral("请选择一个项目,然后点击确定★"), picInfo_);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->move(px(180), px(120));
    lblInfo_->adjustSize();

    picBack_ = new QWidget(this);
    picBack_->setObjectName(QStringLiteral("picBack"));
    picBack_->setAutoFillBackground(true);
    QPalette pal = picBack_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    picBack_->setPalette(pal);

    tvw_ = new QTreeWidget(this);
    tvw_->setObjectName(QStringLiteral("tvw_s"));
    tvw_->setHeaderHidden(true);
    tvw_->setColumnCount(1);
    // Long group names stay whole: the pane scrolls sideways.
    tvw_->header()->setStretchLastSection(false);
    tvw_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Only the width matters here: in style 2 layoutControls keeps the tree's width, so this is
    // the starting width of the tree pane until dragSplitter changes it.
    tvw_->resize(px(2130), tvw_->height());
    ui::keepSelection(tvw_);

    pic_ = new QFrame(this);
    pic_->setObjectName(QStringLiteral("pic"));
    pic_->setCursor(Qt::SplitHCursor);
    pic_->resize(px(45), pic_->height());
    // Mouse moves over this strip reach eventFilter, which drives dragSplitter.
    pic_->installEventFilter(this);

    lvw_ = new ui::ListView(this);
    lvw_->setObjectName(QStringLiteral("lvw"));
    lvw_->addImage(QStringLiteral("Node"), nodeIcon(), nodeIcon());

    picCmd_ = new QWidget(this);
    picCmd_->setObjectName(QStringLiteral("picCmd"));
    lblFind_ = new QLabel(QStringLiteral("查找(&F)"), picCmd_);
    lblFind_->setObjectName(QStringLiteral("lblFind"));
    lblFind_->move(px(60), px(210));
    txtFind_ = new QLineEdit(picCmd_);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    txtFind_->setGeometry(px(750), px(150), px(1335), px(300));
    lblFind_->setBuddy(txtFind_);
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), picCmd_);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(0, px(105), px(1100), px(350));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), picCmd_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(0, px(105), px(1100), px(350));
    // With no default button, Enter is not taken by a button; eventFilter handles it and accepts
    // only while 确定 is enabled.
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(cmdOK_, &QPushButton::clicked, this, &frmPubSel::acceptChoice);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmPubSel::reject);
    setEscapeButton(cmdCancel_);
    connect(txtFind_, &QLineEdit::textChanged, this, &frmPubSel::search);
    // Keyboard moves in the tree change the current item; clickNode ignores a node it has just
    // handled, so the itemClicked that follows a mouse click does nothing more.
    connect(tvw_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (cur) clickNode(cur);
    });
    connect(tvw_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) { clickNode(it); });
    connect(tvw_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) {
        clickNode(it);
        // Only the tree style accepts on a double click; in style 2 a double click on a group only
        // shows its leaves.
        if (style_ == 1 && cmdOK_->isEnabled()) acceptChoice();
    });
    connect(lvw_, &ui::ListView::itemClick, this, &frmPubSel::clickItem);
    connect(lvw_, &ui::ListView::doubleClicked, this, [this] {
        if (cmdOK_->isEnabled() && lvw_->selectedIndex() >= 0) acceptChoice();
    });
    connect(lvw_, &ui::ListView::columnClick, this, &frmPubSel::clickColumn);
    // Must come after every child is created, since the filter is installed only on the children
    // that exist at this point.
    installKeyPreview();
}

frmPubSel::~frmPubSel() = default;

RecordsetPtr frmPubSel::ShowSelect(QWidget* frmParent, const QString& strSQL, int bytStyle,
                                   const QString& strTitle, bool bln末级, const QString& strSeek,
                                   const QString& strNote, bool blnMessage, bool blnOne) {
    RecordsetPtr result;
    if (strSQL.isEmpty()) return result;
    // A "%" in the statement marks a search: no rows gives no message, and a single row comes back
    // without the window.
    const bool wildcard = strSQL.contains(u'%');
    // The loop lets errCenter's retry run the whole open again.
    for (;;) {
        try {
            RecordsetPtr rs;
            {
                // The wait cursor covers only the open, so it is gone before any message box or
                // the dialog appears.
                WaitCursor wait;
                if (frmParent) frmParent->repaint();
                rs = svc::openRecord(strTitle + QStringLiteral("选择"), strSQL);
            }
            if (rs->recordCount() == 0) {
                if (!wildcard && blnMessage)
                    ui::MsgBox(QStringLiteral("没有") + strTitle + QStringLiteral("数据,请先初始化") +
                                   strTitle + QStringLiteral("数据！"),
                               ui::vbInformation, svc::sysName());
                return nullptr;
            }
            rs->moveFirst();
            // A single row is returned positioned on it, unfiltered.
            if (rs->recordCount() == 1 && (wildcard || blnOne)) return rs;

            svc::Owned<frmPubSel> owned(new frmPubSel(frmParent));
            frmPubSel& dlg = *owned;
            dlg.style_ = bytStyle;
            dlg.title_ = strTitle;
            dlg.note_ = strNote;
            dlg.seek_ = strSeek;
            dlg.leafOnly_ = bln末级;
            dlg.lastNode_.clear();
            dlg.rs_ = rs;
            dlg.load();
            ui::execModal(dlg);
            if (!owned) return nullptr;  // unloaded while open
            if (dlg.isVisible()) dlg.reject();
            // closing has already cleared rs_ for any close but 确定, so the result is either the
            // working recordset filtered to the chosen row or null.
            result = dlg.closedByOk_ ? dlg.rs_ : nullptr;
            svc::saveWinState(&dlg, QString());  // unload
            return result;
        } catch (const kv::Error& e) {
            // A return of 1 repeats the open; anything else logs the error and gives back whatever
            // result holds, which is still null here.
            if (svc::errCenter(e) == 1) continue;
            svc::saveErrLog();
            return result;
        }
    }
}

// Key preview: the dialog and each child that exists now pass their events through eventFilter, so
// Enter is caught whichever control has the focus.
void frmPubSel::installKeyPreview() {
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmPubSel::load() {
    // W1
    if (style_ != 2) resize(px(4500), height());
    svc::restoreWinState(this, QString());
    // W2
    if (!title_.isEmpty()) setWindowTitle(title_ + QStringLiteral("选择"));
    if (!note_.isEmpty()) {
        lblInfo_->setText(note_);
        lblInfo_->adjustSize();
    }
    // W3
    lvw_->setVisible(style_ == 0 || style_ == 2);
    picBack_->setVisible(style_ == 0 || style_ == 2);
    tvw_->setVisible(style_ == 1 || style_ == 2);
    pic_->setVisible(style_ == 2);
    lblFind_->setVisible(style_ != 1);
    txtFind_->setVisible(style_ != 1);
    layoutControls();

    // Style 0 shows every row in the list, with no tree.
    if (style_ == 0) {  // W4
        buildColumns();
        lvw_->clear();
        fillList();
        return;
    }
    // W5 / W6
    tvw_->blockSignals(true);
    tvw_->clear();
    nodes_.clear();
    auto* root = new QTreeWidgetItem(tvw_, QStringList{QStringLiteral("所有") + title_});
    root->setData(0, kKeyRole, kRoot);
    root->setIcon(0, nodeIcon());
    nodes_.insert(kRoot, root);
    root->setExpanded(true);
    tvw_->setCurrentItem(root);
    // Style 1: each row becomes a node; with seek text, each matching node becomes current in
    // turn, so the last match wins.
    if (style_ == 1) {
        rs_->moveFirst();
        while (!rs_->eof()) {
            addNode(!seek_.isEmpty());
            rs_->moveNext();
        }
        // Without a match the first child is chosen rather than the root, which can never be
        // accepted.
        if (tvw_->currentItem() == root && root->childCount() > 0) tvw_->setCurrentItem(root->child(0));
    } else {
        // Style 2: only group rows (末级=0) form the tree; the filter stays until clickNode sets
        // another.
        rs_->setFilter(QStringLiteral("末级=0"));
        while (!rs_->eof()) {
            addNode(false);
            rs_->moveNext();
        }
        if (root->childCount() > 0) tvw_->setCurrentItem(root->child(0));
        buildColumns();
    }
    QTreeWidgetItem* sel = tvw_->currentItem();
    // The ancestors of the chosen node are expanded so it can be seen.
    for (QTreeWidgetItem* p = sel ? sel->parent() : nullptr; p; p = p->parent()) p->setExpanded(true);
    if (sel) tvw_->scrollToItem(sel);
    tvw_->blockSignals(false);
    // W7
    if (sel) clickNode(sel);
}

// Builds a node from the current row; a code "A1" and name "Main" give the caption "[A1]Main", a
// null code just "Main". Parents must come before their children to be found.
QTreeWidgetItem* frmPubSel::addNode(bool seek) {
    const QString id = text(rs_->value(QStringLiteral("ID")));
    const Variant code = rs_->value(QStringLiteral("编码"));
    const QString name = text(rs_->value(QStringLiteral("名称")));
    const QString caption = code.isNothing() ? name : u'[' + code.toText() + u']' + name;
    const Variant parentId = rs_->value(QStringLiteral("上级ID"));
    QTreeWidgetItem* parent = nodes_.value(kRoot);
    if (!parentId.isNothing()) {
        // A row whose parent was not listed before it goes under the root.
        if (QTreeWidgetItem* p = nodes_.value(u'_' + parentId.toText())) parent = p;
    }
    auto* node = new QTreeWidgetItem(parent, QStringList{caption});
    node->setData(0, kKeyRole, u'_' + id);
    node->setIcon(0, nodeIcon());
    nodes_.insert(u'_' + id, node);
    // The seek text may match anywhere in the caption.
    if (seek && vb::LikeTyped(caption, u'*' + seek_ + u'*')) {
        tvw_->setCurrentItem(node);
        parent->setExpanded(true);
    }
    return node;
}

// Every field but 末级 and those ending in "ID" becomes a list column; fillList shows the first of
// them as the item text.
void frmPubSel::buildColumns() {
    listFields_.clear();
    QStringList headers;
    for (int c = 0; c < rs_->fieldCount(); ++c) {
        const QString name = rs_->field(c).name;
        if (name == QStringLiteral("末级") || name.endsWith(QStringLiteral("ID"))) continue;
        listFields_ << name;
        headers << name;
    }
    lvw_->setHeaders(headers);
}

// Examples: a varchar ID with value O'Neil gives ID='O''Neil'; a numeric ID with "12" gives ID=12,
// with "abc" gives ID=NULL.
QString frmPubSel::idFilter(const QString& field, const QString& value) const {
    const int i = rs_->fieldIndex(field);
    if (i >= 0 && rs_->field(i).type == ado::adVarChar)
        return field + QStringLiteral("='") + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
    // Numeric identities: anything that is not a number cannot match.
    return field + u'=' + (vb::IsNumeric(value) ? value : QStringLiteral("NULL"));
}

// Collects the key, less its leading "_", of the node and every node below it, depth first.
void frmPubSel::subKeys(QTreeWidgetItem* node, QStringList& out) const {
    out << node->data(0, kKeyRole).toString().mid(1);
    for (int i = 0; i < node->childCount(); ++i) subKeys(node->child(i), out);
}

void frmPubSel::clickNode(QTreeWidgetItem* node) {
    if (!node || !rs_) return;
    const QString key = node->data(0, kKeyRole).toString();
    // A repeated click on the same node does nothing, so the list is not refilled.
    if (key == lastNode_) return;
    lastNode_ = key;
    if (tvw_->currentItem() != node) {
        tvw_->blockSignals(true);
        tvw_->setCurrentItem(node);
        tvw_->blockSignals(false);
    }
    if (style_ == 1) {
        if (key == kRoot) {
            cmdOK_->setEnabled(false);
            return;
        }
        // Style 1 narrows to the node's own row; with leafOnly_, 确定 is enabled only when its 末级 is
        // 1.
        rs_->setFilter(idFilter(QStringLiteral("ID"), key.mid(1)));
        if (leafOnly_)
            cmdOK_->setEnabled(!rs_->eof() && !rs_->value(QStringLiteral("末级")).isNothing() &&
                               rs_->value(QStringLiteral("末级")).toLong() == 1);
        else
            cmdOK_->setEnabled(true);
        return;
    }
    if (style_ != 2) return;
    lvw_->clear();
    // The root lists every leaf; a group lists the leaves under it or any subgroup, e.g. group 3
    // with subgroup 7 gives "(末级=1 And 上级ID=3) Or (末级=1 And 上级ID=7)".
    if (key == kRoot) {
        rs_->setFilter(QStringLiteral("末级=1"));
    } else {
        QStringList ids;
        subKeys(node, ids);
        QStringList terms;
        for (const QString& id : ids)
            terms << QStringLiteral("(末级=1 And ") + idFilter(QStringLiteral("上级ID"), id) + u')';
        rs_->setFilter(terms.join(QStringLiteral(" Or ")));
    }
    if (rs_->recordCount() > 0) fillList();
    // The list is hidden while it is filled and loses the focus then, so it
    // takes it only now.
    if (key == kRoot && isVisible()) lvw_->setFocus();
}

// Walks the rows the current filter leaves; the last row whose first column matches the seek text
// is selected, else the first row. clickItem runs only after the walk, since it narrows the filter
// to one row.
void frmPubSel::fillList() {
    WaitCursor wait;
    lvw_->hide();
    int selected = -1;
    rs_->moveFirst();
    while (!rs_->eof()) {
        QStringList texts;
        for (const QString& field : std::as_const(listFields_)) texts << text(rs_->value(field));
        const QString first = texts.isEmpty() ? QString() : texts.takeFirst();
        const int index = lvw_->add(u'_' + text(rs_->value(QStringLiteral("ID"))), first, QStringLiteral("Node"), texts);
        if (!seek_.isEmpty() && vb::LikeTyped(first, u'*' + seek_ + u'*')) selected = index;
        rs_->moveNext();
    }
    svc::fitColumns(lvw_->details());
    if (selected < 0 && lvw_->count() > 0) selected = 0;
    if (selected >= 0) {
        lvw_->select(selected);
        lvw_->ensureVisible(selected);
        clickItem(selected);
        cmdOK_->setEnabled(true);
    } else {
        cmdOK_->setEnabled(false);
    }
    if (style_ == 0 || style_ == 2) lvw_->show();
}

// Style 2 adds 末级=1 so a group row sharing the ID is left out; 确定 is enabled only when exactly one
// row remains.
void frmPubSel::clickItem(int index) {
    if (index < 0 || index >= lvw_->count() || !rs_) return;
    if (lvw_->selectedIndex() != index) lvw_->select(index);
    QString filter = idFilter(QStringLiteral("ID"), lvw_->key(index).mid(1));
    if (style_ == 2) filter += QStringLiteral(" And 末级=1");
    rs_->setFilter(filter);
    cmdOK_->setEnabled(rs_->recordCount() == 1);
}

// Clicking the sorted column again flips the order; another column starts ascending. The selected
// row is scrolled back into view after the reorder.
void frmPubSel::clickColumn(int column) {
    if (column == sortColumn_) {
        sortDesc_ = !sortDesc_;
    } else {
        sortColumn_ = column;
        sortDesc_ = false;
    }
    lvw_->setSort(column, sortDesc_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    lvw_->ensureVisible(lvw_->selectedIndex());
}

bool frmPubSel::dragSplitter(int dx) {
    if (style_ != 2) return false;
    // Example: a tree pane 80 pixels wide dragged by -20 would be 60 × 15 = 900 twips, below 1000,
    // so the drag is refused.
    if ((tvw_->width() + dx) * 15 < kMinPaneTwips || (lvw_->width() - dx) * 15 < kMinPaneTwips) return false;
    pic_->move(pic_->x() + dx, pic_->y());
    tvw_->resize(tvw_->width() + dx, tvw_->height());
    lvw_->setGeometry(lvw_->x() + dx, lvw_->y(), lvw_->width() - dx, lvw_->height());
    picBack_->setGeometry(lvw_->geometry());
    update();
    return true;
}

void frmPubSel::acceptChoice() {
    if (!rs_) return;
    if (style_ != 1) {
        // The row the operator sees highlighted, and only that one.
        const int index = lvw_->selectedIndex();
        if (index < 0) return;
        clickItem(index);
    }
    // Exactly one row must remain; it is made current so the caller receives it positioned.
    if (rs_->recordCount() != 1) return;
    rs_->moveFirst();
    if (style_ == 1 && leafOnly_) {
        const Variant leaf = rs_->value(QStringLiteral("末级"));
        if (leaf.isNothing() || leaf.toLong() != 1) return;
    }
    closedByOk_ = true;
    accept();
}

void frmPubSel::closing(int result) {
    if (result != QDialog::Accepted) {
        // Cancel, Esc and the close box: nothing was chosen.
        rs_.reset();
        closedByOk_ = false;
    }
    // Every close saves the placement, whether or not a row was chosen.
    svc::saveWinState(this, QString());
}

// First the list text of each row is tried as a case-insensitive prefix, then the other columns
// with a LIKE pattern ending in "*"; so "ab" finds "Abc" in the first column before any match in
// later columns.
void frmPubSel::search(const QString& raw) {
    if (style_ == 1) return;
    const QString find = vb::Trim(raw).toUpper();
    const int count = lvw_->count();
    if (find.isEmpty() || count == 0) return;
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (lvw_->text(i).startsWith(find, Qt::CaseInsensitive)) found = i;
    for (int i = 0; i < count && found < 0; ++i)
        for (int c = 1; c < lvw_->columnCount() && found < 0; ++c)
            if (vb::LikeTyped(lvw_->text(i, c), find + u'*')) found = i;
    if (found < 0) return;
    lvw_->ensureVisible(found);
    clickItem(found);
}

bool frmPubSel::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Enter from any watched widget is consumed, so it never reaches a button or the list, and
        // accepts only while 确定 is enabled.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (cmdOK_->isEnabled()) acceptChoice();
            return true;
        }
    }
    if (watched == pic_) {
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The pointer's x is relative to the splitter strip, so each move shifts the splitter
            // by the pointer's distance from its left edge; every move over the strip is consumed.
            if (me->buttons() & Qt::LeftButton) dragSplitter(int(me->position().x()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmPubSel::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The list takes the focus in styles 0 and 2, the tree in style 1.
    if (lvw_->isVisibleTo(this))
        lvw_->setFocus();
    else
        tvw_->setFocus();
}

void frmPubSel::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (!isMinimized()) layoutControls();
}

// An information band of 390 twips on top and a command band of 525 twips at the bottom; the panes
// share the height between, never less than zero.
void frmPubSel::layoutControls() {
    const int w = width();
    const int infoH = px(390);
    const int cmdH = px(525);
    const int h = qMax(0, height() - infoH - cmdH);
    picInfo_->setGeometry(0, 0, w, infoH);
    picCmd_->setGeometry(0, height() - cmdH, w, cmdH);
    if (style_ == 0) {
        lvw_->setGeometry(0, infoH, w, h);
    } else if (style_ == 1) {
        tvw_->setGeometry(0, infoH, w, h);
    } else {
        tvw_->setGeometry(0, infoH, tvw_->width(), h);
        pic_->setGeometry(tvw_->width(), infoH, pic_->width(), h);
        const int left = tvw_->width() + pic_->width();
        lvw_->setGeometry(left, infoH, qMax(0, w - left), h);
    }
    // The white backing follows the list's rectangle in every style.
    picBack_->setGeometry(lvw_->geometry());
    // Cancel's left edge sits 1.3 of its widths from the right edge and 确定's 1.1 of its widths
    // left of Cancel; e.g. a width of 700 and buttons 73 wide give Cancel at 605 and 确定 at 524.
    cmdCancel_->move(int(w - 1.3 * cmdCancel_->width()), cmdCancel_->y());
    cmdOK_->move(int(cmdCancel_->x() - 1.1 * cmdOK_->width()), cmdOK_->y());
}

}  // namespace kv::dialogs
