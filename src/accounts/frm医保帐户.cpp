/*
 * Implements the insured-account main window. There is one per thread, reached through instance()
 * and ShowForm, and its lasting data lives in WindowState() so that it survives closing. The
 * constructor builds the menus, the body (class combo, admission-number box, account grid,
 * splitter, and a side pane holding the year and identity grids), the toolbar and the status bar.
 * Toolbar buttons run menu items found by object name. Form_Load fills the class combo and the
 * report menu and sets mblnFirst, and the first activation then lists the accounts. Commands
 * change mstrFilter or mint险类 and reload through refresh. Layout is computed in twips and
 * converted with px.
 */
#include "frm医保帐户.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "accountactions.h"
#include "accountsql.h"
#include "accountstate.h"
#include "frmSet帐户.h"
#include "frm医保帐户信息定义.h"
#include "frm医保帐户查找.h"
#include "frm医保帐户补入院.h"
#include "platform/core/vb.h"
#include "platform/ui/tooltext.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/olecolor.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/params.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

// QPointer clears itself when the window deletes itself on close. ShowForm then builds a new
// window, while WindowState keeps the previous data.
thread_local QPointer<frm医保帐户> tlsWindow;
// This is set from outside through setSqlConsoleOpener. While it is empty, the 其他 item does
// nothing.
thread_local frm医保帐户::SqlConsoleOpener tlsSqlConsole;

const QString CRLF = QStringLiteral("\r\n");
constexpr int kSplitterWidth = 45;  // twips

// Converts pixels to twips at 15 twips per pixel. For example, a 30-pixel toolbar band is 450
// twips.
int tw(int pixels) { return pixels * 15; }

// Toolbar buttons: key, caption and tag, tooltip, icon.
struct Button {
    const char* key;
    const char* tag;
    const char* tip;
    QStyle::StandardPixmap icon;
};
// Each tag is stored in its action's data and becomes the caption that toggleToolText shows.
// SP_CustomBase marks a button that gets no icon.
const Button kButtons[] = {
    {"Preview", "预览", "预览", QStyle::SP_FileDialogContentsView},
    {"Print", "打印", "打印", QStyle::SP_DialogSaveButton},
    {"Modify", "验证", "身份验证", QStyle::SP_DialogApplyButton},
    {"bc", "补充", "补充农合登记", QStyle::SP_CustomBase},
    {"Custom", "Custom", "自定义病人身份", QStyle::SP_FileDialogDetailedView},
    {"Find", "查找", "查找医保帐户", QStyle::SP_FileDialogStart},
    {"Help", "帮助", "当前帮助主题", QStyle::SP_DialogHelpButton},
    {"Quit", "退出", "退出", QStyle::SP_DialogCloseButton},
};
// A key that is not in the table gets an empty caption.
const char* kButtonCaption(const char* key) {
    static const std::pair<const char*, const char*> captions[] = {
        {"Preview", "预览"}, {"Print", "打印"}, {"Modify", "验证"}, {"bc", "补充"},
        {"Custom", "身份"},  {"Find", "查找"},  {"Help", "帮助"},   {"Quit", "退出"}};
    for (const auto& c : captions)
        if (qstrcmp(c.first, key) == 0) return c.second;
    return "";
}

void LogLine(const char* label, const kv::Error& e) {
    try {
        // gstrSQL is added because it still holds the statement built just before the failure.
        WriteLog(QString::fromUtf8(label) + CRLF + e.description() + CRLF + gstrSQL);
    } catch (const kv::Error&) {
        // The box below tells the operator; a log that cannot be written
        // changes nothing of it.
    }
}

}  // namespace

frm医保帐户* frm医保帐户::instance() { return tlsWindow.data(); }

