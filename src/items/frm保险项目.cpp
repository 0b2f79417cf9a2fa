// The item matching window's shell: opening, load, activation, layout and
// splitter, menus and toolbar, the per-user view settings and unload.
#include "frm保险项目.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include "frm保险项目查找.h"
#include "frm查询未对码项目.h"
#include "frmLoad.h"
#include "frm科室.h"
#include "interface/clsI_TAVRYB.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/settings/registry.h"
#include "platform/ui/tooltext.h"
#include "platform/ui/workinprogress.h"
#include "platform/ui/commitbeforeclick.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::items {

namespace {

// One window per thread: ShowForm reuses it while it lives, and because the window deletes itself
// on close, the QPointer turns null and the next ShowForm builds a fresh one.
thread_local QPointer<frm保险项目> tlsWindow;

const QString kProduct = QStringLiteral("kavlor");
const QString kFormName = QStringLiteral("frm保险项目");

// The per-user registry section for the view ticks: for user A it is 私有模块\A\kavlor\frm保险项目\Menu.
// load reads it and closing writes it.
QString menuSection() {
    return QStringLiteral("私有模块\\") + gstrDbUser + u'\\' + kProduct + u'\\' + kFormName + QStringLiteral("\\Menu");
}

// A 16×16 picture of the tree's image list: a coloured folder-like square.
QIcon treeImage(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 6, 2);
    return QIcon(pm);
}

}  // namespace

QIcon ils16(const QString& key) {
    if (key == QLatin1String("R")) return treeImage(QColor(70, 120, 200));
    if (key == QLatin1String("C")) return treeImage(QColor(230, 190, 70));
    if (key == QLatin1String("P")) return treeImage(QColor(90, 170, 90));
    // Any other key gives a null icon.
    return {};
}

frm保险项目* frm保险项目::instance() { return tlsWindow; }

void frm保险项目::ShowForm(QWidget* frmParent, std::int16_t intInsure) {
    // The class and rights are set on every call, but load runs only for a newly built window, so
    // a reused window keeps its loaded list.
    frm保险项目* w = tlsWindow;
    const bool fresh = !w;
    if (fresh) {
        w = new frm保险项目(frmParent);
        tlsWindow = w;
    }
    // Set before load, whose class query filters on this number.
    w->mint险类_ = intInsure;
    // The window's rights are what the host granted for the module.
    w->mstrPrivs_ = gstrPrivs;
    if (fresh) w->load();
    // An already visible window is only brought forward, not shown again.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    w->show();
}

