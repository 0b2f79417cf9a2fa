/*
 * Lists one insurance class's diseases from 保险病种 and, under them, the special items of the
 * selected disease, with add, modify, delete, find, print and view commands for them. Each thread
 * has at most one such window, held in tInstance: ShowForm brings an open one forward, or creates
 * one, sets its class, loads it and shows it. Loading restores the window state, applies the
 * permission and reads the class row; the first show then fills the disease list, and every fill
 * ends in SetMenu, which refills the special items and sets the commands' enabled state. The
 * quiet_ flag marks selections the window makes itself, so they do not refill the special items a
 * second time. A delete checks the disease's matches once before its question and again inside the
 * unit of work that deletes it.
 */
#include "frm保险病种.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QListView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "frm病种查找.h"
#include "frm保险病种编辑.h"
#include "frm保险病种对码.h"
#include "frm保险病种目录.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "shared/texthelpers.h"

namespace kv::diseases {
namespace {

// The QPointer clears itself when the window is deleted on close, so instance() and ShowForm see
// null after a close and build a new window.
thread_local QPointer<frm保险病种> tInstance;

// Marks the window's own selection changes while it lives.
struct QuietSelection {
    // Sets the flag for the guard's scope and restores the value it had before, so nested guards
    // do not clear an outer one early.
    explicit QuietSelection(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~QuietSelection() { flag_ = was_; }
    bool& flag_;
    bool was_;
};
// Used as the window title and as the caption of the About box.
const QString kCaption = QStringLiteral("医保病种管理");

// Menu entries and toolbar keys reached by name.
struct ViewEntry {
    const char* name;
    const char* caption;
};
// Indexed by view mode 0 to 3, the numbers setView passes to the list; the menu and context-menu
// view entries are found by these names.
constexpr ViewEntry kViews[] = {{"mnuViewIcon0", "大图标(&G)"},
                                {"mnuViewIcon1", "小图标(&M)"},
                                {"mnuViewIcon2", "列表(&L)"},
                                {"mnuViewIcon3", "详细资料(&D)"}};

}  // namespace

frm保险病种* frm保险病种::instance() { return tInstance.data(); }

// intInsure is used only when a window is created; an open window keeps its own class.
void frm保险病种::ShowForm(QWidget* frmParent, int intInsure) {
    if (frm保险病种* w = tInstance.data()) {
        // The open window keeps the class it lists; it is only brought forward.
        w->show();
        w->raise();
        w->activateWindow();
        return;
    }
    auto* w = new frm保险病种(frmParent);
    // Must be set before load, because fillKinds builds its query from 险类_.
    w->险类_ = intInsure;
    w->load();
    w->show();
}

frm保险病种::frm保险病种(QWidget* parent) : ui::FormMainWindow(parent) {
    // Registered first, so a ShowForm on this thread during the rest of setup finds this window
    // rather than building another.
    tInstance = this;
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm保险病种"));
    // Closing deletes the window, which also clears tInstance.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(kCaption);
    resize(820, 560);

    lvwKind_S_ = diseaseList({QStringLiteral("名称")});
    lvwKind_S_->setObjectName(QStringLiteral("lvwKind_S"));
    lvwKind_S_->setHeaderHidden(true);
    lvwItem_ = diseaseList({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("简码"),
                             QStringLiteral("疾病类别"), QStringLiteral("特殊封顶线"), QStringLiteral("封顶线金额")});
    lvwItem_->setObjectName(QStringLiteral("lvwItem"));
    lvwItem_->setColumnWidth(0, 90);
    lvwItem_->setColumnWidth(1, 200);
    lvwLimit_ = diseaseList({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("规格"),
                              QStringLiteral("大类"), QStringLiteral("性质")});
    lvwLimit_->setObjectName(QStringLiteral("lvwLimit"));
    lvwLimit_->setColumnWidth(1, 200);
    // One character per line, so the caption reads vertically in the narrow strip beside the
    // special items.
    lbl限制_ = new QLabel(QStringLiteral("病\n种\n特\n准\n使\n用\n项\n目"));
    lbl限制_->setObjectName(QStringLiteral("lbl限制"));
    lbl限制_->setToolTip(QStringLiteral("病种特准使用项目"));
    lbl限制_->setAlignment(Qt::AlignCenter);
    lbl限制_->setFixedWidth(22);
    lbl限制_->setFrameShape(QFrame::Panel);

    // The bottom strip: the title strip and the special items beside it.
    auto* bottom = new QWidget;
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    bottomLayout->addWidget(lbl限制_);
    bottomLayout->addWidget(lvwLimit_);

    // The splitters keep each pane at least 1200 twips (80 px) high or wide.
    picSplitH_ = new QSplitter(Qt::Vertical);
    picSplitH_->setObjectName(QStringLiteral("picSplitH"));
    picSplitH_->addWidget(lvwItem_);
    picSplitH_->addWidget(bottom);
    // Without collapsing, the minimum sizes set below hold: no pane can be dragged down to
    // nothing.
    picSplitH_->setChildrenCollapsible(false);
    lvwItem_->setMinimumHeight(80);
    bottom->setMinimumHeight(100);
    // Starting heights of the disease list and the special-item strip; the vertical splitter's
    // widths follow the same pattern.
    picSplitH_->setSizes({360, 150});
    picSplitV_ = new QSplitter(Qt::Horizontal);
    picSplitV_->setObjectName(QStringLiteral("picSplitV"));
    picSplitV_->addWidget(lvwKind_S_);
    picSplitV_->addWidget(picSplitH_);
    picSplitV_->setChildrenCollapsible(false);
    lvwKind_S_->setMinimumWidth(80);
    picSplitH_->setMinimumWidth(67);
    picSplitV_->setSizes({170, 650});
    setCentralWidget(picSplitV_);

    auto* stb = new QStatusBar;
    stb->setObjectName(QStringLiteral("stbThis"));
    auto* product = new QLabel(ProductName());
    stbText_ = new QLabel;
    stbText_->setObjectName(QStringLiteral("stbText"));
    stb->addWidget(product);
    stb->addWidget(stbText_, 1);
    stb->addPermanentWidget(new QLabel(QStringLiteral("数字")));
    stb->addPermanentWidget(new QLabel(QStringLiteral("大写")));
    setStatusBar(stb);

    buildMenus();
    buildToolbar();

    // kindClicked refills only when the clicked class differs from the one listed.
    connect(lvwKind_S_, &ListView::itemClick, this, [this] { kindClicked(); });
    // The operator's clicks and keys refresh the special items; selections
    // made by the window itself or the find dialog do not.
    connect(lvwItem_, &ListView::itemClick, this, [this] {
        if (!quiet_) Fill特准项目();
    });
    // The double click obeys the permission and the modify command's enabled state, the same as
    // the menu entry.
    connect(lvwItem_, &ListView::doubleClicked, this, [this] {
        QAction* m = action(QStringLiteral("mnuEditModify"));
        if (canEdit() && m->isEnabled()) modifyDisease();
    });
    connect(lvwItem_, &ListView::columnClick, this, [this](int c) { sortDiseases(c); });
    // The special items are sorted through the shared control helper on their detail view; the
    // window keeps no sort column or order for them.
    connect(lvwLimit_, &ListView::columnClick, this,
            [this](int c) { gobjControl->LvwSortColumn(lvwLimit_->details(), c); });
    // Both views of the disease list get the filter, so a right click opens the context menu in
    // every view mode; the toolbar gets it for its own menu.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(lvwItem_->details()),
                                 static_cast<QAbstractItemView*>(lvwItem_->icons())})
        v->viewport()->installEventFilter(this);
    tbrThis_->installEventFilter(this);
}