void frm医保帐户::ShowForm(QWidget* frmParent, std::int16_t intInsure) {
    // The class is recorded first, because Form_Load reads mint险类 to choose which class row to
    // load.
    WindowState().mint险类 = intInsure;
    frm医保帐户* w = tlsWindow.data();
    const bool wasVisible = w && w->isVisible();
    // An existing window is reused without loading again. Only a newly built window runs
    // Form_Load.
    if (!w) {
        w = new frm医保帐户(wasVisible ? nullptr : frmParent);
        tlsWindow = w;
        ui::Forms::add(w);
        w->Form_Load();
    }
    // The activation that showing raises is the first activation, run once
    // here; later activations retry a first one that failed.
    w->opening_ = true;
    w->show();
    w->raise();
    w->activateWindow();
    w->opening_ = false;
    // A window that was already on screen is only raised. Its list is not reloaded.
    if (!wasVisible) w->Form_Activate();
}

frm医保帐户::frm医保帐户(QWidget* parent) : ui::FormMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("frm医保帐户"));
    setWindowTitle(QStringLiteral("医保帐户管理"));
    // Deleting on close is what empties tlsWindow, so the next ShowForm builds and loads a new
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(px(12000), px(7500));
    buildMenus();
    buildBody();
    buildToolbar();
    buildHiddenItems();
    connectOutput();
}

frm医保帐户::~frm医保帐户() = default;

void frm医保帐户::setSqlConsoleOpener(SqlConsoleOpener opener) { tlsSqlConsole = std::move(opener); }

QAction* frm医保帐户::addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromUtf8(name));
    // An empty key sequence leaves the item without a shortcut.
    if (!key.isEmpty()) a->setShortcut(key);
    menu->addAction(a);
    return a;
}

// Menu items and toolbar buttons are looked up by object name. A name that was never created gives
// nullptr.
QAction* frm医保帐户::action(const QString& name) const { return findChild<QAction*>(name); }

QStatusBar* frm医保帐户::stbThis() const { return statusBar(); }

// Panel 1 is the stretching message panel that buildBody adds.
QString frm医保帐户::statusText() const { return panels_[1]->text(); }

