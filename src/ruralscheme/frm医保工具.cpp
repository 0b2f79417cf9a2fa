/*
 * Builds a modal window whose large-icon list shows one level of a two-level menu kept in
 * entries_, where each entry names its parent level by 上级ID (0 for the top). Opening an item by
 * double-click or Enter rebuilds the list from the entries under that item's ID, filtered by the
 * operator's privileges, and each rebuild ends with 返回 and 退出. 返回 climbs one level by looking up
 * the parent of the level stored in its tag. 退出 closes the window, and the close saves the window
 * state restored at construction.
 */
#include "frm医保工具.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/comlib/comlib.h"
#include "platform/ui/listview.h"
#include "platform/ui/messages.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

namespace {

// Numbers of the two fixed items, outside every ID in entries_ (1 to 4 and 100 to 104), so their
// keys K_9998 and K_9999 never collide with an entry's.
constexpr int kBack = 9998;
constexpr int kExit = 9999;
// The image list: 1 for entries, 2 for 返回, 3 for 退出.
const QString kEntry = QStringLiteral("1");
const QString kBackIcon = QStringLiteral("2");
const QString kExitIcon = QStringLiteral("3");

}  // namespace

void frm医保工具::ShowForm(QWidget* frmParent, std::int16_t) {
    frm医保工具 w(frmParent);
    ui::execModal(w);
}

frm医保工具::frm医保工具(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保工具"));
    setWindowTitle(QStringLiteral("医保工具"));
    resize(px(7275), px(4470));
    lvwMain_ = new ui::ListView(this);
    lvwMain_->setObjectName(QStringLiteral("lvwMain"));
    QStyle* st = QApplication::style();
    const std::pair<QString, QStyle::StandardPixmap> images[] = {
        {kEntry, QStyle::SP_DirIcon}, {kBackIcon, QStyle::SP_FileDialogToParent}, {kExitIcon, QStyle::SP_DialogCloseButton}};
    for (const auto& [key, pixmap] : images) lvwMain_->addImage(key, st->standardIcon(pixmap), st->standardIcon(pixmap));
    lvwMain_->setView(ui::ListView::LargeIcon);
    lvwMain_->icons()->setGridSize(QSize(96, 72));
    lvwMain_->icons()->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvwMain_);
    // The filter sits on the view the list shows now, the object eventFilter compares against.
    lvwMain_->currentView()->installEventFilter(this);
    connect(lvwMain_, &ui::ListView::doubleClicked, this, [this] { openSelected(); });

    if (gobjComLib) gobjComLib->RestoreWinState(this, QApplication::applicationName());
    privs_ = gstrPrivs;
    const char* top[] = {"基础数据", "门诊业务", "住院业务", "其它"};
    for (int i = 0; i < 4; ++i) {
        addItem(i + 1, QString::fromUtf8(top[i]), kEntry, QString());
        // The top level is both put in the list directly and recorded with 上级ID 0, so a later 返回
        // can rebuild it from entries_.
        entries_.push_back({0, i + 1, QString::fromUtf8(top[i]), QString()});
    }
    addFixedItems(QString(), true);
    const char* tools[] = {"诊疗项目下载", "药品目录下载", "疾病目录下载", "保险病种对码", "行政信息下载"};
    // The tools hang under 基础数据 (ID 1); no entry has 100 to 104 as its parent, so opening a tool
    // leaves the list as it is.
    for (int i = 0; i < 5; ++i) entries_.push_back({1, 100 + i, QString::fromUtf8(tools[i]), QString()});
    lvwMain_->select(0);
}

frm医保工具::~frm医保工具() = default;

void frm医保工具::addItem(int number, const QString& text, const QString& iconKey, const QString& tag) {
    const int i = lvwMain_->add(QStringLiteral("K_%1").arg(number), text, iconKey);
    lvwMain_->setTag(i, tag);
}

void frm医保工具::addFixedItems(const QString& tag, bool topLevel) {
    addItem(kBack, QStringLiteral("返回"), kBackIcon, tag);
    addItem(kExit, QStringLiteral("退出"), kExitIcon, tag);
    // At the top level there is nothing to return to: 返回 shows dimmed
    // (it stays selectable and rebuilds the top level).
    lvwMain_->setGhosted(lvwMain_->count() - 2, topLevel);
}

void frm医保工具::openSelected() {
    if (lvwMain_->count() == 0) return;
    const int selected = lvwMain_->selectedIndex();
    if (selected < 0) return;
    // "K_101".mid(2) gives 101; the top level built by the constructor has empty tags, which toInt
    // makes 0.
    const int number = lvwMain_->key(selected).mid(2).toInt();
    const int tag = lvwMain_->tag(selected).toString().toInt();
    if (number == kExit) {
        close();
        return;
    }
    int target = number;
    // 返回's tag is the level on show and its parent is the level to rebuild: in 基础数据 the tag is 1,
    // entry 1 has 上级ID 0, so the top is rebuilt; at the top the tag is 0 and the top is rebuilt
    // again.
    if (number == kBack) {
        target = tag;
        if (tag != 0) {
            for (const Entry& e : entries_)
                if (e.ID == tag) {
                    target = e.上级ID;
                    break;
                }
        }
    }
    std::vector<const Entry*> rows;
    for (const Entry& e : entries_)
        if (e.上级ID == target) rows.push_back(&e);
    // An item with no children (2 to 4, 100 to 104) keeps the current list untouched, fixed items
    // included.
    if (rows.empty()) return;
    lvwMain_->clear();
    // Both sides are wrapped in semicolons so only whole privilege names match: with privs_
    // "AB;C", ";AB;C;" contains ";C;" but not ";B;". An empty 权限 needs no privilege.
    const QString privs = u';' + privs_ + u';';
    for (const Entry* e : rows) {
        if (!e->权限.isEmpty() && !privs.contains(u';' + e->权限 + u';')) continue;
        addItem(e->ID, e->标题, kEntry, QString::number(e->上级ID));
    }
    // The fixed items carry the level on show as their tag, which is what 返回 reads.
    addFixedItems(QString::number(target), target == 0);
    lvwMain_->select(0);
}

bool frm医保工具::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvwMain_->currentView() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter opens the selected item and is consumed; other keys go on to the list.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frm医保工具::closing(int) {
    if (gobjComLib) gobjComLib->SaveWinState(this, QApplication::applicationName());
}

}  // namespace kv::ruralscheme