frm保险项目::frm保险项目(QWidget* parent) : ui::FormMainWindow(parent, Qt::Window) {
    setObjectName(kFormName);
    setWindowTitle(QString::fromUtf8(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    // Designer size in twips: 10875/15 = 725 and 6420/15 = 428 pixels.
    resize(10875 / 15, 6420 / 15);
    ui::Forms::add(this);
    buildControls();
    buildMenus();
    wireGrid();
    // A button clicked while the grid's editor is open acts on the committed
    // cell (the look-up of a code included).
    new ui::CommitBeforeClick(
        this, [this] { return grid_->EditVisible(); }, [this] { return grid_->CommitEdit(); }, {grid_});
}

frm保险项目::~frm保险项目() = default;

// A plain substring test on the rights text: the right is granted when its name appears anywhere
// in it.
bool frm保险项目::has(const char* priv) const { return mstrPrivs_.contains(QString::fromUtf8(priv)); }

QLabel* frm保险项目::statusPanel(int index) const {
    // Panels are numbered from 1 to 4; any other index gives null.
    return index >= 1 && index <= 4 ? panels_[index - 1] : nullptr;
}

// Lookup by object name among the window's children; a name not set in buildControls or buildMenus
// gives null.
QAction* frm保险项目::action(const QString& name) const { return findChild<QAction*>(name); }
QMenu* frm保险项目::menu(const QString& name) const { return findChild<QMenu*>(name); }

void frm保险项目::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    setCentralWidget(central);

    cbr_ = new QWidget(central);
    cbr_->setObjectName(QStringLiteral("cbrThis"));
    auto* bands = new QHBoxLayout(cbr_);
    bands->setContentsMargins(2, 2, 2, 2);
    tbr_ = new QToolBar(cbr_);
    tbr_->setObjectName(QStringLiteral("tbrThis"));
    tbr_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbr_->setContextMenuPolicy(Qt::CustomContextMenu);
    const struct {
        const char* key;
        const char* caption;
        QStyle::StandardPixmap icon;
    } buttons[] = {{"Preview", "预览", QStyle::SP_FileDialogContentsView},
                   {"Print", "打印", QStyle::SP_DialogSaveButton},
                   {"Find", "查找", QStyle::SP_FileDialogDetailedView},
                   {"Help", "帮助", QStyle::SP_DialogHelpButton},
                   {"Quit", "退出", QStyle::SP_DialogCloseButton}};
    for (const auto& b : buttons) {
        QAction* a = tbr_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName(QString::fromLatin1(b.key));
        // toggleToolText reads this data back as the button's label.
        a->setData(QString::fromUtf8(b.caption));  // the tag
        a->setToolTip(QString::fromUtf8(b.caption));
    }
    bands->addWidget(tbr_);
    bands->addSpacing(12);
    lblClass_ = new QLabel(QStringLiteral("保险类别"), cbr_);
    bands->addWidget(lblClass_);
    cmb_ = new QComboBox(cbr_);
    cmb_->setObjectName(QStringLiteral("cmb险类"));
    cmb_->setMinimumWidth(160);
    bands->addWidget(cmb_);
    bands->addStretch(1);

    tvw_ = new QTreeWidget(central);
    tvw_->setObjectName(QStringLiteral("tvwMain_S"));
    tvw_->setHeaderHidden(true);
    tvw_->setColumnCount(1);
    // Deep class names stay whole: the pane scrolls sideways.
    tvw_->header()->setStretchLastSection(false);
    // Sized to the widest node with no stretch, so a long name widens the column instead of being
    // cut.
    tvw_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tvw_->setGeometry(0, 0, 3000 / 15, 300);

    picV_ = new QWidget(central);
    picV_->setObjectName(QStringLiteral("picV"));
    picV_->setCursor(Qt::SplitHCursor);
    // The splitter bar is 45/15 + 2 = 5 pixels wide.
    picV_->setFixedWidth(45 / 15 + 2);
    // The filter routes presses and drags on the bar to eventFilter, which moves it.
    picV_->installEventFilter(this);

    grid_ = new billedit::BillEdit(central);
    grid_->setObjectName(QStringLiteral("mshSum_S"));

    lvwAdvance_ = new QTreeView(central);
    lvwAdvance_->setObjectName(QStringLiteral("lvwAdvance"));
    lvwAdvance_->setRootIsDecorated(false);
    auto* advModel = new QStandardItemModel(0, 4, lvwAdvance_);
    advModel->setHorizontalHeaderLabels(
        {QStringLiteral("类别"), QStringLiteral("项目编码"), QStringLiteral("项目名称"), QStringLiteral("说明")});
    lvwAdvance_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwAdvance_->setModel(advModel);
    ui::keepSelection(lvwAdvance_);
    lvwAdvance_->hide();

    cmdSave_ = new QPushButton(QStringLiteral("保存(&S)"), central);
    cmdSave_->setObjectName(QStringLiteral("cmdSave"));
    cmdRestore_ = new QPushButton(QStringLiteral("还原(&R)"), central);
    cmdRestore_->setObjectName(QStringLiteral("cmdRestore"));
    for (QPushButton* b : {cmdSave_, cmdRestore_}) {
        b->resize(1100 / 15, 350 / 15);
        // Both stay disabled until the list is edited; canClose and findCommand treat an enabled
        // save button as the list being edited.
        b->setEnabled(false);
    }

    stb_ = new QStatusBar(this);
    stb_->setObjectName(QStringLiteral("stbThis"));
    setStatusBar(stb_);
    const char* texts[] = {"岚屿软件", "", "数字", "大写"};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), stb_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        // Panel 2 is the wide one and takes the stretch; panel 1 sits at the left, panels 3 and 4
        // are permanent at the right.
        panels_[i]->setMinimumWidth(i == 1 ? 200 : 60);
        if (i == 1) stb_->addWidget(panels_[i], 1);
        else if (i == 0) stb_->addWidget(panels_[i]);
        else stb_->addPermanentWidget(panels_[i]);
    }
    panels_[0]->setToolTip(QStringLiteral("欢迎使用岚屿有限公司软件"));
    pg_ = new QProgressBar(this);
    pg_->setObjectName(QStringLiteral("pg"));
    pg_->setRange(0, 100);
    pg_->setTextVisible(false);
    pg_->setFixedHeight(14);
    // Hidden until a save docks it into panel 2 through setPg.
    pg_->hide();

    // activated fires only on a user's choice, so the programmatic selection in load does not run
    // this; the classes are filled before the list that depends on them.
    connect(cmb_, QOverload<int>::of(&QComboBox::activated), this, [this] {
        Fill医保大类();
        FillSum(false);
        Check扩展类别();
    });
    // Whatever moved the highlight, the node it is on is loaded: a press
    // moves the current node first and the selection after it, a key or
    // type-ahead both at once.  A click on the highlighted node (after a
    // load was given up) loads it too; a click on a node a refused load has
    // taken the highlight from does nothing.
    const auto moved = [this] {
        // While nodeByCode_ or puttingBack_ is set, a move of the highlight loads nothing.
        if (nodeByCode_ || puttingBack_) return;
        if (QTreeWidgetItem* node = highlightedNode()) tvwMain_S_NodeClick(node);
    };
    connect(tvw_, &QTreeWidget::currentItemChanged, this, moved);
    connect(tvw_->selectionModel(), &QItemSelectionModel::selectionChanged, this, moved);
    connect(tvw_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!puttingBack_ && item == highlightedNode()) tvwMain_S_NodeClick(item);
    });
    ui::keepSelection(tvw_);
    tvw_->installEventFilter(this);
    connect(cmdSave_, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdRestore_, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    // Dispatch is on the object names set from the button table above.
    connect(tbr_, &QToolBar::actionTriggered, this, [this](QAction* a) {
        const QString key = a->objectName();
        if (key == QLatin1String("Find")) findCommand();
        else if (key == QLatin1String("Quit")) close();
        else if (key == QLatin1String("Print")) PrintList(1);
        else if (key == QLatin1String("Preview")) PrintList(2);
        else if (key == QLatin1String("Help")) gobjComLib->ShowHelp(kProduct, long(winId()), kFormName);
    });
    connect(tbr_, &QToolBar::customContextMenuRequested, this, [this](const QPoint& p) {
        // A right click on the toolbar offers the 工具栏 submenu built in buildMenus.
        if (QMenu* m = menu(QStringLiteral("mnuViewTool"))) m->popup(tbr_->mapToGlobal(p));
    });
}