void frm医保帐户::buildMenus() {
    QMenuBar* bar = menuBar();
    mnuFile_ = bar->addMenu(QStringLiteral("文件(&F)"));
    mnuFile_->setObjectName(QStringLiteral("mnuFile"));
    addItem(mnuFile_, "mnuFilePrintSet", "打印设置(&S)");
    addItem(mnuFile_, "mnuFilePreview", "打印预览(&V)");
    addItem(mnuFile_, "mnuFilePrint", "打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P));
    addItem(mnuFile_, "mnuFileExcel", "输出到&Excel");
    mnuFile_->addSeparator();
    connect(addItem(mnuFile_, "menuSet", "参数设置(&S)", QKeySequence(Qt::CTRL | Qt::Key_S)), &QAction::triggered,
            this, [this] { appearance(); });
    mnuFile_->addSeparator();
    connect(addItem(mnuFile_, "mnuFileQuit", "退出(&X)"), &QAction::triggered, this, [this] { close(); });

    mnuEdit_ = bar->addMenu(QStringLiteral("编辑(&E)"));
    mnuEdit_->setObjectName(QStringLiteral("mnuEdit"));
    connect(addItem(mnuEdit_, "mnuEditModify", "身份验证(&I)"), &QAction::triggered, this, [this] { verify(); });
    connect(addItem(mnuEdit_, "mnuEditSub", "补充入院(&S)"), &QAction::triggered, this, [this] { admission(); });
    mnuEdit_->addSeparator();
    connect(addItem(mnuEdit_, "mnuEditRoll", "撤为普通病人(&R)"), &QAction::triggered, this, [this] { revert(); });

    menRp_ = bar->addMenu(QStringLiteral("报表(&B)"));
    menRp_->setObjectName(QStringLiteral("menRp"));
    menRpAction_ = menRp_->menuAction();
    // menRsub(0) is a placeholder. buildReportItems keeps it and shows it only when no report item
    // was added.
    addItem(menRp_, "menRsub(0)", "菜单1");

    mnuView_ = bar->addMenu(QStringLiteral("查看(&V)"));
    mnuView_->setObjectName(QStringLiteral("mnuView"));
    mnuViewTool_ = mnuView_->addMenu(QStringLiteral("工具栏(&T)"));
    mnuViewTool_->setObjectName(QStringLiteral("mnuViewTool"));
    QAction* button = addItem(mnuViewTool_, "mnuViewToolButton", "标准按钮(&S)");
    QAction* text = addItem(mnuViewTool_, "mnuViewToolText", "文本标签(&T)");
    QAction* status = addItem(mnuView_, "mnuViewStatus", "状态栏(&S)");
    for (QAction* a : {button, text, status}) {
        a->setCheckable(true);
        // All three items start checked, matching the visible toolbar, text labels and status bar.
        // The toolbar and status-bar handlers flip visibility and do not read the check.
        a->setChecked(true);
    }
    connect(button, &QAction::triggered, this, [this] { toggleCoolBar(); });
    connect(text, &QAction::triggered, this, [this] { toggleToolText(); });
    connect(status, &QAction::triggered, this, [this] { toggleStatusBar(); });
    mnuView_->addSeparator();
    connect(addItem(mnuView_, "mnuViewCustom", "自定义身份信息(&A)"), &QAction::triggered, this,
            [this] { chooseFields(); });
    mnuView_->addSeparator();
    connect(addItem(mnuView_, "mnuViewFind", "查找(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered,
            this, [this] { find(); });
    connect(addItem(mnuView_, "mnuViewRefresh", "刷新(&R)", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
            [this] { refresh(); });

    mnuHelp_ = bar->addMenu(QStringLiteral("帮助(&H)"));
    mnuHelp_->setObjectName(QStringLiteral("mnuHelp"));
    addItem(mnuHelp_, "mnuHelpTitle", "帮助主题(&H)", QKeySequence(Qt::Key_F1));
    QMenu* web = mnuHelp_->addMenu(QStringLiteral("&WEB上的岚屿"));
    web->setObjectName(QStringLiteral("mnuHelpWeb"));
    addItem(web, "mnuHelpWebHome", "岚屿主页(&H)");
    addItem(web, "mnuHelpWebMail", "发送反馈(&K)...");
    mnuHelp_->addSeparator();
    addItem(mnuHelp_, "mnuHelpAbout", "关于(&A)...");
    // The SQL console, for those with its right (the console checks it).
    QAction* other = addItem(mnuHelp_, "menuOther", "其他", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12));
    connect(other, &QAction::triggered, this, [] {
        if (tlsSqlConsole) tlsSqlConsole();
    });
}

void frm医保帐户::buildBody() {
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    setCentralWidget(body_);

    cbr_ = new QWidget(body_);
    cbr_->setObjectName(QStringLiteral("cbr"));
    auto* bands = new QHBoxLayout(cbr_);
    bands->setContentsMargins(2, 1, 2, 1);
    tbrThis_ = new QToolBar(cbr_);
    tbrThis_->setObjectName(QStringLiteral("tbrThis"));
    tbrThis_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrThis_->setIconSize(QSize(20, 20));
    tbrThis_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbrThis_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuViewTool_->popup(tbrThis_->mapToGlobal(p)); });
    bands->addWidget(tbrThis_);
    auto* band2 = new QFrame(cbr_);
    band2->setObjectName(QStringLiteral("cbrBand2"));
    band2->setFrameShape(QFrame::StyledPanel);
    auto* b2 = new QHBoxLayout(band2);
    b2->setContentsMargins(6, 2, 6, 2);
    b2->addWidget(new QLabel(QStringLiteral("保险类别"), band2));
    cmb险类_ = new QComboBox(band2);
    cmb险类_->setObjectName(QStringLiteral("cmb险类"));
    cmb险类_->setMinimumWidth(px(2000));
    b2->addWidget(cmb险类_);
    auto* no = new QLabel(QStringLiteral("住院号"), band2);
    b2->addWidget(no);
    txt查住院号_ = new QLineEdit(band2);
    txt查住院号_->setObjectName(QStringLiteral("Txt_查住院号"));
    txt查住院号_->setMaximumWidth(px(1500));
    no->setBuddy(txt查住院号_);
    b2->addWidget(txt查住院号_);
    bands->addWidget(band2, 1);
    txt查住院号_->installEventFilter(this);
    // activated fires only on a user choice, not on the setCurrentIndex calls in Form_Load.
    // Picking the class that is already current does nothing.
    connect(cmb险类_, &QComboBox::activated, this, [this](int index) {
        const int chosen = cmb险类_->itemData(index).toInt();
        auto& s = WindowState();
        if (chosen == s.mint险类) return;
        s.mint险类 = std::int16_t(chosen);
        setModifyEnabled(true);
        refresh();
    });

    grid_ = new ui::FlexGrid(body_);
    grid_->setObjectName(QStringLiteral("msh帐户_S"));
    grid_->setSelectionMode(ui::flexSelectionByRow);
    connect(grid_, &ui::FlexGrid::MouseUp, this, [this](int button, int, int, int) {
        // Button 2 is the right button and 1 the left. Only a left click on row 0, the heading
        // row, sorts the list.
        if (button == 2) {
            contextMenuAt(QCursor::pos());
        } else if (button == 1 && grid_->MouseRow() == 0) {
            headingClick(grid_->MouseCol());
        }
    });
    connect(grid_, &ui::FlexGrid::EnterCell, this, [this] {
        try {
            // Moving the current cell refills the side pane for the account under it. A failure is
            // shown in a box and not passed on to the grid.
            Fill年度信息();
        } catch (const kv::Error& e) {
            ShowError(e.description(), this);
        }
    });

    picSplitV_ = new QFrame(body_);
    picSplitV_->setObjectName(QStringLiteral("picSplitV"));
    picSplitV_->setCursor(Qt::SplitHCursor);
    picSplitV_->installEventFilter(this);

    picOther_ = new QWidget(body_);
    picOther_->setObjectName(QStringLiteral("picOther"));
    picOther_->installEventFilter(this);
    lbl年度情况_ = new QLabel(QStringLiteral("年度情况："), picOther_);
    lbl年度情况_->setObjectName(QStringLiteral("Lbl年度情况"));
    lbl年度_ = new QLabel(QStringLiteral("2002"), picOther_);
    lbl年度_->setObjectName(QStringLiteral("lbl年度"));
    year_ = new ui::FlexGrid(picOther_);
    year_->setObjectName(QStringLiteral("msh年度"));
    // Mouse tracking lets MouseMove reach the filter with no button held, so the cell tooltip
    // follows the pointer.
    year_->viewport()->installEventFilter(this);
    year_->viewport()->setMouseTracking(true);
    lbl其它身份信息_ = new QLabel(QStringLiteral("其它身份信息："), picOther_);
    lbl其它身份信息_->setObjectName(QStringLiteral("Lbl其它身份信息"));
    identity_ = new ui::FlexGrid(picOther_);
    identity_->setObjectName(QStringLiteral("msh身份信息"));

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stbThis"));
    bar->setSizeGripEnabled(false);
    const char* const names[] = {"stbProduct", "stbMessage", "stbNum", "stbCaps"};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QString::fromUtf8(names[i]));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        // The message panel stretches, while the product, number and caps panels sit at the right
        // as permanent panels.
        if (i == 1)
            bar->addWidget(panels_[i], 1);
        else
            bar->addPermanentWidget(panels_[i]);
    }
    panels_[0]->setText(ProductName());
    panels_[2]->setMinimumWidth(px(600));
    panels_[3]->setMinimumWidth(px(600));
}

