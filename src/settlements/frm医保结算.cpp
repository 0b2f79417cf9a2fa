/*
 * Builds and runs the settlement records window: a modeless main window, at most one per thread,
 * whose menus, toolbar band, nature tabs, four grids, two splitter bars and status bar are all
 * created in the constructor. Form_Load then fills the class combo once from the insurance class
 * table. ShowForm creates or reuses the thread's window and stores the class number. The first
 * activation, through ShowForm or the WindowActivate event, sets today's period and switches to
 * the current tab, which loads the list. Geometry is worked out in twips and converted to pixels
 * at 15 per pixel, and splitter drags, view toggles and header sorting all end in relayout or a
 * rebind of the list.
 */
#include "frm医保结算.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <algorithm>

#include "interface/clsI_TAVRYB.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "recordsort.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::settlements {

namespace {

// The QPointer turns null when the window is deleted on close (WA_DeleteOnClose), so the next
// ShowForm on this thread builds a fresh window.
thread_local QPointer<frm医保结算> tWindow;

constexpr int kTwips = 15;     // twips per pixel
constexpr int kGap = 55;       // twips between the list and the methods grid
constexpr int kMinPane = 1000; // twips a splitter leaves to each neighbour

// px rounds to the nearest pixel: 3600 twips gives (3600+7)/15 = 240 and 60 twips gives 4, while
// tw only multiplies, so tw(px(x)) can differ from x by up to 7 twips.
int tw(int px) { return px * kTwips; }
int px(int twips) { return (twips + kTwips / 2) / kTwips; }

QString caption() { return QString::fromUtf8(kRecordsCaption); }

}  // namespace

frm医保结算* frm医保结算::instance() { return tWindow.data(); }

void frm医保结算::ShowForm(QWidget* frmParent, std::int16_t intInsure) {
    frm医保结算* w = tWindow.data();
    if (!w) {
        w = new frm医保结算(frmParent);
        tWindow = w;
        // Set before Form_Load, because its query selects the class by this number.
        w->mintInsure = intInsure;
        w->Form_Load();
    } else {
        w->mintInsure = intInsure;
    }
    // Modeless; owned by the host's window when it gives one and the
    // window is not yet visible.
    if (!w->isVisible() && frmParent && w->parentWidget() != frmParent)
        w->setParent(frmParent, w->windowFlags());
    // relayout returns at once while the window is hidden, so it has to follow show().
    w->show();
    w->raise();
    w->activateWindow();
    w->relayout();
    // Form_Activate does work only while mblnFirst is set, and event() may already have run it on
    // WindowActivate and cleared the flag, so the first activation happens once.
    if (w->mblnFirst) w->Form_Activate();
}

frm医保结算::frm医保结算(QWidget* parent) : ui::FormMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("frm医保结算"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    resize(900, 600);
    ui::Forms::add(this);
    // buildCoolBar parents the band to body_, so buildBody must run before it.
    buildMenus();
    buildBody();
    buildCoolBar();
}

frm医保结算::~frm医保结算() = default;

// The object name is what action() later finds the item by; an empty key sequence leaves the item
// with no shortcut.
QAction* frm医保结算::addItem(QMenu* menu, const char* name, const char* text, const QKeySequence& key) {
    auto* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromUtf8(name));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// Items are reached later only by object name (SetMenuState, the view toggles, the Help button),
