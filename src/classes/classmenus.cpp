// The class window's menus, pop-up, toolbar and view commands, and the keys
// and mouse of its parameter grid and toolbar.
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "classwindow.h"
#include "platform/ui/tooltext.h"
#include "platform/ui/listview.h"
#include "shared/globals.h"

namespace kv::classes {

namespace {

// One menu entry. name becomes the object name under which action() finds it, caption becomes the
// text, and an empty shortcut means none is set.
struct Item {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
};

}  // namespace

// Every menu and item is registered in menus_ or actions_ under its object name, which menu() and
// action() look up. Each name must therefore differ, or a later entry replaces the earlier one.
void frm医保类别::buildMenus() {
    QMenuBar* bar = menuBar();
    auto addMenu = [&](QMenu* parent, const char* name, const char* caption) {
        // A null parent puts the menu in the menu bar; otherwise it becomes a submenu of parent.
        QMenu* m = parent ? parent->addMenu(QString::fromUtf8(caption)) : bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromUtf8(name));
        // The menu's own action gets the same name, so action() finds a menu as well as an item.
        m->menuAction()->setObjectName(QString::fromUtf8(name));
        menus_[m->objectName()] = m;
        actions_[m->objectName()] = m->menuAction();
        return m;
    };
    auto addItem = [&](QMenu* m, const Item& it, auto&& command) {
        QAction* a = m->addAction(QString::fromUtf8(it.caption));
        a->setObjectName(QString::fromUtf8(it.name));
        if (!it.shortcut.isEmpty()) a->setShortcut(it.shortcut);
        // With this as the context object, the connection ends when the window is destroyed.
        connect(a, &QAction::triggered, this, command);
        actions_[a->objectName()] = a;
        return a;
    };
    auto none = [] {};