void frm医保帐户::buildToolbar() {
    for (const Button& b : kButtons) {
        auto* a = new QAction(QString::fromUtf8(kButtonCaption(b.key)), this);
        a->setObjectName(QString::fromUtf8(b.key));
        a->setData(QString::fromUtf8(b.tag));
        a->setToolTip(QString::fromUtf8(b.tip));
        if (b.icon != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(b.icon));
        const QString key = QString::fromUtf8(b.key);
        // key is captured by value, so each button passes its own key to toolbarClick.
        connect(a, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        tbrThis_->addAction(a);
    }
}

void frm医保帐户::toolbarClick(const QString& key) {
    // Each button triggers the menu item for the same command, so both share one handler. For
    // example, Find triggers mnuViewFind, which calls find(). An unknown key does nothing.
    static const std::pair<const char*, const char*> dispatch[] = {
        {"Preview", "mnuFilePreview"}, {"Print", "mnuFilePrint"}, {"Modify", "mnuEditModify"},
        {"bc", "mnuEditSub"},          {"Custom", "mnuViewCustom"}, {"Find", "mnuViewFind"},
        {"Help", "mnuHelpTitle"},      {"Quit", "mnuFileQuit"}};
    for (const auto& d : dispatch)
        if (key == QString::fromUtf8(d.first)) {
            if (QAction* a = action(QString::fromUtf8(d.second))) a->trigger();
            return;
        }
}

void frm医保帐户::setModifyEnabled(bool on) {
    // Both the menu item and the toolbar button are switched together so they always agree.
    action(QStringLiteral("mnuEditModify"))->setEnabled(on);
    action(QStringLiteral("Modify"))->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Loading and activation.

void frm医保帐户::Form_Load() {
    auto& s = WindowState();
    try {
        // Only the class passed to ShowForm is selected, and only if it is not disabled (是否禁止
        // other than 1).
        gstrSQL = QStringLiteral("select 序号,名称,nvl(具有中心,0) as 具有中心 from 保险类别 where nvl(是否禁止,0)<>1 "
                                 "And 序号=") +
                  QString::number(s.mint险类) + QStringLiteral(" order by 序号");
        RecordsetPtr rs;
        OpenRecord(rs, QStringLiteral("保险帐户"));
        // With no row, the window stays unloaded. loaded_ stays false, so refresh, quick search,
        // find and activation all return at once.
        if (rs->recordCount() == 0) {
            // An empty window without a class: nothing to print or export.
            setOutputEnabled(false);
            ui::MsgBox(QString::fromUtf8(kNoClass), ui::vbInformation, gstrSysName, this);
            return;
        }
        s.mcol具有中心.clear();
        cmb险类_->clear();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const int number = int(rs->value(QStringLiteral("序号")).toLong());
            cmb险类_->addItem(rs->value(QStringLiteral("名称")).toText(), number);
            s.mcol具有中心[number] = rs->value(QStringLiteral("具有中心")).toDouble();
            // Each added row becomes current, so the last row ends up selected. With the filter on
            // a single 序号, that row is the class passed in.
            cmb险类_->setCurrentIndex(cmb险类_->count() - 1);
        }
        if (cmb险类_->currentIndex() < 0) cmb险类_->setCurrentIndex(0);
        // mint险类 is read back from the combo so that the state and the selection agree.
        s.mint险类 = std::int16_t(cmb险类_->currentData().toInt());

        buildReportItems();
        setModifyEnabled(true);
        // mblnFirst marks that the first listing is still owed. Form_Activate clears it after a
        // successful listing.
        s.mblnFirst = true;
        // The stored extra fields are checked against the offered columns before the side pane
        // uses them.
        s.mstr补充字段 = ValidStoredFields();
        CreateServiceComponents();
        gobjControl->CboSetHeight(cmb险类_, 3600 / 300);
        setUpHeadings();
        // The start-up result is cached per class. It is not checked here, and a failure only
        // shows up later as a cached false.
        CheckInitInsure(s.mint险类);
        gobjComLib->RestoreWinState(this, ProductName());
        gstrPrivs += QStringLiteral("增删改");  // SetPrivs
        // loaded_ is set only after every step above has succeeded. A failure leaves the window
        // open but unresponsive to commands.
        loaded_ = true;
        ResizeLayout(tw(cbr_->sizeHint().height()));
    } catch (const kv::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly, QString(), this);
        LogLine(kLoadLog, e);
    }
}