QAction* frm保险项目::addAction(QMenu* m, const char* name, const char* caption, const QKeySequence& key) {
    QAction* a = m->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    // An empty key sequence leaves the action without a shortcut.
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

void frm保险项目::buildMenus() {
    QMenuBar* bar = menuBar();
    auto topMenu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    auto separator = [&](QMenu* m, const char* name) {
        QAction* s = m->addSeparator();
        s->setObjectName(QString::fromUtf8(name));
        return s;
    };

    QMenu* file = topMenu("mnuFile", "文件(&F)");
    connect(addAction(file, "mnuFilePrintSet", "打印设置(&S)"), &QAction::triggered, this,
            [] { gobjPrintMode->kvPrintSet(); });
    connect(addAction(file, "mnuFilePreview", "打印预览(&V)"), &QAction::triggered, this, [this] { PrintList(2); });
    connect(addAction(file, "mnuFilePrint", "打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered,
            this, [this] { PrintList(1); });
    connect(addAction(file, "mnuFileExcel", "输出到&Excel"), &QAction::triggered, this, [this] { PrintList(3); });
    // Both stay hidden here; load shows them for users with the 增删改 right.
    separator(file, "menxx")->setVisible(false);
    QAction* menksdy = addAction(file, "menksdy", "科室对应");
    menksdy->setVisible(false);
    connect(menksdy, &QAction::triggered, this, [] {
        // A modal dialog on the stack, destroyed when it returns.
        frm科室 mapping;
        ui::execModal(mapping);
    });
    separator(file, "mnuFileLine1");
    connect(addAction(file, "mnuFileExit", "退出(&X)"), &QAction::triggered, this, [this] { close(); });

    QMenu* edit = topMenu("mnuEdit", "编辑(&E)");
    connect(addAction(edit, "mnuEditAdvance", "扩展编码对照(&V)", QKeySequence(Qt::CTRL | Qt::Key_A)),
            &QAction::triggered, this, [this] { mnuEditAdvance_Click(); });
    connect(addAction(edit, "mnuEditDelete", "删除本项目的扩展编码(&D)"), &QAction::triggered, this,
            [this] { mnuEditDelete_Click(); });
    connect(addAction(edit, "mnuEditDelete_All", "删除所有项目的扩展编码(&A)"), &QAction::triggered, this,
            [this] { mnuEditDelete_All_Click(); });
    separator(edit, "mnuEditSplit1");
    QAction* show = addAction(edit, "mnuEditShow", "显示项目的扩展编码(&S)");
    show->setCheckable(true);
    show->setChecked(true);
    // Re-laying out shows or hides the extension list, which SetFormLayout draws only while this
    // tick is on.
    connect(show, &QAction::toggled, this, [this] { SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0); });
    separator(edit, "mnuEditSplit2");
    connect(addAction(edit, "mnuEditWDM", "显示未对码项目(&W)"), &QAction::triggered, this,
            [this] { frm查询未对码项目::showMe(this, mint险类_); });
    // With the 编辑 menu hidden, SetFormLayout leaves the extension list hidden whatever the tick
    // says.
    edit->menuAction()->setVisible(false);

    menRp_ = topMenu("menRp", "报表(&B)");
    QAction* template0 = addAction(menRp_, "menRsub(0)", "菜单1");
    template0->setVisible(false);

    QMenu* tools = topMenu("工具", "工具(&T)");
    addAction(tools, "诊疗项目下载", "诊疗项目下载");
    connect(addAction(tools, "药品目录下载", "药品目录下载"), &QAction::triggered, this, [] {
        frmLoad load;
        ui::execModal(load);
    });
    addAction(tools, "menResult", "匹配结果下载(&J)");
    separator(tools, "s");
    connect(addAction(tools, "upPp", "上传新项目"), &QAction::triggered, this, [this] { upPp(); });
    // load makes the 工具 menu visible only for the KVHIS user.
    tools->menuAction()->setVisible(false);

    QMenu* view = topMenu("mnuView", "查看(&V)");
    QMenu* toolMenu = view->addMenu(QStringLiteral("工具栏(&T)"));
    toolMenu->setObjectName(QStringLiteral("mnuViewTool"));
    QAction* toolButton = addAction(toolMenu, "mnuViewToolButton", "标准按钮(&S)");
    separator(toolMenu, "mnuViewToolSplit");
    QAction* toolText = addAction(toolMenu, "mnuViewToolText", "文本标签(&T)");
    QAction* status = addAction(view, "mnuViewStatus", "状态栏(&S)");
    QAction* zero = addAction(view, "menZero", "显示零价格项目");
    for (QAction* a : {toolButton, toolText, status, zero}) a->setCheckable(true);
    toolButton->setChecked(true);
    toolText->setChecked(true);
    status->setChecked(true);
    connect(toolButton, &QAction::triggered, this, [this] { toggleToolButtons(); });
    connect(toolText, &QAction::triggered, this, [this] { toggleToolText(); });
    connect(status, &QAction::triggered, this, [this] { toggleStatusBar(); });
    // Only the flag changes here; no list is read again.
    connect(zero, &QAction::toggled, this, [this](bool on) { mbln显示零价格_ = on; });
    separator(view, "mnuViewSplit0");
    QAction* viewItem = addAction(view, "mnuViewItem", "不编辑项目编码(&I)");
    QAction* viewClass = addAction(view, "mnuViewClass", "不编辑医保大类(&C)");
    viewItem->setCheckable(true);
    viewClass->setCheckable(true);
    // The two ticks exclude each other: checking one clears the other, and both may be off.
    connect(viewItem, &QAction::triggered, this, [this, viewItem, viewClass] {
        // triggered has already toggled the tick
        viewClass->setChecked(false);
        Q_UNUSED(viewItem);
        SetEditColumn();
    });
    connect(viewClass, &QAction::triggered, this, [this, viewItem] {
        viewItem->setChecked(false);
        SetEditColumn();
    });
    separator(view, "aaaaa");
    connect(addAction(view, "wwww", "显示未对码(&W)"), &QAction::triggered, this,
            [this] { frm查询未对码项目::showMe(this, 697); });
    separator(view, "mnuViewSplit1");
    connect(addAction(view, "mnuViewFind", "查找(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            [this] { findCommand(); });
    separator(view, "mnuViewSplit2");
    connect(addAction(view, "mnuViewRefresh", "刷新(&R) ", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
            [this] {
                // The code being typed is committed first; refused, nothing is read again.
                if (grid_->CommitEdit()) FillSum(false);
            });

    QMenu* help = topMenu("mnuHelp", "帮助(&H)");
    connect(addAction(help, "mnuHelpTitle", "帮助主题(&H)", QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] { gobjComLib->ShowHelp(kProduct, long(winId()), kFormName); });
    QMenu* web = help->addMenu(QStringLiteral("Web上的岚屿"));
    web->setObjectName(QStringLiteral("mnuHelpWeb"));
    connect(addAction(web, "mnuHelpWebHome", "岚屿主页(&H)"), &QAction::triggered, this,
            [this] { gobjComLib->kvHomePage(long(winId())); });
    connect(addAction(web, "mnuHelpWebMail", "发送反馈(&K)..."), &QAction::triggered, this,
            [this] { gobjComLib->kvMailTo(long(winId())); });
    separator(help, "mnuHelpWebL");
    connect(addAction(help, "mnuHelpAbout", "关于(&A)…"), &QAction::triggered, this, [this] {
        gobjComLib->ShowAbout(this, QStringLiteral("医保接口部件"), kProduct, ComponentVersion());
    });
}

// ---------------------------------------------------------------------------
void frm保险项目::load() {
    // The state every newly built window starts from, before the class list is read.
    mstrKey_.clear();
    mlngSortCol_ = 0;
    mblnSortDesc_ = false;
    mblnFirstActivate_ = true;
    mbln显示零价格_ = false;
    mbln设置审批_ = has("设置审批项目");
    withErrCenter([&] { mblnVersion10_ = IsVersion10(); });

    // The class list holds the window's class, unless it is barred.
    withErrCenter([&] {
        // Only the window's own class is read, and only when it is not barred, so the combo holds
        // that class or nothing.
        gstrSQL = QStringLiteral("select 序号,名称 from 保险类别 where nvl(是否禁止,0)<>1 And 序号=%1 order by 序号")
                      .arg(mint险类_);
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QString::fromUtf8(kCaption));
        cmb_->clear();
        for (; !rs->eof(); rs->moveNext()) {
            cmb_->addItem(rs->value(QStringLiteral("名称")).toText(), qlonglong(rs->value(QStringLiteral("序号")).toLong()));
            // Each row is selected as it is added and its classes filled, so the last row read
            // ends up current.
            gobjControl->CboSetIndex(cmb_, cmb_->count() - 1);
            Fill医保大类();
        }
        // Falls back to the first entry when no row was selected.
        if (cmb_->currentIndex() < 0 && cmb_->count() > 0) {
            gobjControl->CboSetIndex(cmb_, 0);
            Fill医保大类();
        }
    });
    InitGrid();
    gobjComLib->RestoreWinState(this, kProduct);

    const auto ticked = [](const QString& key) {
        // A missing value defaults to "False"; any stored value other than "False" counts as
        // ticked.
        return registry::GetSetting(QStringLiteral("KAVLOR"), menuSection(), key, QStringLiteral("False")) !=
               QLatin1String("False");
    };
    action(QStringLiteral("mnuViewItem"))->setChecked(ticked(QStringLiteral("mnuViewItem")));
    // The class tick is read only when the item tick is off, keeping the two exclusive as the menu
    // handlers do.
    if (!action(QStringLiteral("mnuViewItem"))->isChecked())
        action(QStringLiteral("mnuViewClass"))->setChecked(ticked(QStringLiteral("mnuViewClass")));
    SetEditColumn();
    Check扩展类别();
    // The name test is exact, so another user's name never reveals the 工具 menu.
    menu(QStringLiteral("工具"))->menuAction()->setVisible(gUserInfo.用户名 == QLatin1String("KVHIS"));
    // The department mapping is reachable for whoever may change matches.
    action(QStringLiteral("menxx"))->setVisible(has("增删改"));
    action(QStringLiteral("menksdy"))->setVisible(has("增删改"));
    buildReportMenu();
    gobjControl->CboSetHeight(cmb_, 3600 / 300);
    // loaded_ lets resizes and activations act only from here on; the layout below is the first
    // full one.
    loaded_ = true;
    SetFormLayout(cbr_->height());
}

void frm保险项目::activate() {
    // An activation that the load lets through is dropped: the tree and the
    // list load once.
    const ui::RunOnce once(activating_);
    // A nested activation while one is running is dropped.
    if (!once) return;
    // The tree is filled only on the first activation; every activation enters the first cell
    // again.
    if (mblnFirstActivate_) FillTree();
    cellEntered(1, 0);
    mblnFirstActivate_ = false;
}

void frm保险项目::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    SetFormLayout(cbr_->height());
    // Offscreen and headless the window may never be activated: the first
    // show counts as the first activation.
    if (mblnFirstActivate_) activate();
}

void frm保险项目::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Every later activation runs activate, but only the first fills the tree.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) activate();
}

