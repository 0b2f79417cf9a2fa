/*
 * Shows the charge classes as root nodes of a tree and reads a class's item hierarchy only when
 * the operator first expands it, then hands back one leaf item's ID, code and name. loadClasses
 * fills the roots, each with a "K" placeholder child, and expanded() swaps that placeholder for
 * the items of a hierarchical query that leaves out withdrawn items. Node keys carry a one-letter
 * prefix ("C" class, "K" placeholder, "_" item) under kKeyRole and the icon name under kImageRole,
 * and confirm() accepts only "Item" nodes. ShowTree reads the roots before showing the dialog and
 * copies the result out only after a confirmation.
 */
#include "frm收费细目选择.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("收费细目");
constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// Maps the three image names to standard style icons; any other name, such as the placeholder's
// empty one, gets no icon.
QIcon treeIcon(const QString& image) {
    QStyle* s = QApplication::style();
    if (image == QLatin1String("Root")) return s->standardIcon(QStyle::SP_DirIcon);
    if (image == QLatin1String("Write")) return s->standardIcon(QStyle::SP_DirOpenIcon);
    if (image == QLatin1String("Item")) return s->standardIcon(QStyle::SP_FileIcon);
    return {};
}

QStandardItem* makeNode(const QString& key, const QString& text, const QString& image) {
    auto* n = new QStandardItem(treeIcon(image), text);
    n->setData(key, kKeyRole);
    n->setData(image, kImageRole);
    n->setEditable(false);
    return n;
}

}  // namespace

bool frm收费细目选择::ShowTree(QString& strID, QString& str编码, QString& str名称) {
    frm收费细目选择 dialog;
    // A failed class read returns False before the dialog is shown, leaving the three outputs
    // untouched.
    if (!dialog.loadClasses()) return false;
    ui::execModal(dialog);
    // confirmed_ is set only by confirm() and cleared by 取消 and by loadClasses, so closing any
    // other way also returns False.
    if (!dialog.confirmed_) return false;
    strID = dialog.id_;
    str编码 = dialog.code_;
    str名称 = dialog.name_;
    return true;
}

frm收费细目选择::frm收费细目选择() {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm收费细目选择"));
    setWindowTitle(kCaption);
    resize(342, 362);
    tvw_ = new QTreeView(this);
    tvw_->setObjectName(QStringLiteral("tvw"));
    model_ = new QStandardItemModel(this);
    tvw_->setModel(model_);
    tvw_->setHeaderHidden(true);
    tvw_->setUniformRowHeights(true);
    tvw_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setAutoDefault(false);
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);
    connect(cmdOK_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] {
        confirmed_ = false;
        reject();
    });
    setEscapeButton(cmdCancel_);
    connect(tvw_, &QTreeView::expanded, this, [this](const QModelIndex& i) { expanded(i); });
    // nodeClicked_ records whether the last press landed on a node: the viewport filter sets it
    // from the press position and this signal sets it when an index was pressed, so a double-click
    // confirms only after a press on a node.
    connect(tvw_, &QTreeView::pressed, this, [this] { nodeClicked_ = true; });
    connect(tvw_, &QTreeView::doubleClicked, this, [this] {
        if (nodeClicked_) confirm();
    });
    tvw_->viewport()->installEventFilter(this);
    tvw_->installEventFilter(this);
    ui::keepSelection(tvw_);
    gobjComLib->RestoreWinState(this, ProductName());
    tvw_->setFocus();
}

void frm收费细目选择::closing(int) {
    gobjComLib->SaveWinState(this, ProductName());
}

bool frm收费细目选择::loadClasses() {
    const ui::WorkInProgress work(this);
    confirmed_ = false;
    return withErrCenter([&] {
        RecordsetPtr rs;
        OpenRecord(rs, kCaption, QStringLiteral("select 编码,类别 from 收费类别"));
        model_->clear();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString code = StoredText(rs->value(QStringLiteral("编码")));
            // A class node's key is "C" plus its code and its text "【code】class": code 5 named X
            // gives key "C5" and text "【5】X".
            QStandardItem* cls = makeNode(QStringLiteral("C") + code,
                                          QStringLiteral("【") + code + QStringLiteral("】") +
                                              StoredText(rs->value(QStringLiteral("类别"))),
                                          QStringLiteral("Root"));
            // The placeholder child gives the class an expand arrow before its items are read; its
            // "K" key is what expanded() looks for to know the class is still unread.
            cls->appendRow(makeNode(QStringLiteral("K") + code, QStringLiteral("临时"), QString()));
            model_->appendRow(cls);
        }
    });
}