void frm医保帐户::buildReportItems() {
    // Only published reports with no 系统 value are offered for this window.
    gstrSQL = QStringLiteral("select t.编号,t.名称") + CRLF + QStringLiteral("from kvtools.kvreports t,kvtools.kvrptputs z") +
              CRLF + QStringLiteral("where   t.id=z.报表id and z.程序id=1604") + CRLF +
              QStringLiteral("and t.发布时间 is not null") + CRLF + QStringLiteral("and t.系统 is null");
    RecordsetPtr rs;
    OpenRecord(rs, QString());
    // With no report at all, the 报表 menu is hidden and the items from an earlier load are left as
    // they were.
    if (rs->recordCount() == 0) {
        menRpAction_->setVisible(false);
        return;
    }
    for (QAction* a : menRp_->actions())
        if (a->objectName() != QStringLiteral("menRsub(0)")) {
            menRp_->removeAction(a);
            // deleteLater is used because the removed action may still be in use by the menu when
            // this runs.
            a->deleteLater();
        }
    int counter = 1;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString name = rs->value(QStringLiteral("名称")).toText();
        // Reports are filtered by checking for their name in the rights string gstrPrivs.
        if (!gstrPrivs.contains(name)) continue;
        auto* a = new QAction(name, this);
        // Numbering starts at 1 after the placeholder, and counter ends one past the last number
        // used. For example, two visible reports leave counter at 3, so the menu is shown and the
        // placeholder is hidden.
        a->setObjectName(QStringLiteral("menRsub(%1)").arg(counter++));
        a->setData(rs->value(QStringLiteral("编号")).toText());
        menRp_->addAction(a);
    }
    menRpAction_->setVisible(counter > 1);
    action(QStringLiteral("menRsub(0)"))->setVisible(counter == 1);
}