frm保险病种::~frm保险病种() {
    // The find dialog is closed with the window.
    if (find_) find_->close();
}

// Null when no child action has that name; callers that dereference the result rely on every name
// they use being created in buildMenus or buildToolbar.
QAction* frm保险病种::action(const QString& name) const { return findChild<QAction*>(name); }

// The name lets action() and Set权限 find the entry later; a shortcut acts only while this window is
// the active one.
QAction* frm保险病种::addAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    if (menu) menu->addAction(a);
    return a;
}

void frm保险病种::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(addAction(file, QStringLiteral("mnuFilePrintSet"), QStringLiteral("打印设置(&S)")), &QAction::triggered,
            this, [] { gobjPrintMode->kvPrintSet(); });
    connect(addAction(file, QStringLiteral("mnuFilePreview"), QStringLiteral("打印预览(&V)")), &QAction::triggered,
            this, [this] { printList(2); });
    connect(addAction(file, QStringLiteral("mnuFilePrint"), QStringLiteral("打印(&P)"), QKeySequence(QStringLiteral("Ctrl+P"))),
            &QAction::triggered, this, [this] { printList(1); });
    connect(addAction(file, QStringLiteral("mnuFileExcel"), QStringLiteral("输出到&Excel")), &QAction::triggered, this,
            [this] { printList(3); });
    file->addSeparator();
    connect(addAction(file, QStringLiteral("mnuFileExit"), QStringLiteral("退出(&X)")), &QAction::triggered, this,
            &QWidget::close);

    mnuEdit_ = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    mnuEdit_->setObjectName(QStringLiteral("mnuEdit"));
    connect(addAction(mnuEdit_, QStringLiteral("mnuEditAdd"), QStringLiteral("增加(&A)"), QKeySequence(QStringLiteral("Ctrl+A"))),
            &QAction::triggered, this, [this] { addDisease(); });
    connect(addAction(mnuEdit_, QStringLiteral("mnuEditModify"), QStringLiteral("修改(&M)")), &QAction::triggered, this,
            [this] { modifyDisease(); });
    connect(addAction(mnuEdit_, QStringLiteral("mnuEditDelete"), QStringLiteral("删除(&D)"), QKeySequence(Qt::Key_Delete)),
            &QAction::triggered, this, [this] { deleteDisease(); });

    QMenu* tool = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tool->setObjectName(QStringLiteral("mnuTool"));
    QAction* download = addAction(tool, QStringLiteral("mnuToolDownload"), QStringLiteral("疾病目录下载"));
    download->setEnabled(false);  // created disabled; nothing enables it
    connect(download, &QAction::triggered, this, [this] { openDownload(); });
    connect(addAction(tool, QStringLiteral("mnuToolMatch"), QStringLiteral("保险病种对码")), &QAction::triggered, this,
            [this] { openMatching(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuToolbar_ = view->addMenu(QStringLiteral("工具栏(&T)"));
    mnuToolbar_->setObjectName(QStringLiteral("mnuViewTool"));
    QAction* standard = addAction(mnuToolbar_, QStringLiteral("mnuViewToolButton"), QStringLiteral("标准按钮(&S)"));
    mnuToolbar_->addSeparator();
    QAction* labels = addAction(mnuToolbar_, QStringLiteral("mnuViewToolText"), QStringLiteral("文本标签(&T)"));
    QAction* status = addAction(view, QStringLiteral("mnuViewStatus"), QStringLiteral("状态栏(&S)"));
    for (QAction* a : {standard, labels, status}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Hiding the toolbar also disables its text-label toggle, which has nothing to act on while
    // the toolbar is hidden.
    connect(standard, &QAction::triggered, this, [this, labels](bool on) {
        tbrThis_->setVisible(on);
        labels->setEnabled(on);
    });
    connect(labels, &QAction::triggered, this, [this](bool on) {
        tbrThis_->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
    connect(status, &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
    // The 详细资料 entry starts checked; setView keeps exactly one of the four checked afterwards.
    for (int i = 0; i < 4; ++i) {
        QAction* a = addAction(view, QString::fromUtf8(kViews[i].name), QString::fromUtf8(kViews[i].caption));
        a->setCheckable(true);
        a->setChecked(i == 3);
        connect(a, &QAction::triggered, this, [this, i] { setView(i); });
    }
    view->addSeparator();
    connect(addAction(view, QStringLiteral("mnuViewFind"), QStringLiteral("查找(&F)")), &QAction::triggered, this,
            [this] { find(); });
    view->addSeparator();
    connect(addAction(view, QStringLiteral("mnuViewRefresh"), QStringLiteral("刷新(&R)"), QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] { Fill病种(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(addAction(help, QStringLiteral("mnuHelpTitle"), QStringLiteral("帮助主题(&H)"), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, [this] { gobjComLib->ShowHelp(ProductName(), 0, objectName()); });
    QMenu* web = help->addMenu(QStringLiteral("Web上的岚屿"));
    web->setObjectName(QStringLiteral("mnuHelpWeb"));
    connect(addAction(web, QStringLiteral("mnuHelpWebHome"), QStringLiteral("岚屿主页(&H)")), &QAction::triggered, this,
            [] { gobjComLib->kvHomePage(0); });
    connect(addAction(web, QStringLiteral("mnuHelpWebMail"), QStringLiteral("发送反馈(&K)...")), &QAction::triggered,
            this, [] { gobjComLib->kvMailTo(0); });
    help->addSeparator();
    connect(addAction(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("关于(&A)...")), &QAction::triggered, this,
            [this] { gobjComLib->ShowAbout(this, kCaption, ProductName(), ComponentVersion()); });

    // The context menu of the disease list (not on the menu bar).
    mnuShort_ = new QMenu(this);
    mnuShort_->setObjectName(QStringLiteral("mnuShort"));
    connect(addAction(mnuShort_, QStringLiteral("mnuShortAdd"), QStringLiteral("增加(&A)")), &QAction::triggered, this,
            [this] { addDisease(); });
    connect(addAction(mnuShort_, QStringLiteral("mnuShortModify"), QStringLiteral("修改(&M)")), &QAction::triggered,
            this, [this] { modifyDisease(); });
    connect(addAction(mnuShort_, QStringLiteral("mnuShortDelete"), QStringLiteral("删除(&D)")), &QAction::triggered,
            this, [this] { deleteDisease(); });
    // Named so that Set权限 can hide it together with the context menu's edit entries.
    QAction* sep = mnuShort_->addSeparator();
    sep->setObjectName(QStringLiteral("mnuShortSplit"));
    // The context menu's copies of the view entries, mnuShortIcon0 to 3; setView and
    // showContextMenu keep their checks in step with the View menu.
    for (int i = 0; i < 4; ++i) {
        QAction* a = addAction(mnuShort_, QStringLiteral("mnuShortIcon%1").arg(i),
                               QString::fromUtf8(kViews[i].caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { setView(i); });
    }
}

void frm保险病种::buildToolbar() {
    tbrThis_ = new QToolBar(QStringLiteral("标准按钮"), this);
    tbrThis_->setObjectName(QStringLiteral("tbrThis"));
    tbrThis_->setMovable(false);
    tbrThis_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrThis_->setIconSize(QSize(24, 24));
    addToolBar(tbrThis_);
    QStyle* s = style();
    // Each toolbar action gets a key as its object name, so action() and Set权限 reach "New",
    // "Modify", "Delete" and the "Split1" separator by name.
    auto button = [&](const char* key, const QString& caption, const QString& tip, QStyle::StandardPixmap icon) {
        QAction* a = tbrThis_->addAction(s->standardIcon(icon), caption);
        a->setObjectName(QString::fromUtf8(key));
        a->setToolTip(tip);
        return a;
    };
    auto separator = [&](const char* key) { tbrThis_->addSeparator()->setObjectName(QString::fromUtf8(key)); };
    connect(button("Preview", QStringLiteral("预览"), QStringLiteral("打印预览"), QStyle::SP_FileDialogContentsView),
            &QAction::triggered, this, [this] { printList(2); });
    connect(button("Print", QStringLiteral("打印"), QStringLiteral("打印"), QStyle::SP_DialogSaveButton),
            &QAction::triggered, this, [this] { printList(1); });
    separator("Split");
    connect(button("New", QStringLiteral("增加"), QStringLiteral("增加"), QStyle::SP_FileDialogNewFolder),
            &QAction::triggered, this, [this] { addDisease(); });
    connect(button("Modify", QStringLiteral("修改"), QStringLiteral("修改"), QStyle::SP_FileDialogInfoView),
            &QAction::triggered, this, [this] { modifyDisease(); });
    connect(button("Delete", QStringLiteral("删除"), QStringLiteral("删除"), QStyle::SP_TrashIcon),
            &QAction::triggered, this, [this] { deleteDisease(); });
    separator("Split1");
    QAction* viewButton = button("View", QStringLiteral("查看"), QStringLiteral("查看方式"), QStyle::SP_FileDialogListView);
    auto* viewMenu = new QMenu(this);
    viewMenu->setObjectName(QStringLiteral("mnuViewDrop"));
    // The drop-down entries are not checkable: only the View menu and the context menu show the
    // current mode.
    const char* drops[] = {"大图标", "小图标", "列表", "详细资料"};
    for (int i = 0; i < 4; ++i)
        connect(viewMenu->addAction(QString::fromUtf8(drops[i])), &QAction::triggered, this, [this, i] { setView(i); });
    viewButton->setMenu(viewMenu);
    if (auto* tb = qobject_cast<QToolButton*>(tbrThis_->widgetForAction(viewButton)))
        tb->setPopupMode(QToolButton::MenuButtonPopup);
    // In MenuButtonPopup mode a click on the button itself steps to the next view, while its arrow
    // opens the drop-down.
    connect(viewButton, &QAction::triggered, this, [this] { stepView(); });
    separator("split2");
    connect(button("Find", QStringLiteral("查找"), QStringLiteral("查找"), QStyle::SP_FileDialogStart),
            &QAction::triggered, this, [this] { find(); });
    separator("split3");
    connect(button("Help", QStringLiteral("帮助"), QStringLiteral("帮助主题"), QStyle::SP_DialogHelpButton),
            &QAction::triggered, this, [this] { gobjComLib->ShowHelp(ProductName(), 0, objectName()); });
    connect(button("Exit", QStringLiteral("退出"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton),
            &QAction::triggered, this, &QWidget::close);
}

// The disease list is not read here: firstActivation_ leaves that to the first showEvent, once the
// class row has been selected.
void frm保险病种::load() {
    gobjComLib->RestoreWinState(this, ProductName());
    Set权限();
    fillKinds();
    firstActivation_ = true;
}

// The editing commands depend only on gstrPrivs containing "增删改".
bool frm保险病种::canEdit() const { return gstrPrivs.contains(QStringLiteral("增删改")); }

// The entries are hidden and disabled; SetMenu enables them only when canEdit holds, so they stay
// off after every refill.
void frm保险病种::Set权限() {
    if (canEdit()) return;
    mnuEdit_->menuAction()->setVisible(false);
    for (const char* name : {"mnuEditAdd", "mnuEditModify", "mnuEditDelete", "New", "Modify", "Delete", "Split1",
                             "mnuShortAdd", "mnuShortModify", "mnuShortDelete", "mnuShortSplit"})
        if (QAction* a = action(QString::fromUtf8(name))) {
            a->setVisible(false);
            a->setEnabled(false);
        }
}

// The query reads only this window's class, and only when it is not disabled, so the list holds
// that class or nothing; its key is "K" plus 序号 and its icon depends on 是否固定.
void frm保险病种::fillKinds() {
    const ui::WorkInProgress work(this);
    lvwKind_S_->clear();
    RecordsetPtr rs;
    const bool read = withErrCenter([&] {
        OpenRecord(rs, windowTitle(),
                   QStringLiteral("select 序号,名称,是否固定 from 保险类别 where nvl(是否禁止,0)<>1 And 序号=%1 order by 序号")
                       .arg(险类_));
    });
    // When the read fails the list stays empty, so SetMenu reports no rows and disables adding.
    if (read) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const int row = lvwKind_S_->add(QStringLiteral("K") + rs->value(QStringLiteral("序号")).toText(),
                                            StoredText(rs->value(QStringLiteral("名称"))),
                                            StoredText(rs->value(QStringLiteral("是否固定"))) == QStringLiteral("1")
                                                ? QStringLiteral("FixD")
                                                : QStringLiteral("CommonD"));
            lvwKind_S_->select(row);
        }
    }
    // Selects the first row when the loop selected none.
    if (lvwKind_S_->selectedIndex() < 0 && lvwKind_S_->count() > 0) lvwKind_S_->select(0);
    SetMenu();
}

// Only the first show loads the disease list; later shows, such as ShowForm bringing the window
// forward, leave it as it is.
void frm保险病种::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!firstActivation_) return;
    firstActivation_ = false;
    const int row = lvwKind_S_->selectedIndex();
    if (row < 0) return;
    lvwKind_S_->ensureVisible(row);
    kindClicked();
}

// No class selected leaves the lists untouched; the same key as listedKey_ skips a needless
// re-read.
void frm保险病种::kindClicked() {
    const int row = lvwKind_S_->selectedIndex();
    if (row < 0) return;
    if (lvwKind_S_->key(row) != listedKey_) Fill病种();
}

// Refills the diseases of the selected class, keeping the selected disease by key; e.g. with "K57"
// selected and then deleted at another desk, indexOfKey returns -1 and the first row is selected
// instead.
void frm保险病种::Fill病种() {
    const ui::WorkInProgress work(this);
    const int kindRow = lvwKind_S_->selectedIndex();
    // Returns before the wait cursor is set, so the cursor's set and restore stay paired.
    if (kindRow < 0) {
        SetMenu();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Set before the query, whose class number is this key with its "K" stripped.
    listedKey_ = lvwKind_S_->key(kindRow);
    const QString remembered = lvwItem_->selectedKey();
    lvwItem_->clear();
    // decode maps 类别 1 to 慢性病, 2 to 特种病 and anything else to 普通病; the ceiling amount is shown only
    // where 特殊封顶线 is 1, as 无封顶线 when null and otherwise as a whole number.
    gstrSQL = QStringLiteral("select ID,编码,名称,简码,decode(类别,1,'慢性病',2,'特种病','普通病') as 类别 ") +
              QStringLiteral(" ,decode(特殊封顶线,1,'有','') as 特殊封顶线,decode(特殊封顶线,1,decode(封顶线金额,null,'无封顶线',"
                             "to_char(封顶线金额,'FM999999999990')) ,'') as 封顶线金额") +
              QStringLiteral(" from 保险病种 where 险类=") + listedKey_.mid(1) + QStringLiteral(" Order by 编码");
    RecordsetPtr rs;
    if (withErrCenter([&] { OpenRecord(rs, windowTitle()); })) {
        lvwItem_->setUpdatesEnabled(false);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            lvwItem_->add(QStringLiteral("K") + rs->value(QStringLiteral("ID")).toText(),
                          StoredText(rs->value(QStringLiteral("编码"))), QStringLiteral("Disease"),
                          {StoredText(rs->value(QStringLiteral("名称"))), StoredText(rs->value(QStringLiteral("简码"))),
                           StoredText(rs->value(QStringLiteral("类别"))), StoredText(rs->value(QStringLiteral("特殊封顶线"))),
                           StoredText(rs->value(QStringLiteral("封顶线金额")))});
        }
        // A column sort the operator chose stays over a refresh.
        lvwItem_->resort();
        lvwItem_->setUpdatesEnabled(true);
    }
    // The guard keeps this selection from refilling the special items; SetMenu below fills them
    // once.
    if (lvwItem_->count() > 0) {
        const int row = remembered.isEmpty() ? -1 : lvwItem_->indexOfKey(remembered);
        const QuietSelection quiet(quiet_);
        lvwItem_->select(row < 0 ? 0 : row);
        lvwItem_->ensureVisible(row < 0 ? 0 : row);
    }
    SetMenu();
    QApplication::restoreOverrideCursor();
}

// Clears the special items first, so no selected disease, or a failed read, leaves them empty.
void frm保险病种::Fill特准项目() {
    const ui::WorkInProgress work(this);
    lvwLimit_->clear();
    const int row = lvwItem_->selectedIndex();
    if (row < 0) return;
    const QString id = lvwItem_->key(row).mid(1);
    // The first part reads payment categories (大类=1, sort group 0, no 规格) and the second reads
    // charge items (大类=0, group 1); categories come first, then each part by 编码. 性质 1 shows 允许, 2
    // 排斥, any other value 不限.
    gstrSQL = QStringLiteral(" Select A.ID,A.编码,A.名称,'' 规格,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质,0 排序 "
                             "from 保险支付大类 A,保险特准项目 B where A.ID=B.收费细目ID and B.大类=1 and B.病种ID=") +
              id + QStringLiteral(" Union ") +
              QStringLiteral(" Select A.ID,A.编码,A.名称,A.规格,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质,1 排序 "
                             "from 收费细目 A,保险特准项目 B where A.ID=B.收费细目ID and B.大类=0 and B.病种ID=") +
              id + QStringLiteral(" Order by 排序,编码");
    RecordsetPtr rs;
    if (!withErrCenter([&] { OpenRecord(rs, windowTitle()); })) return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString group = rs->value(QStringLiteral("排序")).toText();
        // The group in the key keeps the two ID ranges apart: category 12 is "K0_12" and charge
        // item 12 is "K1_12".
        lvwLimit_->add(QStringLiteral("K") + group + u'_' + rs->value(QStringLiteral("ID")).toText(),
                       StoredText(rs->value(QStringLiteral("编码"))), QStringLiteral("Fix"),
                       {StoredText(rs->value(QStringLiteral("名称"))), StoredText(rs->value(QStringLiteral("规格"))),
                        group == QStringLiteral("0") ? QStringLiteral("是") : QStringLiteral("否"),
                        StoredText(rs->value(QStringLiteral("性质")))});
    }
}

// Every refill, add, modify and delete ends here, so the special items always follow the selected
// disease; the status text names the class and its row count.
void frm保险病种::SetMenu() {
    Fill特准项目();
    const int kindRow = lvwKind_S_->selectedIndex();
    stbText_->setText(lvwKind_S_->text(kindRow) + QStringLiteral("共有") + QString::number(lvwItem_->count()) +
                      QStringLiteral("条病种记录"));
    const bool hasClass = kindRow >= 0;
    const bool selected = lvwItem_->selectedIndex() >= 0;
    const bool edit = canEdit();
    // Without a class (missing or disabled) nothing can be added either.
    action(QStringLiteral("mnuEditAdd"))->setEnabled(edit && hasClass);
    action(QStringLiteral("mnuEditModify"))->setEnabled(edit && selected);
    action(QStringLiteral("mnuEditDelete"))->setEnabled(edit && selected);
    action(QStringLiteral("New"))->setEnabled(edit && hasClass);
    action(QStringLiteral("Modify"))->setEnabled(edit && selected);
    action(QStringLiteral("Delete"))->setEnabled(edit && selected);
}

void frm保险病种::addDisease() {
    if (!canEdit() || !action(QStringLiteral("mnuEditAdd"))->isEnabled()) return;
    // An empty ID asks the editor for a new disease; a true result refreshes the special items and
    // the commands.
    if (frm保险病种编辑::编辑病种(this, this, 险类_, QString())) SetMenu();
}

void frm保险病种::modifyDisease() {
    if (!canEdit()) return;
    const int row = lvwItem_->selectedIndex();
    if (row < 0) return;
    // The disease ID is the row key without its leading "K".
    if (frm保险病种编辑::编辑病种(this, this, 险类_, lvwItem_->key(row).mid(1))) SetMenu();
}

// The hospital diseases that hold an insurance disease, by their code and
// name (or their ID when gone), for the refusal of its delete or code change.
QString MatchedRefusal(const QString& id, const QString& code, const QString& then, const QString& title) {
    const Variant key(std::int64_t(id.toLongLong()));
    RecordsetPtr rs = OpenRecordByParaList(
        QStringLiteral("Select a.ID, b.编码, b.名称 From (Select 疾病ID As ID From 疾病病种对应 Where 病种ID=[1] "
                       "Union Select HisID From 医保对照日志 Where 医保ID=[2]) a, 疾病编码目录 b "
                       "Where a.ID=b.ID(+) Order By b.编码, a.ID"),
        title, {key, key});
    QStringList named;
    // A gone hospital disease has no 编码, so it is listed by its ID; the others are listed as "编码
    // 名称".
    for (; !rs->eof(); rs->moveNext())
        named << (rs->value(1).isNothing() ? rs->value(0).toText()
                                           : StoredText(rs->value(1)) + u' ' + StoredText(rs->value(2)));
    if (named.isEmpty()) return QString();
    return QStringLiteral("医保病种[") + code + QStringLiteral("]已与以下疾病对码：") + named.join(QStringLiteral("、")) +
           QStringLiteral("。请先在保险病种对码中取消对码并修改上传，") + then;
}

void frm保险病种::deleteDisease() {
    if (!canEdit()) return;
    const int row = lvwItem_->selectedIndex();
    if (row < 0) return;
    // The checks, the question and the delete hold the window.
    const ui::WorkInProgress work(this);
    const QString id = lvwItem_->key(row).mid(1);
    const QString code = lvwItem_->text(row);
    const auto refused = [&](const QString& why) {
        ui::MsgBox(why, ui::vbExclamation, gstrSysName, this);
    };
    QString why;
    // When the error centre gives up on the check, the delete ends without asking.
    if (!withErrCenter([&] { why = MatchedRefusal(id, code, QStringLiteral("再删除。"), windowTitle()); })) return;
    // The refusal comes before the question, so the operator is never asked about a delete that
    // cannot go ahead.
    if (!why.isEmpty()) {
        refused(why);
        return;
    }
    // The default button is No, so pressing Enter does not delete.
    if (ui::MsgBox(QStringLiteral("你确认要删除编码为“") + code + QStringLiteral("”的医保病种吗？"),
                   ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) == ui::vbNo)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = withErrCenter([&] {
        why.clear();
        // Another desk may have matched it since the question.
        UnitOfWork unit(gcnOracle);
        // When this check finds matches, the lambda returns before the delete procedure and before
        // the commit.
        why = MatchedRefusal(id, code, QStringLiteral("再删除。"), windowTitle());
        if (!why.isEmpty()) return;
        gstrSQL = QStringLiteral("kv_保险病种_DELETE(") + id + u')';
        gobjDatabase->ExecuteProcedure(gstrSQL, windowTitle());
        unit.commit();
    });
    // The wait cursor is restored before the refusal is shown.
    if (done && !why.isEmpty()) {
        QApplication::restoreOverrideCursor();
        refused(why);
        return;
    }
    // The row is removed from the list without a re-read; the selection keeps its index or moves
    // to the new last row, e.g. deleting row 4 of 5 selects min(4, 3) = 3.
    if (done) {
        const QuietSelection quiet(quiet_);
        lvwItem_->removeAt(row);
        if (lvwItem_->count() > 0) {
            lvwItem_->select(std::min(row, lvwItem_->count() - 1));
            lvwItem_->ensureVisible(lvwItem_->selectedIndex());
        }
        SetMenu();
    }
    QApplication::restoreOverrideCursor();
}

// The dialog is created once and reused; its class is set again on every open.
void frm保险病种::find() {
    if (!find_) find_ = new frm病种查找(this, this);
    find_->lng险类 = 险类_;
    find_->show();
    find_->raise();
}

// Fetches the user's details when not yet known; the print date is the database's current date.
print::kvPrintLvw frm保险病种::printObject() {
    if (gstrUserName.isEmpty()) GetUserInfo();
    print::kvPrintLvw obj;
    obj.Title.Text = QStringLiteral("医保病种");
    obj.Body.objData = lvwItem_->details();
    obj.UnderAppItems.Add(QStringLiteral("医保类别：") + lvwKind_S_->text(lvwKind_S_->selectedIndex()));
    obj.BelowAppItems.Add(QStringLiteral("打印人：") + gstrUserName);
    obj.BelowAppItems.Add(QStringLiteral("打印时间：") +
                          gobjDatabase->Currentdate().toString(QStringLiteral("yyyy年MM月dd日")));
    return obj;
}

// Mode 1 asks the print dialog how to output, and any answer outside 1 to 3 cancels; modes 2
// (preview) and 3 (Excel) go straight to output.
void frm保险病种::printList(int mode) {
    // The output, its question and its preview hold the window.
    const ui::WorkInProgress work(this);
    print::kvPrintLvw obj;
    if (!withErrCenter([&] { obj = printObject(); })) return;
    if (mode == 1) {
        mode = gobjPrintMode->kvPrintAsk(obj);
        if (mode < 1 || mode > 3) return;
    }
    gobjPrintMode->kvPrintOrViewLvw(obj, mode);
}

// Clicking the sorted column again reverses the order; a new column starts ascending, e.g.
// clicking column 2 twice gives ascending and then descending.
void frm保险病种::sortDiseases(int column) {
    if (column == sortColumn_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    lvwItem_->setSort(sortColumn_, sortOrder_);
    lvwItem_->ensureVisible(lvwItem_->selectedIndex());
}

// The menu-bar and context-menu entries are checked together, so exactly one mode shows as checked
// in both.
void frm保险病种::setView(int mode) {
    for (int i = 0; i < 4; ++i) {
        action(QString::fromUtf8(kViews[i].name))->setChecked(i == mode);
        action(QStringLiteral("mnuShortIcon%1").arg(i))->setChecked(i == mode);
    }
    lvwItem_->setView(mode);
}

// Cycles through the modes 0, 1, 2, 3 and back to 0.
void frm保险病种::stepView() { setView((lvwItem_->view() + 1) % 4); }

// The context menu's edit entries take their enabled state from the menu bar's, which SetMenu
// maintains; their visibility, set by Set权限, is left as it is.
void frm保险病种::showContextMenu(const QPoint& globalPos) {
    for (auto [from, to] : {std::pair{"mnuEditAdd", "mnuShortAdd"}, {"mnuEditModify", "mnuShortModify"},
                            {"mnuEditDelete", "mnuShortDelete"}})
        action(QString::fromUtf8(to))->setEnabled(action(QString::fromUtf8(from))->isEnabled());
    for (int i = 0; i < 4; ++i)
        action(QStringLiteral("mnuShortIcon%1").arg(i))->setChecked(action(QString::fromUtf8(kViews[i].name))->isChecked());
    mnuShort_->popup(globalPos);
}

void frm保险病种::openMatching() { frm保险病种对码::ShowMe(this, 险类_); }

void frm保险病种::openDownload() { frm保险病种目录::ShowMe(this, 险类_); }


// A right-button release over either disease view opens the context menu; a right-button press on
// the toolbar opens the toolbar menu. Both events are consumed.
bool frm保险病种::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == lvwItem_->details()->viewport() || watched == lvwItem_->icons()->viewport()) &&
        e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            showContextMenu(me->globalPosition().toPoint());
            return true;
        }
    }
    if (watched == tbrThis_ && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            mnuToolbar_->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// Closes the find dialog and saves the window state.
void frm保险病种::closing() {
    if (find_) find_->close();
    gobjComLib->SaveWinState(this, ProductName());
}

// Adds a row keyed "K<id>"; it neither sorts the list nor selects the row.
void frm保险病种::appendDisease(long id, const QString& code, const QStringList& columns) {
    lvwItem_->add(QStringLiteral("K%1").arg(id), code, QStringLiteral("Disease"), columns);
}

// Writes the code to column 0 and the given texts from column 1 on, into the selected row only;
// with no row selected nothing changes.
void frm保险病种::updateSelectedDisease(const QString& code, const QStringList& columns) {
    const int row = lvwItem_->selectedIndex();
    if (row < 0) return;
    lvwItem_->setText(row, 0, code);
    for (int c = 0; c < columns.size(); ++c) lvwItem_->setText(row, c + 1, columns[c]);
}

void frm保险病种::refreshDiseases() { Fill病种(); }

// Searches row by row for the ID under the quiet guard, so the special items are not refilled;
// false when the disease is not listed.
bool frm保险病种::selectDisease(long id) {
    for (int r = 0; r < lvwItem_->count(); ++r) {
        if (lvwItem_->key(r).mid(1).toLong() == id) {
            const QuietSelection quiet(quiet_);
            lvwItem_->select(r);
            lvwItem_->ensureVisible(r);
            return true;
        }
    }
    return false;
}

}  // namespace kv::diseases
