#include "frm医保工具.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/comlib/comlib.h"
#include "platform/ui/messages.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

namespace {

constexpr int kBack = 9998;
constexpr int kExit = 9999;
constexpr int kNumberRole = Qt::UserRole;

QIcon icon(int index) {
    QStyle* s = QApplication::style();
    switch (index) {
        case 2: return s->standardIcon(QStyle::SP_FileDialogToParent);
        case 3: return s->standardIcon(QStyle::SP_DialogCloseButton);
        default: return s->standardIcon(QStyle::SP_DirIcon);
    }
}

}  // namespace

void frm医保工具::ShowForm(QWidget* frmParent, std::int16_t) {
    frm医保工具 w(frmParent);
    ui::execModal(w);
}

frm医保工具::frm医保工具(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保工具"));
    setWindowTitle(QStringLiteral("医保工具"));
    resize(px(7275), px(4470));
    lvwMain_ = new QListWidget(this);
    lvwMain_->setObjectName(QStringLiteral("lvwMain"));
    lvwMain_->setViewMode(QListView::IconMode);
    lvwMain_->setIconSize(QSize(32, 32));
    lvwMain_->setGridSize(QSize(96, 72));
    lvwMain_->setMovement(QListView::Static);
    lvwMain_->setResizeMode(QListView::Adjust);
    lvwMain_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvwMain_);
    lvwMain_->installEventFilter(this);
    connect(lvwMain_, &QListWidget::itemDoubleClicked, this, [this] { openSelected(); });

    if (gobjComLib) gobjComLib->RestoreWinState(this, QApplication::applicationName());
    privs_ = gstrPrivs;
    const char* top[] = {"基础数据", "门诊业务", "住院业务", "其它"};
    for (int i = 0; i < 4; ++i) {
        addItem(i + 1, QString::fromUtf8(top[i]), 1, QString());
        entries_.push_back({0, i + 1, QString::fromUtf8(top[i]), QString()});
    }
    addFixedItems(QString(), true);
    const char* tools[] = {"诊疗项目下载", "药品目录下载", "疾病目录下载", "保险病种对码", "行政信息下载"};
    for (int i = 0; i < 5; ++i) entries_.push_back({1, 100 + i, QString::fromUtf8(tools[i]), QString()});
}

frm医保工具::~frm医保工具() = default;

void frm医保工具::addItem(int number, const QString& text, int iconIndex, const QString& tag) {
    auto* item = new QListWidgetItem(icon(iconIndex), text, lvwMain_);
    item->setData(kNumberRole, number);
    item->setData(kKeyRole, QStringLiteral("K_%1").arg(number));
    item->setData(kTagRole, tag);
}

void frm医保工具::addFixedItems(const QString& tag, bool topLevel) {
    addItem(kBack, QStringLiteral("返回"), 2, tag);
    addItem(kExit, QStringLiteral("退出"), 3, tag);
    // At the top level there is nothing to return to: 返回 shows dimmed
    // (it stays selectable and rebuilds the top level).
    QListWidgetItem* back = lvwMain_->item(lvwMain_->count() - 2);
    back->setData(kGhostedRole, topLevel);
    if (topLevel) back->setForeground(lvwMain_->palette().brush(QPalette::Disabled, QPalette::Text));
}

void frm医保工具::openSelected() {
    if (lvwMain_->count() == 0) return;
    QListWidgetItem* item = lvwMain_->currentItem();
    if (!item || !item->isSelected()) return;
    const int number = item->data(kKeyRole).toString().mid(2).toInt();
    const int tag = item->data(kTagRole).toString().toInt();
    if (number == kExit) {
        close();
        return;
    }
    int target = number;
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
    if (rows.empty()) return;
    lvwMain_->clear();
    const QString privs = u';' + privs_ + u';';
    for (const Entry* e : rows) {
        if (!e->权限.isEmpty() && !privs.contains(u';' + e->权限 + u';')) continue;
        addItem(e->ID, e->标题, 1, QString::number(e->上级ID));
    }
    addFixedItems(QString::number(target), target == 0);
}

bool frm医保工具::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvwMain_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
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