void frm医保帐户::Form_Activate() {
    auto& s = WindowState();
    if (!loaded_ || !s.mblnFirst) return;
    // The activation that arrives while the list loads (the load lets window
    // messages run) is dropped; a first load that failed leaves mblnFirst
    // set, and the next activation tries again.
    const ui::RunOnce once(listing_);
    if (!once) return;
    try {
        CreateServiceComponents();
        // The year label uses the database's current date, not the local clock.
        lbl年度_->setText(gobjDatabase->Currentdate().toString(QStringLiteral("yyyy")));
        // The first listing uses the fixed two-day filter. Later searches replace mstrFilter.
        s.mstrFilter = QString::fromUtf8(kTwoDayFilter);
        listAccounts();
        // mblnFirst is cleared only after the listing succeeds, so a failure is retried on the
        // next activation.
        s.mblnFirst = false;
    } catch (const kv::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly, QString(), this);
        LogLine(kActivateLog, e);
    }
}

bool frm医保帐户::event(QEvent* e) {
    // Activations raised inside ShowForm are skipped through opening_. Once the first listing has
    // succeeded, mblnFirst is false and activations do nothing further.
    if (e->type() == QEvent::WindowActivate && !opening_ && WindowState().mblnFirst && loaded_) Form_Activate();
    return QMainWindow::event(e);
}

void frm医保帐户::closing() {
    // Saves the window state under the product name, the same key that Form_Load passes to
    // RestoreWinState.
    if (gobjComLib) gobjComLib->SaveWinState(this, ProductName());
}

// ---------------------------------------------------------------------------
// Commands.