QStandardItem* frm收费细目选择::node(const QString& key) const {
    const QModelIndexList hits =
        model_->match(model_->index(0, 0), kKeyRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : model_->itemFromIndex(hits.first());
}

void frm收费细目选择::expandNode(QStandardItem* n) {
    if (!n) return;
    tvw_->expand(n->index());  // the expanded signal reads the class
}

void frm收费细目选择::selectNode(QStandardItem* n) {
    if (n) tvw_->setCurrentIndex(n->index());
}

void frm收费细目选择::expanded(const QModelIndex& index) {
    const ui::WorkInProgress work(this);
    QStandardItem* n = model_->itemFromIndex(index);
    if (!n || n->data(kImageRole).toString() != QLatin1String("Root") || n->rowCount() == 0) return;
    // A first child without the "K" prefix means the items were already read, so expanding again
    // does not read them twice.
    if (!n->child(0)->data(kKeyRole).toString().startsWith(u'K')) return;
    // The class code is the single character after the "C" prefix: key "C5" gives "5".
    const QString classCode = n->data(kKeyRole).toString().mid(1, 1);
    RecordsetPtr rs;
    // A failing read, abandoned, keeps the placeholder: the class can be
    // expanded again.
    const bool read = withErrCenter([&] {
        QString code = classCode;
        // Doubling quotes keeps the code inside its SQL string literal.
        code.replace(u'\'', QStringLiteral("''"));
        OpenRecord(rs, kCaption,
                   QStringLiteral("select ID,上级ID,编码,名称,末级 from 收费细目  ") +
                       QStringLiteral(" where 撤档时间 is null or 撤档时间 =to_date('3000-01-01','YYYY-MM-DD') ") +
                       QStringLiteral(" start with 上级ID is null and 类别='") + code +
                       QStringLiteral("' connect by prior ID =上级ID"));
    });
    if (!read) {
        tvw_->collapse(index);
        return;
    }
    n->removeRow(0);
    QHash<QString, QStandardItem*> byId;
    // The connect-by query returns each row after its parent, so a group's node is already in byId
    // when its children arrive.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString id = rs->value(QStringLiteral("ID")).toText();
        // 末级 "1" marks a leaf, shown as "Item" and the only kind confirm() accepts; any other
        // value makes a "Write" group.
        const QString image = StoredText(rs->value(QStringLiteral("末级"))) == QStringLiteral("1") ? QStringLiteral("Item")
                                                                                            : QStringLiteral("Write");
        QStandardItem* item = makeNode(QStringLiteral("_") + id,
                                       QStringLiteral("【") + StoredText(rs->value(QStringLiteral("编码"))) +
                                           QStringLiteral("】") + StoredText(rs->value(QStringLiteral("名称"))),
                                       image);
        // An item whose group is not shown (withdrawn) hangs under its class.
        const Variant parent = rs->value(QStringLiteral("上级ID"));
        QStandardItem* under = parent.isNull() ? n : byId.value(parent.toText(), n);
        under->appendRow(item);
        byId.insert(id, item);
    }
}

void frm收费细目选择::confirm() {
    // The highlighted node: none highlighted takes nothing.
    QStandardItem* n = model_->itemFromIndex(ui::highlightedIndex(tvw_));
    // Classes, groups and the placeholder are ignored, so confirming on them leaves the dialog
    // open.
    if (!n || n->data(kImageRole).toString() != QLatin1String("Item")) return;
    const QString text = n->text();
    const int close = text.indexOf(QStringLiteral("】"));
    confirmed_ = true;
    id_ = n->data(kKeyRole).toString().mid(1);
    // The code lies between the brackets and the name after them: text "【8101】X" has "】" at 5,
    // giving code mid(1, 4) "8101" and name "X".
    code_ = text.mid(1, close - 1);
    name_ = text.mid(close + 1);
    accept();
}

bool frm收费细目选择::eventFilter(QObject* watched, QEvent* e) {
    if (watched == tvw_->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Pressing empty space clears the flag, so a later double-click there confirms nothing.
        nodeClicked_ = tvw_->indexAt(me->position().toPoint()).isValid();
    }
    if (watched == tvw_ && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Enter on the tree confirms the highlighted node and is consumed, so it does not also
        // reach the dialog's buttons.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frm收费细目选择::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int w = width(), h = height();
    // The tree takes all but a right strip of 14+80+14 pixels beside the 7-pixel margin; at the
    // initial 342×362 it is 227 wide and 348 high, and the buttons sit at x 248.
    tvw_->setGeometry(7, 7, std::max(0, w - 7 - 14 - 80 - 14), std::max(0, h - 14));
    cmdOK_->setGeometry(w - 80 - 14, 7, 80, 26);
    cmdCancel_->setGeometry(w - 80 - 14, 40, 80, 26);
}

}  // namespace kv::diseases