void frm保险项目::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (loaded_) SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0);
}

bool frm保险项目::canClose() {
    // Closing is refused while the save button is enabled, that is while the list is being edited.
    if (!cmdSave_->isEnabled()) return true;
    ui::MsgBox(QStringLiteral("医保项目列表正处于编辑状态，不能退出程序。"), ui::vbInformation, gstrSysName, this);
    return false;
}

void frm保险项目::closing() {
    const auto tick = [this](const char* name) {
        // Written as "True" or "False", the same text load compares against.
        return action(QString::fromUtf8(name))->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    };
    registry::SaveSetting(QStringLiteral("KAVLOR"), menuSection(), QStringLiteral("mnuViewItem"), tick("mnuViewItem"));
    registry::SaveSetting(QStringLiteral("KAVLOR"), menuSection(), QStringLiteral("mnuViewClass"),
                          tick("mnuViewClass"));
    gobjComLib->SaveWinState(this, kProduct);
}

// ---------------------------------------------------------------------------
// Layout, in twips as the window was designed (15 twips to a pixel).
void frm保险项目::SetFormLayout(int h) {
    constexpr int t = 15;
    QWidget* client = centralWidget();
    const int clientW = client->width();
    const int clientH = client->height();
    // Hidden on every layout and shown again at the end only when the extension list is to be
    // seen.
    lvwAdvance_->hide();
    cbr_->setGeometry(0, 0, clientW, cbr_->sizeHint().height());
    // h is the band height passed in, or 0 when the bar is hidden, so the tree then starts at the
    // top.
    const int top = cbr_->isVisible() ? cbr_->y() + h : 0;
    // The status bar lies outside the client area of this window.
    int bottom = clientH;
    tvw_->move(0, top);
    // The height never goes below zero in a very short window.
    tvw_->resize(tvw_->width(), std::max(bottom - top, 0));
    picV_->setGeometry(tvw_->x() + tvw_->width(), top, picV_->width(), tvw_->height());
    // 300/15 = 20 pixels from the right edge and 100/15 = 6 pixels from the bottom.
    cmdRestore_->move(clientW - cmdRestore_->width() - 300 / t, bottom - cmdRestore_->height() - 100 / t);
    cmdSave_->move(cmdRestore_->x() - cmdSave_->width() - 300 / t, cmdRestore_->y());
    const bool canEdit = has("增删改");
    cmdSave_->setVisible(canEdit);
    cmdRestore_->setVisible(canEdit);
    // With the edit right the grid stops 6 pixels above the buttons; without it, it runs to the
    // bottom of the client area.
    if (canEdit) bottom = cmdRestore_->y() - 100 / t;
    const int gridLeft = picV_->x() + picV_->width();
    // When no room is left right of the splitter, the grid keeps its current width.
    const int gridW = clientW - gridLeft > 0 ? clientW - gridLeft : grid_->width();
    const int room = std::max(bottom - top, 0);
    QAction* show = action(QStringLiteral("mnuEditShow"));
    const bool advance = show->isChecked() && show->isVisible() && menu(QStringLiteral("mnuEdit"))->menuAction()->isVisible();
    // With room 400 the grid gets 300 and the list 400 - 300 - 5 = 95 pixels, 80/15 = 5 being the
    // gap.
    const int gridH = advance ? room * 3 / 4 : room;
    grid_->setGeometry(gridLeft, top, gridW, gridH);
    if (advance) {
        lvwAdvance_->setGeometry(gridLeft, top + gridH + 80 / t, gridW, std::max(room - gridH - 80 / t, 0));
        lvwAdvance_->show();
    }
    update();
}