// so a renamed item must be renamed in those lookups too.
void frm医保结算::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(addItem(file, "mnuFilePrintSet", "打印设置(&S)"), &QAction::triggered, this,
            [] { if (gobjPrintMode) gobjPrintMode->kvPrintSet(); });
    file->addSeparator();
    // PrintList's mode is 2 for preview, 1 for print and 3 for the Excel export, the same codes
    // the toolbar buttons pass.
    connect(addItem(file, "mnuFilePreview", "打印预览(&V)"), &QAction::triggered, this, [this] { PrintList(2); });
    connect(addItem(file, "mnuFilePrint", "打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered,
            this, [this] { PrintList(1); });
    file->addSeparator();
    connect(addItem(file, "mnuFileExcel", "输出到&Excel"), &QAction::triggered, this, [this] { PrintList(3); });
    file->addSeparator();
    connect(addItem(file, "mnuFileDetail", "费用明细(&D)"), &QAction::triggered, this, [this] { detailReport(); });
    connect(addItem(file, "mnuFileBatch", "明细批量打印(&B)"), &QAction::triggered, this, [this] { batchReports(); });
    file->addSeparator();
    connect(addItem(file, "mnuFileQuit", "退出(&X)"), &QAction::triggered, this, [this] { close(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuViewTool_ = view->addMenu(QStringLiteral("工具栏(&T)"));
    mnuViewTool_->setObjectName(QStringLiteral("mnuViewTool"));
    QAction* button = addItem(mnuViewTool_, "mnuViewToolButton", "标准按钮(&S)");
    QAction* text = addItem(mnuViewTool_, "mnuViewToolText", "文本标签(&T)");
    QAction* status = addItem(view, "mnuViewStatus", "状态栏(&S)");
    // All three start checked, matching the band and status bar, which start visible.
    for (QAction* a : {button, text, status}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Each toggle reads the check state that the trigger has just flipped.
    connect(button, &QAction::triggered, this, [this] { toggleCoolBar(); });
    connect(text, &QAction::triggered, this, [this] { toggleToolText(); });
    connect(status, &QAction::triggered, this, [this] { toggleStatusBar(); });
    view->addSeparator();
    connect(addItem(view, "mnuViewFind", "过滤(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            [this] { find(); });
    connect(addItem(view, "mnuViewRefresh", "刷新(&R)", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
            [this] { LoadRecords(); });

    QMenu* balance = menuBar()->addMenu(QStringLiteral("结算(&B)"));
    balance->setObjectName(QStringLiteral("mnuBalance"));
    connect(addItem(balance, "mnuBalanceRevise", "校正结算结果(&R)"), &QAction::triggered, this,
            [this] { BalanceRevise(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(addItem(help, "mnuHelpTitle", "帮助主题(&H)", QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] {
                if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
            });
    QMenu* web = help->addMenu(QStringLiteral("&WEB上的岚屿"));
    web->setObjectName(QStringLiteral("mnuHelpWeb"));
    connect(addItem(web, "mnuHelpWebHome", "岚屿主页(&H)"), &QAction::triggered, this,
            [this] { if (gobjComLib) gobjComLib->kvHomePage(long(winId())); });
    connect(addItem(web, "mnuHelpWebMail", "发送反馈(&K)..."), &QAction::triggered, this,
            [this] { if (gobjComLib) gobjComLib->kvMailTo(long(winId())); });
    help->addSeparator();
    connect(addItem(help, "mnuHelpAbout", "关于(&A)..."), &QAction::triggered, this, [this] {
        if (gobjComLib)
            gobjComLib->ShowAbout(this, gstrSysName, ProductName(), ComponentVersion());
    });
}

// The band is a plain child widget of body_ rather than a QMainWindow toolbar, so relayout sets
// its geometry and its height feeds ResizeLayout.
void frm医保结算::buildCoolBar() {
    cbr_ = new QWidget(body_);
    cbr_->setObjectName(QStringLiteral("cbr"));
    cbr_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(cbr_);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(6);

    tbrThis_ = new QToolBar(cbr_);
    tbrThis_->setObjectName(QStringLiteral("tbrThis"));
    tbrThis_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrThis_->setIconSize(QSize(20, 20));
    tbrThis_->setContextMenuPolicy(Qt::CustomContextMenu);
    struct Button { const char* caption; const char* key; const char* tip; QStyle::StandardPixmap icon; };
    const Button buttons[] = {
        {"预览", "Preview", "预览", QStyle::SP_FileDialogContentsView},
        {"打印", "Print", "打印", QStyle::SP_DialogSaveButton},
        {"过滤", "Find", "查找医保帐户", QStyle::SP_FileDialogDetailedView},
        {"帮助", "Help", "当前帮助主题", QStyle::SP_DialogHelpButton},
        {"退出", "Quit", "退出", QStyle::SP_DialogCloseButton},
    };
    for (const Button& b : buttons) {
        // A separator goes before Find and before Quit, grouping Preview and Print, then Find and
        // Help, then Quit.
        if (QString::fromUtf8(b.key) == QStringLiteral("Find") || QString::fromUtf8(b.key) == QStringLiteral("Quit"))
            tbrThis_->addSeparator();
        QAction* a = tbrThis_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName(QString::fromUtf8(b.key));
        a->setToolTip(QString::fromUtf8(b.tip));
        // Tag keeps the caption so toggleToolText can restore the text after blanking it.
        a->setProperty("Tag", QString::fromUtf8(b.caption));
    }
    connect(action(QStringLiteral("Preview")), &QAction::triggered, this, [this] { PrintList(2); });
    connect(action(QStringLiteral("Print")), &QAction::triggered, this, [this] { PrintList(1); });
    connect(action(QStringLiteral("Find")), &QAction::triggered, this, [this] { find(); });
    // Help triggers the menu item, so both paths share one help call.
    connect(action(QStringLiteral("Help")), &QAction::triggered, this,
            [this] { action(QStringLiteral("mnuHelpTitle"))->trigger(); });
    connect(action(QStringLiteral("Quit")), &QAction::triggered, this, [this] { close(); });
    // A right-click on the toolbar pops up the View > Toolbar submenu at the cursor.
    connect(tbrThis_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuViewTool_->popup(tbrThis_->mapToGlobal(p)); });
    row->addWidget(tbrThis_);

    auto* band = new QLabel(QStringLiteral("保险类别"), cbr_);
    band->setObjectName(QStringLiteral("lbl保险类别"));
    row->addWidget(band);
    cmb险类_ = new QComboBox(cbr_);
    cmb险类_->setObjectName(QStringLiteral("cmb险类"));
    cmb险类_->setMinimumWidth(160);
    row->addWidget(cmb险类_);
    row->addStretch();
    // activated fires only on an operator's choice, not on setCurrentIndex, so filling the combo
    // in Form_Load loads nothing.
    connect(cmb险类_, &QComboBox::activated, this, [this](int i) { classChosen(i); });
    // Sizes the band now so its sizeHint height is ready for the first relayout.
    cbr_->adjustSize();
}

void frm医保结算::buildBody() {
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    setCentralWidget(body_);

    tab_ = new QTabBar(body_);
    tab_->setObjectName(QStringLiteral("tab性质"));
    tab_->setExpanding(false);
    const char* tabs[][2] = {{"收费", "K1"}, {"结算", "K2"}, {"预交", "K3"}};
    // Each tab's data is K plus its nature number ("K1" to "K3"); tabSwitch reads the nature from
    // this data, not from the tab index.
    for (const auto& t : tabs) tab_->setTabData(tab_->addTab(QString::fromUtf8(t[0])), QString::fromUtf8(t[1]));
    // currentChanged also fires on setCurrentIndex, which is how selectTab reaches tabSwitch.
    connect(tab_, &QTabBar::currentChanged, this, [this](int) { tabSwitch(); });

    auto grid = [this](const char* name) {
        auto* g = new ui::FlexGrid(body_);
        g->setObjectName(QString::fromUtf8(name));
        g->setFixedRows(1);
        g->setFixedCols(0);
        return g;
    };
    list_ = grid("msh记录_S");
    methods_ = grid("msh预交");
    detail_ = grid("msh明细");
    grade_ = grid("msh分档");
    list_->setSelectionMode(ui::flexSelectionByRow);

    auto bar = [this](const char* name, Qt::CursorShape shape) {
        auto* f = new QFrame(body_);
        f->setObjectName(QString::fromUtf8(name));
        f->setFrameShape(QFrame::NoFrame);
        f->setCursor(shape);
        // The window's eventFilter receives the bars' mouse events and turns them into splitter
        // drags.
        f->installEventFilter(this);
        return f;
    };
    picSplitH_ = bar("picSplitH", Qt::SizeVerCursor);
    picSplitV_ = bar("picSplitV", Qt::SizeHorCursor);

    stb_ = new QStatusBar(body_);
    stb_->setObjectName(QStringLiteral("stbThis"));
    stb_->setSizeGripEnabled(false);
    const char* panelNames[] = {"Panel1", "Panel2", "NumLock", "CapsLock"};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(stb_);
        panels_[i]->setObjectName(QString::fromUtf8(panelNames[i]));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
    }
    panels_[0]->setText(caption());
    panels_[2]->setMinimumWidth(40);
    panels_[3]->setMinimumWidth(40);
    stb_->addWidget(panels_[0]);
    stb_->addWidget(panels_[1], 1);
    // The lock indicators: no portable source of the lock state, so empty.
    stb_->addPermanentWidget(panels_[2]);
    stb_->addPermanentWidget(panels_[3]);

    // Design-time sizes (twips).
    list_->setGeometry(0, 0, 400, px(3600));
    methods_->setGeometry(0, 0, px(2400), px(3600));
    picSplitH_->setGeometry(0, 0, 10, px(60));
    detail_->setGeometry(0, 0, 400, px(2400));
    picSplitV_->setGeometry(0, 0, px(60), px(2400));
    grade_->setGeometry(0, 0, px(4400), px(2400));

    // Every change of the list's current cell loads that record's details, unless loading_ is set.
    connect(list_, &ui::FlexGrid::EnterCell, this, [this] { enterCell(); });
    connect(list_, &ui::FlexGrid::MouseUp, this, [this](int button, int, int, int) {
        // Button 1 on the heading row counts as a heading click and sorts by that column.
        if (button == 1 && list_->MouseRow() == 0) headerClick(list_->MouseCol());
    });
}

// ---------------------------------------------------------------------------
void frm医保结算::Form_Load() {
    // The statement selects only the class numbered mintInsure when it is not barred; each row
    // added to the combo becomes current, so the last row read ends up selected.
    RecordsetPtr rs;
    const bool ok = withErrCenter([&] {
        gstrSQL = QStringLiteral(
                      "select 序号,名称,nvl(具有中心,0) as 具有中心 from 保险类别 where nvl(是否禁止,0)<>1 And 序号=")
            + QString::number(mintInsure) + QStringLiteral(" order by 序号");
        OpenRecord(rs, windowTitle());
    });
    // A failing statement or an empty result marks the window inert; the no-class message appears
    // only when the statement itself ran.
    if (!ok || !rs || rs->recordCount() == 0) {
        // The inert window: it opens, with nothing to list.
        inert_ = true;
        if (ok) ui::MsgBox(QString::fromUtf8(kRecordsNoClass), ui::vbInformation, gstrSysName, this);
    } else {
        mcol中心.clear();
        cmb险类_->clear();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const int no = int(rs->value(QStringLiteral("序号")).toDouble());
            cmb险类_->addItem(rs->value(QStringLiteral("名称")).toText(), no);
            // Keyed by K plus the class number (class 3 gives "K3"), holding its 具有中心 flag;
            // hasCentres reads it to show or hide the centre column.
            mcol中心[QStringLiteral("K") + QString::number(no)] =
                int(rs->value(QStringLiteral("具有中心")).toDouble());
            cmb险类_->setCurrentIndex(cmb险类_->count() - 1);
        }
        if (cmb险类_->currentIndex() < 0) cmb险类_->setCurrentIndex(0);
    }
    // With mint性质 at -1, the first tabSwitch sees a different nature and loads, because tabSwitch
    // returns when the nature is unchanged.
    mblnFirst = true;
    mint性质 = -1;
    if (gobjControl) gobjControl->CboSetHeight(cmb险类_, 3600 / 240);
    InitDetailGrids();
    // Runs while mint性质 is -1, so the 收费 headings are drawn.
    SetRecordHead();
    SetMenuState();  // no list yet: the outputs start disabled
    if (gobjComLib) gobjComLib->RestoreWinState(this, ProductName());
    // Does nothing while the window is hidden; ShowForm calls it again after show().
    relayout();
}

void frm医保结算::Form_Activate() {
    if (!mblnFirst) return;
    mblnFirst = false;
    // An inert window gets no period and no load.
    if (inert_) return;
    QDateTime now = gobjDatabase ? gobjDatabase->Currentdate() : QDateTime::currentDateTime();
    // The period is the whole of today, 00:00:00 to 23:59:59, by the database clock when
    // gobjDatabase exists and by the local clock otherwise.
    mdat开始 = QDateTime(now.date(), QTime(0, 0, 0));
    mdat结束 = QDateTime(now.date(), QTime(23, 59, 59));
    mstr医保号.clear();
    // Hidden so that tabSwitch, which tests isHidden, shows the lower pane and decides whether to
    // halve the list.
    detail_->hide();
    // mblnFirst is already false here, so tabSwitch no longer returns early.
    tabSwitch();
}

bool frm医保结算::event(QEvent* e) {
    const bool r = QMainWindow::event(e);
    // The base handler runs first; a WindowActivate that arrives while mblnFirst is still set runs
    // the first activation even when ShowForm did not.
    if (e->type() == QEvent::WindowActivate && mblnFirst) Form_Activate();
    return r;
}

void frm医保结算::closing() {
    if (gobjComLib) gobjComLib->SaveWinState(this, ProductName());
}

void frm医保结算::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    relayout();
}

void frm医保结算::relayout() {
    // Laid out once shown: before that the client area has no size yet.
    if (!cbr_ || !isVisible()) return;
    cbr_->setGeometry(0, 0, body_->width(), cbr_->sizeHint().height());
    // ResizeLayout gets the band height in twips, or 0 when the band is hidden.
    ResizeLayout(cbr_->isVisible() ? tw(cbr_->height()) : 0);
}

void frm医保结算::classChosen(int index) {
    const int no = cmb险类_->itemData(index).toInt();
    // Choosing the class already in use does nothing; another class reloads the list for the
    // current nature and period.
    if (no == mintInsure) return;
    mintInsure = std::int16_t(no);
    LoadRecords();
}

void frm医保结算::selectTab(int n) {
    // n is 1-based, so nature n is tab n-1; choosing the current tab fires no currentChanged, so
    // tabSwitch is called directly and still returns when that nature is already loaded.
    if (tab_->currentIndex() == n - 1)
        tabSwitch();
    else
        tab_->setCurrentIndex(n - 1);
}

void frm医保结算::tabSwitch() {
    // Ignored on an inert window and until the first activation has run.
    if (inert_ || mblnFirst) return;
    // The nature comes from the tab data: "K2" gives mid(1) = "2", which becomes 2.
    const int n = int(vb::Val(tab_->tabData(tab_->currentIndex()).toString().mid(1)));
    if (n == mint性质) return;
    mint性质 = n;
    const int bottom = tw(body_->height()) - (stb_->isVisible() ? tw(stb_->height()) : 0);
    if (n == 1 || n == 2) {
        // 结算 shows the grade grid and its vertical bar, 收费 shows only the fee lines, and 预交 hides
        // the whole lower pane, so ResizeLayout then gives the list the full height.
        grade_->setVisible(n == 2);
        picSplitV_->setVisible(n == 2);
        if (detail_->isHidden()) {
            detail_->show();
            picSplitH_->show();
            const int listBottom = tw(list_->y() + list_->height());
            // When the lower pane first appears, the list is halved always for 结算, but for 收费 only
            // when less than kMinPane would be left below it. With a 400 px body and a 20 px
            // status bar, bottom is 5700 twips; a list ending at 390 px (5850 twips) leaves -150,
            // so it is halved.
            if (n == 2 || bottom - listBottom < kMinPane) list_->resize(list_->width(), list_->height() / 2);
        }
    } else {
        picSplitH_->hide();
        detail_->hide();
        grade_->hide();
        picSplitV_->hide();
    }
    // The grids get their new geometry before the load fills them.
    relayout();
    LoadRecords();
}

// ---------------------------------------------------------------------------
void frm医保结算::ResizeLayout(int sngHeight) {
    // Works in twips from body_'s size: the status bar at the bottom, the tab bar under the band,
    // the list left of methods_ (whose width is kept), then, if the lower pane shows, the bar and
    // the detail and grade grids under the list.
    try {
        const int clientW = tw(body_->width());
        const int top = cbr_->isVisible() ? tw(cbr_->y()) + sngHeight : 0;
        const int bottom = tw(body_->height()) - (stb_->isVisible() ? tw(stb_->sizeHint().height()) : 0);
        if (stb_->isVisible())
            stb_->setGeometry(0, px(bottom), body_->width(), stb_->sizeHint().height());
        // When the window is minimised, only the status bar is placed.
        if (isMinimized()) return;
        tab_->setGeometry(0, px(top), body_->width(), tab_->sizeHint().height());
        const int listTop = tw(tab_->y() + tab_->height());
        // The list takes the width left after methods_ and the 55-twip gap, never below 0. A 900
        // px body and a 160 px methods_ give 13500 - 2400 - 55 = 11045 twips, which is 736 px.
        const int listW = std::max(clientW - tw(methods_->width()) - kGap, 0);
        // With the horizontal bar hidden (nature 3), the list runs down to the status bar and
        // methods_ keeps its geometry.
        if (picSplitH_->isHidden()) {
            list_->setGeometry(0, px(listTop), px(listW), px(std::max(bottom - listTop, 0)));
            return;
        }
        int listH = tw(list_->height());
        // The list keeps its own height unless it would run past bottom, in which case it is
        // clipped to what is left.
        if (listTop + listH > bottom) listH = std::max(bottom - listTop, 0);
        list_->setGeometry(0, px(listTop), px(listW), px(listH));
        methods_->setGeometry(list_->x() + list_->width() + px(kGap), list_->y(), methods_->width(), list_->height());
        picSplitH_->setGeometry(0, list_->y() + list_->height(), body_->width(), picSplitH_->height());
        const int detailTop = picSplitH_->y() + picSplitH_->height();
        const int detailH = std::max(px(bottom) - detailTop, 0);
        // grade_ keeps its width and sits against the right edge; the vertical bar sits just left
        // of it and detail_ fills the space up to the bar.
        const int gradeLeft = std::max(body_->width() - grade_->width(), 0);
        if (grade_->isVisible()) {
            picSplitV_->setGeometry(std::max(gradeLeft - picSplitV_->width(), 0), detailTop, picSplitV_->width(),
                                    detailH);
            grade_->setGeometry(gradeLeft, detailTop, grade_->width(), detailH);
            detail_->setGeometry(0, detailTop, std::max(picSplitV_->x(), 0), detailH);
        } else {
            detail_->setGeometry(0, detailTop, body_->width(), detailH);
        }
    } catch (...) {
        // Layout failures are ignored.
    }
}

// Only the list's height changes, and relayout then places the bar and the detail pane below it. A
// drag is refused when the list or the area below the bar would be kMinPane or less. With the list
// at y 60 px and the bar at 300 px, +1500 twips gives newTop 6000 and a list of px(5100) = 340 px.
bool frm医保结算::dragSplitH(int dyTwips) {
    const int listTop = tw(list_->y());
    const int newTop = tw(picSplitH_->y()) + dyTwips;
    const int detailBottom = tw(detail_->y() + detail_->height());
    const int below = detailBottom - (newTop + tw(picSplitH_->height()));
    if (newTop - listTop <= kMinPane || below <= kMinPane) return false;
    list_->resize(list_->width(), px(newTop - listTop));
    relayout();
    return true;
}

// Only grade_'s width is set, to the twips from the bar's new right edge to the body's right edge;
// both detail_ and grade_ must keep more than kMinPane.
bool frm医保结算::dragSplitV(int dxTwips) {
    const int newLeft = tw(picSplitV_->x()) + dxTwips;
    const int right = tw(body_->width());
    const int newRight = newLeft + tw(picSplitV_->width());
    if (newLeft - tw(detail_->x()) <= kMinPane || right - newRight <= kMinPane) return false;
    grade_->resize(px(right - newRight), grade_->height());
    relayout();
    return true;
}

bool frm医保结算::eventFilter(QObject* watched, QEvent* e) {
    if (watched == picSplitH_ || watched == picSplitV_) {
        const bool horizontal = watched == picSplitH_;
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton)
                splitStart_ = horizontal ? int(m->position().y()) : int(m->position().x());
        } else if (e->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->buttons() & Qt::LeftButton) {
                const int now = horizontal ? int(m->position().y()) : int(m->position().x());
                if (horizontal)
                    dragSplitH(tw(now - splitStart_));
                else
                    dragSplitV(tw(now - splitStart_));
            }
        }
    }
    // The base result is returned, so the bars still receive their own events.
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
void frm医保结算::toggleCoolBar() {
    QAction* button = action(QStringLiteral("mnuViewToolButton"));
    cbr_->setVisible(button->isChecked());
    // The text-label item acts only on the band's buttons, so it is disabled while the band is
    // hidden.
    action(QStringLiteral("mnuViewToolText"))->setEnabled(button->isChecked());
    relayout();
}

void frm医保结算::toggleToolText() {
    const bool on = action(QStringLiteral("mnuViewToolText"))->isChecked();
    for (QAction* a : tbrThis_->actions()) {
        if (a->isSeparator()) continue;
        a->setText(on ? a->property("Tag").toString() : QString());
    }
    tbrThis_->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The band's height changes with the button style and must be settled before relayout.
    cbr_->adjustSize();
    relayout();
}

void frm医保结算::toggleStatusBar() {
    stb_->setVisible(action(QStringLiteral("mnuViewStatus"))->isChecked());
    relayout();
}

QAction* frm医保结算::action(const QString& name) const {
    // findChildren is recursive, so this search covers both menu items and toolbar buttons; the
    // first object with a matching name wins.
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName() == name) return a;
    if (tbrThis_)
        for (QAction* a : tbrThis_->actions())
            if (a->objectName() == name) return a;
    return nullptr;
}

// Reads the second panel, which SetMenuState fills with the record count.
QString frm医保结算::statusText() const { return panels_[1]->text(); }

// ---------------------------------------------------------------------------
// Header-click sorting: the same header toggles ascending and descending.
void frm医保结算::headerClick(int col) {
    const ui::WorkInProgress work(this);
    try {
        // The sort key is the heading text; with no open records, a column out of range or a blank
        // heading, nothing happens.
        if (!mrs记录 || !mrs记录->isOpen() || col < 0 || col >= list_->Cols()) return;
        QString key = list_->TextMatrix(0, col);
        if (key.isEmpty()) return;
        // For 收费, a 住院号 heading sorts by 门诊号; for 结算, 科室 goes first, so rows stay grouped by
        // department.
        if (mint性质 == 1 && key == QStringLiteral("住院号")) key = QStringLiteral("门诊号");
        if (mint性质 == 2) key = QStringLiteral("科室,") + key;
        // First click: mstr排序 is empty, so the sort is key; second click: it equals key, so the
        // sort is "key DESC"; third click: "key DESC" differs from key, so the sort is ascending
        // again.
        const QString sort = mstr排序 == key ? key + QStringLiteral(" DESC") : key;
        RecordsetPtr sorted = SortedRecords(mrs记录, sort);
        mrs记录 = sorted;
        mstr排序 = sort;
        // loading_ stops the EnterCell signals raised during the rebind from loading details, and
        // enterCell then loads them once for the new current row.
        loading_ = true;
        BindGrid(list_, mrs记录);
        loading_ = false;
        enterCell();  // the highlighted row is another record now
    } catch (...) {
        loading_ = false;  // sorting failures are ignored
    }
}

}  // namespace kv::settlements