void frm医保帐户::refresh() {
    // Before a successful load there is no class or list to reload.
    if (!loaded_) return;
    try {
        Load帐户();
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

void frm医保帐户::quickSearch() {
    if (!loaded_) return;
    QString notice;
    // When the text cannot be turned into a filter, notice is filled and no filter comes back. The
    // current filter is then kept unchanged.
    const auto filter = QuickSearchFilter(txt查住院号_->text(), &notice);
    if (!filter) {
        ui::MsgBox(notice, ui::vbInformation, QStringLiteral("提示"), this);
        return;
    }
    WindowState().mstrFilter = *filter;
    refresh();
}

void frm医保帐户::find() {
    if (!loaded_) return;
    // GetFind edits mstrFilter in place. The list is reloaded only when GetFind returns true.
    if (frm医保帐户查找::GetFind(WindowState().mstrFilter, this)) refresh();
}

void frm医保帐户::verify() {
    // The card's reading and the list brought up to date hold the window.
    const ui::WorkInProgress work(this);
    try {
        // The list is reloaded only when VerifyIdentity reports success.
        if (VerifyIdentity(WindowState().mint险类)) refresh();
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

void frm医保帐户::admission() {
    frm医保帐户补入院::ShowAdmission(this, WindowState().mint险类, false, txt查住院号_);
}

void frm医保帐户::revert() {
    const ui::WorkInProgress work(this);
    // Passes column 4 of the selected row, together with the patient, the class and the window
    // title.
    RevertToOrdinary(selectedPatient(), selectedCell(4), WindowState().mint险类, windowTitle());
}

void frm医保帐户::appearance() {
    // Saved appearance settings take effect through a full reload of the list.
    if (frmSet帐户::ShowSettings()) refresh();
}

void frm医保帐户::chooseFields() {
    if (!frm医保帐户信息定义::SelectFields(this)) return;
    try {
        // The fields are read again from the settings and checked against the offered columns
        // before the pane is refilled.
        WindowState().mstr补充字段 = ValidStoredFields();
        Fill年度信息();
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

void frm医保帐户::headingClick(int col) {
    RecordsetPtr rs = WindowState().mrs帐户;
    // Nothing happens when there is no list, when the recordset is closed, or when the click falls
    // outside the columns.
    if (!rs || !rs->isOpen() || col < 0 || col >= grid_->Cols()) return;
    // listing_ refuses the sort while a listing is running, and it also keeps Form_Activate out
    // during the sort.
    const ui::RunOnce once(listing_);
    if (!once) return;
    QString heading = grid_->TextMatrix(0, col);
    // Headings carry ↑ or ↓ to mark the current sort. Removing them leaves the field name that
    // setSort expects.
    heading.remove(u'↑');
    heading.remove(u'↓');
    if (heading.isEmpty()) return;
    // The sort and the refill hold the window, as a load does.
    const ui::WorkInProgress work(this);
    try {
        // Clicking the same heading twice switches to descending order. For example, sorting by 姓名
        // and then clicking 姓名 again gives "姓名 DESC". The next click compares unequal to that, so
        // the sort goes back to ascending.
        rs->setSort(rs->sort() == heading ? heading + QStringLiteral(" DESC") : heading);
        Fill帐户();
        Fill年度信息();
    } catch (const kv::Error&) {
        // A heading that is no column of the list sorts nothing.
    }
}

void frm医保帐户::contextMenuAt(const QPoint& globalPos) { mnuEdit_->popup(globalPos); }

void frm医保帐户::toggleCoolBar() {
    QAction* text = action(QStringLiteral("mnuViewToolText"));
    // The toolbar band and the 文本标签 item flip together. The layout is then redone for the new band
    // height.
    cbr_->setHidden(!cbr_->isHidden());
    text->setEnabled(!text->isEnabled());
    ResizeLayout(tw(cbr_->sizeHint().height()));
}

void frm医保帐户::toggleToolText() {
    // Captions come from each action's data, which holds the tag. The callback redoes the layout
    // because the band height changes.
    ui::showToolText(
        tbrThis_, action(QStringLiteral("mnuViewToolText"))->isChecked(),
        [](const QAction* a) { return a->data().toString(); },
        [this] { ResizeLayout(tw(cbr_->sizeHint().height())); });
}

void frm医保帐户::toggleStatusBar() {
    statusBar()->setHidden(!statusBar()->isHidden());
    // The body takes the bar's room now, not at the next resize, so the
    // grid fills it at once.
    if (layout()) layout()->activate();
    ResizeLayout(tw(cbr_->sizeHint().height()));
}

bool frm医保帐户::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt查住院号_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            quickSearch();
            return true;
        }
    } else if (watched == picSplitV_) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            // The press position is stored in twips, relative to the splitter.
            msngSplitX_ = tw(int(m->position().x()));
        } else if (e->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton)) {
            // The splitter moves with the drag, so each offset from the press position is the step
            // since the last accepted move.
            dragSplitter(tw(int(m->position().x())) - msngSplitX_);
        }
    } else if (watched == picOther_ && e->type() == QEvent::Resize && identity_) {
        resizePane();
    } else if (year_ && watched == year_->viewport() && e->type() == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QModelIndex i = year_->indexAt(p);
        // The tooltip shows the text of the cell under the pointer, so text that is cut off can
        // still be read.
        if (i.isValid()) year_->setToolTip(year_->TextMatrix(i.row() + 1, i.column()));
    }
    // Every event is passed on except Enter in the admission-number box, which runs the quick
    // search instead.
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Layout (twips).

void frm医保帐户::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    ResizeLayout(tw(cbr_->sizeHint().height()));
}