void frm保险项目::splitterDrag(int pressX, int moveX) {
    // Positions in twips, as the limits are.
    constexpr int t = 15;
    // The splitter's new left edge is its old edge moved by the drag distance, all in twips.
    const int left = picV_->x() * t + moveX - pressX;
    const int clientW = centralWidget()->width() * t;
    // The tree must keep more than 1500 twips (100 px) and the grid more than 1600; otherwise the
    // drag is ignored. A 725-pixel client (10875 twips) with a 75-twip bar lets the left edge go
    // up to 9199.
    if (!(left > 1500 && clientW - (left + picV_->width() * t) > 1600)) return;
    picV_->move(left / t, picV_->y());
    // The tree's width follows the bar so the two stay adjacent.
    tvw_->resize(picV_->x() - tvw_->x(), tvw_->height());
    SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0);
}

bool frm保险项目::eventFilter(QObject* watched, QEvent* e) {
    if (watched == tvw_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        // Plain Enter, Return or Space loads the highlighted node and is consumed; with a modifier
        // the key passes on to the tree.
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space)) {
            if (QTreeWidgetItem* node = highlightedNode()) tvwMain_S_NodeClick(node);
            return true;
        }
    }
    if (watched == picV_) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // The press point is kept in twips, the unit splitterDrag compares its limits in.
            if (m->button() == Qt::LeftButton) msngSplitX_ = int(m->position().x()) * 15;
        } else if (e->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->buttons() & Qt::LeftButton) splitterDrag(msngSplitX_, int(m->position().x()) * 15);
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void frm保险项目::toggleToolButtons() {
    QAction* button = action(QStringLiteral("mnuViewToolButton"));
    // The text-label tick is disabled while the buttons are hidden.
    action(QStringLiteral("mnuViewToolText"))->setEnabled(button->isChecked());
    cbr_->setVisible(button->isChecked());
    SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0);
}