    QMenu* file = addMenu(nullptr, "mnuFile", "文件(&F)");
    addItem(file, {"mnuFilePrintSet", "打印设置(&S)", {}}, [this] { printSetup(); });
    // PrintGrids takes 2 for preview, 1 for print and 3 for Excel output, both here and on the
    // toolbar.
    addItem(file, {"mnuFilePreview", "打印预览(&V)", {}}, [this] { PrintGrids(2); });
    addItem(file, {"mnuFilePrint", "打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { PrintGrids(1); });
    addItem(file, {"mnuFileExcel", "输出到&Excel", {}}, [this] { PrintGrids(3); });
    file->addSeparator();
    addItem(file, {"mnuFileExit", "退出(&X)", {}}, [this] { close(); });

    // The class menu is never shown: its commands are reached through the
    // toolbar and the class list's double-click, and its shortcuts act only
    // while the menu itself is open.
    QMenu* edit = addMenu(nullptr, "mnuEdit", "类别(&E)");
    edit->menuAction()->setVisible(false);
    const std::vector<std::pair<Item, std::function<void()>>> editItems{
        {{"mnuEditAdd", "增加参数(&A)", QKeySequence(Qt::CTRL | Qt::Key_A)}, [this] { editAdd(); }},
        {{"mnuEditModify", "修改参数(&M)", QKeySequence(Qt::CTRL | Qt::Key_M)}, [this] { editModify(); }},
        {{"mnuEditDelete", "删除参数(&D)", QKeySequence(Qt::Key_Delete)}, [this] { editDelete(); }},
        {{"mnuEditSelect", "设为当前使用医保(&S)", QKeySequence(Qt::Key_F8)}, none},
        {{"mnuEditDeselect", "取消选择(&E)", {}}, none},
    };
    for (const auto& [it, command] : editItems) {
        QAction* a = addItem(edit, it, command);
        a->setShortcutContext(Qt::WidgetShortcut);
    }

    QMenu* centre = addMenu(nullptr, "mnuCenter", "中心(&C)");
    mnuCenter_ = centre;
    addItem(centre, {"mnuCenterAdd", "增加(&A)", {}}, [this] { centerAdd(); });
    addItem(centre, {"mnuCenterModify", "修改(&M)", {}}, [this] { centerModify(); });
    addItem(centre, {"mnuCenterDelete", "删除(&D)", {}}, [this] { centerDelete(); });
    centre->addSeparator();
    addItem(centre, {"mnuCenterParameter", "运行参数设置(&P)", {}}, [this] { centerParameter(); });
    // The separator and slot 0 stay hidden until rebuildGroups finds a group numbered 1.
    centerSplitYear_ = centre->addSeparator();
    centerSplitYear_->setObjectName(QStringLiteral("mnuCenterSplitYear"));
    centerSplitYear_->setVisible(false);
    QAction* year0 = addItem(centre, {"mnuCenterYear(0)", "年龄段(&I)", {}}, [this] { centerYear(0); });
    year0->setVisible(false);
    // centerYear_ keeps this item as slot 0 through every rebuild, and rebuildGroups creates the
    // later slots.
    centerYear_.assign(1, year0);
    // mnuCenterSect_ is kept as the point before which rebuildGroups inserts further group items.
    mnuCenterSect_ = addItem(centre, {"mnuCenterSect", "支付费用档(&E)", {}}, [this] { centerSect(); });

    QMenu* view = addMenu(nullptr, "mnuView", "查看(&V)");
    QMenu* tool = addMenu(view, "mnuViewTool", "工具栏(&T)");
    // A checkable item has inverted its mark when its command runs: the
    // commands invert the mark themselves, so the menu's inversion is undone.
    auto undoMark = [this](const char* name) {
        // action() finds the item because addItem has registered it before any command can run.
        QAction* a = action(QString::fromUtf8(name));
        a->setChecked(!a->isChecked());
    };
    QAction* toolButton = addItem(tool, {"mnuViewToolButton", "标准按钮(&S)", {}}, [this, undoMark] {
        undoMark("mnuViewToolButton");
        viewToolButton();
    });
    QAction* toolText = addItem(tool, {"mnuViewToolText", "文本标签(&T)", {}}, [this, undoMark] {
        undoMark("mnuViewToolText");
        viewToolText();
    });
    QAction* status = addItem(view, {"mnuViewStatus", "状态栏(&S)", {}}, [this, undoMark] {
        undoMark("mnuViewStatus");
        viewStatus();
    });
    // All three start checked, as the toolbar band, its text labels (text under icon) and the
    // status bar all start shown.
    for (QAction* a : {toolButton, toolText, status}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    view->addSeparator();
    const char* styles[] = {"大图标(&G)", "小图标(&M)", "列表(&L)", "详细资料(&D)"};
    for (int i = 0; i < 4; ++i) {
        // The names mnuViewIcon(0) to mnuViewIcon(3) are the ones viewIcon looks up. The string
        // outlives the addItem call, which copies it into the object name.
        const std::string name = "mnuViewIcon(" + std::to_string(i) + ")";
        QAction* a = addItem(view, {name.c_str(), styles[i], {}}, [this, i] { viewIcon(i); });
        // Checkable but unmarked here; viewIcon, called from onLoad, sets the single mark.
        a->setCheckable(true);
    }
    view->addSeparator();
    // F5 re-reads the class list.
    addItem(view, {"mnuViewRefresh", "刷新(&R)", QKeySequence(Qt::Key_F5)}, [this] { Fill类别(); });

    QMenu* help = addMenu(nullptr, "mnuHelp", "帮助(&H)");
    addItem(help, {"mnuHelpTitle", "帮助主题(&H)", QKeySequence(Qt::Key_F1)}, [this] { helpTitle(); });
    QMenu* web = addMenu(help, "mnuHelpWeb", "Web上的岚屿");
    addItem(web, {"mnuHelpWebHome", "岚屿主页(&H)", {}}, [this] {
        // Without gobjComLib these items do nothing.
        if (gobjComLib) gobjComLib->kvHomePage(long(winId()));
    });
    addItem(web, {"mnuHelpWebMail", "发送反馈(&K)...", {}}, [this] {
        if (gobjComLib) gobjComLib->kvMailTo(long(winId()));
    });
    help->addSeparator();
    addItem(help, {"mnuHelpAbout", "关于(&A)...", {}}, [this] { helpAbout(); });

    // The pop-up of the parameter grid: not in the menu bar.
    auto* xd = new QMenu(QStringLiteral("参数(&S)"), this);
    // Opened by a right-button release on msh参数_, which finds it through menu("xd").
    xd->setObjectName(QStringLiteral("xd"));
    menus_[QStringLiteral("xd")] = xd;
    actions_[QStringLiteral("xd")] = xd->menuAction();
    addItem(xd, {"munCadd", "增加(&A)", {}}, [this] { parameterAdd(); });
    addItem(xd, {"munSc", "修改(&C)", {}}, [this] { parameterModify(); });
    addItem(xd, {"mnuSd", "删除(&D)", {}}, [this] { parameterDelete(); });
}

// Entries without a caption become separators. Every entry, separator or not, is registered in
// buttons_ by key, so button() can reach it, as SetMenu does when enabling buttons.
void frm医保类别::buildToolbar() {
    struct Button {
        const char* key;
        const char* caption;
        const char* tip;
        QStyle::StandardPixmap icon;
        std::function<void()> command;
    };
    const std::vector<Button> buttons{
        {"Preview", "预览", "打印预览", QStyle::SP_FileDialogContentsView, [this] { PrintGrids(2); }},
        {"Print", "打印", "打印", QStyle::SP_DialogSaveButton, [this] { PrintGrids(1); }},
        {"Split", nullptr, nullptr, {}, {}},
        {"New", "增加", "增加保险类别", QStyle::SP_FileIcon, [this] { editAdd(); }},
        {"Modify", "修改", "修改保险类别", QStyle::SP_FileDialogDetailedView, [this] { editModify(); }},
        {"Delete", "删除", "删除保险类别", QStyle::SP_TrashIcon, [this] { editDelete(); }},
        {"Split1", nullptr, nullptr, {}, {}},
        {"Select", "选择", "设为当前使用医保", QStyle::SP_DialogApplyButton, [] {}},
        {"Split4", nullptr, nullptr, {}, {}},
        {"Parameter", "参数", "参数设置", QStyle::SP_ComputerIcon, [this] { centerParameter(); }},
        {"Split2", nullptr, nullptr, {}, {}},
        {"View", "查看", "查看方式", QStyle::SP_FileDialogListView, [this] { viewCycle(); }},
        {"Split3", nullptr, nullptr, {}, {}},
        {"Help", "帮助", "帮助主题", QStyle::SP_DialogHelpButton, [this] { helpTitle(); }},
        {"Quit", "退出", "退出", QStyle::SP_DialogCloseButton, [this] { close(); }},
    };
    for (const Button& b : buttons) {
        QAction* a = nullptr;
        if (!b.caption) {
            a = tbrThis_->addSeparator();
        } else {
            a = tbrThis_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
            a->setToolTip(QString::fromUtf8(b.tip));
            // The caption is kept in Tag, from which viewToolText restores the text labels.
            a->setProperty("Tag", QString::fromUtf8(b.caption));
            connect(a, &QAction::triggered, this, b.command);
        }
        a->setObjectName(QString::fromUtf8(b.key));
        buttons_[a->objectName()] = a;
    }
    // The View button's drop-down: the four view styles.
    auto* drop = new QMenu(this);
    drop->setObjectName(QStringLiteral("ViewMenu"));
    const char* styles[] = {"大图标", "小图标", "列表", "详细资料"};
    // Objects ViewMenu(1) to ViewMenu(4) map to styles 0 to 3, so ViewMenu(1) calls viewIcon(0).
    for (int k = 1; k <= 4; ++k) {
        QAction* a = drop->addAction(QString::fromUtf8(styles[k - 1]));
        a->setObjectName(QStringLiteral("ViewMenu(%1)").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { viewIcon(k - 1); });
    }
    if (auto* tb = qobject_cast<QToolButton*>(tbrThis_->widgetForAction(button(QStringLiteral("View"))))) {
        tb->setMenu(drop);
        // With MenuButtonPopup, a click on the button runs viewCycle and its arrow opens the four
        // styles.
        tb->setPopupMode(QToolButton::MenuButtonPopup);
    }
    menus_[QStringLiteral("ViewMenu")] = drop;
}

// Marks only the chosen one of the four view items, so they act as one group, then passes the same
// 0 to 3 index to the list.
void frm医保类别::viewIcon(int style) {
    for (int i = 0; i < 4; ++i) action(QStringLiteral("mnuViewIcon(%1)").arg(i))->setChecked(i == style);
    lvwKind_S_->setView(style);
}

void frm医保类别::viewCycle() {
    const int style = lvwKind_S_->view();
    // Steps through the styles and wraps, 0 to 1 to 2 to 3 to 0, so a list in view 3 goes to 0.
    viewIcon(style == 3 ? 0 : style + 1);
}

void frm医保类别::viewToolButton() {
    QAction* a = action(QStringLiteral("mnuViewToolButton"));
    a->setChecked(!a->isChecked());
    // Text labels cannot be toggled while the toolbar is hidden.
    action(QStringLiteral("mnuViewToolText"))->setEnabled(a->isChecked());
    cbrThis_->setVisible(a->isChecked());
    // layoutWindow reads cbrThis_'s hidden state for the top of the panes, so it must run after
    // the band is shown or hidden.
    layoutWindow();
}

void frm医保类别::viewToolText() {
    QAction* a = action(QStringLiteral("mnuViewToolText"));
    a->setChecked(!a->isChecked());
    // The label texts are read back from each button's Tag property.
    ui::showToolText(
        tbrThis_, a->isChecked(), [](const QAction* b) { return b->property("Tag").toString(); },
        [this] { layoutWindow(); });
}

void frm医保类别::viewStatus() {
    QAction* a = action(QStringLiteral("mnuViewStatus"));
    a->setChecked(!a->isChecked());
    stbThis_->setVisible(a->isChecked());
    layoutWindow();
}

bool frm医保类别::eventFilter(QObject* watched, QEvent* e) {
    // The filter is installed on tbrThis_ in buildControls, and tbrThis_ blocks its own context
    // menu. A right press there opens the toolbar submenu at the pointer and is consumed.
    if (watched == tbrThis_ && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            menu(QStringLiteral("mnuViewTool"))->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    // All other events go on to the base class.
    return QMainWindow::eventFilter(watched, e);
}

}  // namespace kv::classes