void frm医保帐户::ResizeLayout(int sngHeight) {
    // While minimized, the body has no usable size, so the layout is left as it was.
    if (isMinimized()) return;
    const int width = tw(body_->width());
    const int height = tw(body_->height());
    cbr_->setGeometry(0, 0, body_->width(), px(sngHeight));
    // The side pane gets the rightmost 3000 twips. For example, an 800-pixel body is 12000 twips:
    // the splitter sits at 9000, and the pane starts at 9045. Any resize puts the splitter back at
    // this position.
    splitLeft_ = width - 3000;
    const int top = cbr_->isHidden() ? 0 : sngHeight;
    // The height is clamped at zero, so a band taller than the body cannot give negative heights.
    const int gridHeight = std::max(height - top, 0);
    grid_->setGeometry(0, px(top), std::max(px(splitLeft_ - 25), 0), px(gridHeight));
    picSplitV_->setGeometry(px(splitLeft_), px(top), px(kSplitterWidth), px(gridHeight));
    const int paneLeft = splitLeft_ + kSplitterWidth;
    picOther_->setGeometry(px(paneLeft), px(top), std::max(px(width - paneLeft), 0), px(gridHeight));
}

bool frm医保帐户::dragSplitter(int dxTwips) {
    const int newLeft = splitLeft_ + dxTwips;
    const int width = tw(body_->width());
    const int gridLeft = tw(grid_->x());
    // The grid must keep more than 2000 twips and the pane more than 1000, and a step beyond
    // either is refused with false. For example, at a width of 12000 with the grid at 0, newLeft
    // must lie between 2000 and 10955.
    if (newLeft <= gridLeft + 2000 || width - (newLeft + kSplitterWidth) <= 1000) return false;
    splitLeft_ = newLeft;
    picSplitV_->move(px(newLeft), picSplitV_->y());
    // Only the left edges and widths change. Tops and heights keep what ResizeLayout set.
    grid_->resize(px(newLeft - gridLeft), grid_->height());
    const int paneLeft = newLeft + kSplitterWidth;
    picOther_->setGeometry(px(paneLeft), picOther_->y(), px(width - paneLeft), picOther_->height());
    return true;
}

void frm医保帐户::resizePane() {
    const int w = picOther_->width();
    lbl年度情况_->setGeometry(px(60), px(90), px(1000), px(255));
    lbl年度_->setGeometry(px(1100), px(90), px(800), px(255));
    year_->setGeometry(0, px(400), w, px(4050));
    lbl其它身份信息_->setGeometry(px(60), px(4530), px(1500), px(255));
    const int top = px(4830);
    identity_->setGeometry(0, top, w, identity_->height());
    // The identity grid fills whatever lies below 4830 twips. A pane shorter than that leaves the
    // grid at its previous height.
    if (picOther_->height() - top > 0) identity_->resize(w, picOther_->height() - top);
}

}  // namespace kv::accounts