void frm保险项目::toggleToolText() {
    ui::showToolText(
        tbr_, action(QStringLiteral("mnuViewToolText"))->isChecked(),
        [](const QAction* a) { return a->data().toString(); },
        [this] { SetFormLayout(cbr_->isVisible() ? cbr_->sizeHint().height() : 0); });
}

void frm保险项目::toggleStatusBar() {
    stb_->setVisible(action(QStringLiteral("mnuViewStatus"))->isChecked());
    SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0);
}

void frm保险项目::setPg() {
    // Docked into panel 2; the save shows, moves and hides it.
    QLabel* panel = panels_[1];
    pg_->setParent(stb_);
    // The bar spans 60% of panel 2 and starts at 39% of its width, centred vertically: a 200-pixel
    // panel gives a 120-pixel bar starting 78 pixels in.
    pg_->resize(int(panel->width() * 0.6), pg_->height());
    pg_->move(panel->x() + int(panel->width() * 0.39), (stb_->height() - pg_->height()) / 2);
}

void frm保险项目::findCommand() {
    // The code being typed is committed first; refused, there is no find.
    if (!grid_->CommitEdit()) return;
    // Checked after the commit, so a list left being edited still refuses the find.
    if (cmdSave_->isEnabled()) {
        ui::MsgBox(QStringLiteral("医保项目列表正处于编辑状态，不能使用查找功能。"), ui::vbInformation, gstrSysName, this);
        return;
    }
    frm保险项目查找::ShowMe(this);
}

}  // namespace kv::items
