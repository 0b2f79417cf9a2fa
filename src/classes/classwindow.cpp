// The insurance class window: opening, the class list, the selection of a
// class and of a centre, the menus, toolbar and status state, sorting, the
// class list's keys and the layout.
#include "classwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "editorbase.h"
#include "platform/ui/workinprogress.h"
#include "platform/ui/listview.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/dialogs/frmSet.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::classes {

namespace {

// The one class window of the thread. QPointer resets to null when the window is deleted on close,
// so the next ShowForm builds a new one.
thread_local QPointer<frm医保类别> tWindow;
// Set by setTestClientOpener; F12 on the class list calls it when it is set.
thread_local frm医保类别::TestClientOpener tTestClient;

// Column spec handed to LvwSelectColumns when the list has no columns. The headers double as field
// names, so Fill类别 fills columns 1 to 3 (序号, 医院编码, 说明) from fields of the same names, and column 0
// holds the item text.
const QString kColumns = QStringLiteral("名称,2000,0,1;序号,800,0,2;医院编码,1440,0,0;说明,2000,0,0");

// The images of the class list: a fixed class and an ordinary one, each in
// its own colour, and the "D" forms with a darker frame.
QIcon classImage(bool fixed, bool d, int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = fixed ? QColor(70, 110, 190) : QColor(60, 150, 90);
    // Stroke widths scale with the side: side/16+1 is 3 at 32 pixels and 2 at 16.
    p.setPen(QPen(d ? body.darker(160) : body, side / 16.0 + 1));
    p.setBrush(body.lighter(fixed ? 150 : 160));
    // Margin m is side/8. At 32 pixels m is 4, so the body is drawn from (4, 6) at 24 by 22.
    const double m = side / 8.0;
    p.drawRoundedRect(QRectF(m, m * 1.5, side - 2 * m, side - 2.5 * m), m, m);
    p.setPen(QPen(Qt::white, side / 10.0 + 1));
    p.drawLine(QPointF(side / 2.0, side * 0.32), QPointF(side / 2.0, side * 0.72));
    p.drawLine(QPointF(side * 0.3, side * 0.52), QPointF(side * 0.7, side * 0.52));
    if (fixed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 180, 40));
        p.drawEllipse(QRectF(side * 0.62, m * 0.5, side * 0.3, side * 0.3));
    }
    return QIcon(pm);
}

}  // namespace

// ------------------------------------------------------------- Splitter

Splitter::Splitter(Qt::Orientation o, QWidget* parent) : QFrame(parent), o_(o) {
    // A vertical splitter is dragged left and right, hence the horizontal split cursor.
    setCursor(o == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    setFrameShape(QFrame::NoFrame);
}

void Splitter::mousePressEvent(QMouseEvent* e) {
    // The press point, multiplied by 15, is the drag origin: a press at x 10 keeps 150.
    if (e->button() == Qt::LeftButton)
        down_ = o_ == Qt::Vertical ? int(e->position().x()) * 15 : int(e->position().y()) * 15;
}

void Splitter::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int now = o_ == Qt::Vertical ? int(e->position().x()) * 15 : int(e->position().y()) * 15;
    // Emits the offset from the press point in the same units, so moving to x 14 emits 60. Only
    // moves with the left button held count.
    emit dragged(now - down_);
}

// ------------------------------------------------------------ opening

void frm医保类别::ShowForm(QWidget* frmParent, int intInsure) {
    // Reuses the thread's window when one exists. A new window takes frmParent as its parent when
    // one is given.
    frm医保类别* w = tWindow;
    const bool visible = w && w->isVisible();
    if (!w) {
        w = new frm医保类别(visible || !frmParent ? nullptr : frmParent);
        tWindow = w;
    }
    // mintInsure_ is the class number Fill类别 reads.
    w->mintInsure_ = intInsure;
    w->show();
    w->raise();
    w->activateWindow();
    // The first activation loads the list (offscreen windows are never
    // activated by the platform).
    if (w->mblnFirst_) w->onActivate();
}

frm医保类别* frm医保类别::instance() {
    return tWindow;
}

void frm医保类别::setTestClientOpener(TestClientOpener opener) {
    tTestClient = std::move(opener);
}

// buildToolbar needs tbrThis_ from buildControls. onLoad calls viewIcon and needs the list and the
// view actions, so it runs last.
frm医保类别::frm医保类别(QWidget* parent) : ui::FormMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("frm医保类别"));
    setWindowTitle(QStringLiteral("保险类别设置"));
    // The window deletes itself on close, which nulls tWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(px(10200), px(6900));
    ui::Forms::add(this);
    buildControls();
    buildMenus();
    buildToolbar();
    // The settings window of a class is shown over this window.
    dialogs::frmSet::setOwnerLocator([] { return static_cast<QWidget*>(tWindow.data()); });
    onLoad();
}

frm医保类别::~frm医保类别() {
    // Clears the locator only when this window is the registered one, leaving another window's
    // locator alone.
    if (tWindow == this) dialogs::frmSet::setOwnerLocator({});
}

void frm医保类别::buildControls() {
    central_ = new QWidget(this);
    setCentralWidget(central_);
    // cbrThis_ holds the toolbar as a band. central_ has no layout, and layoutWindow places every
    // child by hand.
    cbrThis_ = new QWidget(central_);
    cbrThis_->setObjectName(QStringLiteral("cbrThis"));
    auto* cbrLayout = new QVBoxLayout(cbrThis_);
    cbrLayout->setContentsMargins(2, 2, 2, 2);
    tbrThis_ = new QToolBar(cbrThis_);
    tbrThis_->setObjectName(QStringLiteral("tbrThis"));
    tbrThis_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrThis_->setIconSize(QSize(24, 24));
    tbrThis_->setContextMenuPolicy(Qt::PreventContextMenu);
    tbrThis_->installEventFilter(this);
    cbrLayout->addWidget(tbrThis_);

    lvwKind_S_ = new ListView(central_);
    lvwKind_S_->setObjectName(QStringLiteral("lvwKind_S"));
    // Image keys carry meaning for SetMenu: a key starting with Common allows deletion, and one
    // ending in D enables deselection.
    lvwKind_S_->addImage(QStringLiteral("Fix"), classImage(true, false, 32), classImage(true, false, 16));
    lvwKind_S_->addImage(QStringLiteral("FixD"), classImage(true, true, 32), classImage(true, true, 16));
    lvwKind_S_->addImage(QStringLiteral("Common"), classImage(false, false, 32), classImage(false, false, 16));
    lvwKind_S_->addImage(QStringLiteral("CommonD"), classImage(false, true, 32), classImage(false, true, 16));
    // Only the list's width is set here; layoutWindow keeps that width and sets the list's
    // position and height.
    lvwKind_S_->resize(px(3000), 100);
    connect(lvwKind_S_, &ListView::itemClick, this, &frm医保类别::ItemClick);
    connect(lvwKind_S_, &ListView::columnClick, this, &frm医保类别::columnClick);
    connect(lvwKind_S_, &ListView::doubleClicked, this, [this] {
        QAction* modify = action(QStringLiteral("mnuEditModify"));
        // A double-click edits only when SetMenu has left the Modify item visible and enabled.
        if (modify->isVisible() && modify->isEnabled()) editModify();
    });
    connect(lvwKind_S_, &ListView::keyDown, this, [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F12) openTestClient();
    });

    picSplitV_ = new Splitter(Qt::Vertical, central_);
    picSplitV_->setObjectName(QStringLiteral("picSplitV"));
    connect(picSplitV_, &Splitter::dragged, this, &frm医保类别::dragSplitV);

    lbl中心_ = new QLabel(QStringLiteral("医保中心(&N)"), central_);
    lbl中心_->setObjectName(QStringLiteral("lbl中心"));
    lbl中心_->adjustSize();
    cmb中心_ = new QComboBox(central_);
    cmb中心_->setObjectName(QStringLiteral("cmb中心"));
    lbl中心_->setBuddy(cmb中心_);
    // activated fires on the operator's choice only, so setting the index in code does not refill
    // the detail.
    connect(cmb中心_, &QComboBox::activated, this, [this] { centreClick(); });

    lbl参数_ = new QLabel(QStringLiteral("相关运行参数"), central_);
    lbl参数_->setObjectName(QStringLiteral("lbl参数"));
    lbl参数_->adjustSize();
    msh参数_ = grid::create(central_, QStringLiteral("msh参数"), 1, 0);
    // The grid's height is set here and kept by layoutWindow, which gives the remaining height to
    // msh分段_.
    msh参数_->resize(100, px(2400));
    msh参数_->setSelectionMode(ui::flexSelectionByRow);
    connect(msh参数_, &Grid::DblClick, this, [this] { mshParameterDblClick(); });
    connect(msh参数_, &Grid::KeyUp, this, [this](int& key, int) {
        if (key == 46) parameterDelete();
    });
    connect(msh参数_, &Grid::MouseUp, this, [this](int button, int, int, int) {
        // The pop-up acts on the current row; the click does not move it.
        if (button == 2) menu(QStringLiteral("xd"))->popup(QCursor::pos());
    });

    picSplitH_ = new Splitter(Qt::Horizontal, central_);
    picSplitH_->setObjectName(QStringLiteral("picSplitH"));
    connect(picSplitH_, &Splitter::dragged, this, &frm医保类别::dragSplitH);

    msh分段_ = grid::create(central_, QStringLiteral("msh分段"), 0, 0);
    msh分段_->setSelectionMode(ui::flexSelectionByRow);
    connect(msh分段_, &Grid::DblClick, this, [this] { mshBandDblClick(); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbThis"));
    panel1_ = new QLabel(status);
    panel1_->setObjectName(QStringLiteral("stbThis(1)"));
    panel1_->setPixmap(classImage(false, false, 16).pixmap(16, 16));
    panel2_ = new QLabel(status);
    panel2_->setObjectName(QStringLiteral("stbThis(2)"));
    status->addWidget(panel1_);
    status->addWidget(panel2_, 1);
    setStatusBar(status);
    stbThis_ = status;
}

QString frm医保类别::statusText() const {
    return panel2_->text();
}

// An unregistered name gives nullptr.
QAction* frm医保类别::action(const QString& name) const {
    return actions_.value(name);
}

QAction* frm医保类别::button(const QString& key) const {
    return buttons_.value(key);
}

QMenu* frm医保类别::menu(const QString& name) const {
    return menus_.value(name);
}

// Out-of-range indexes give nullptr, and so do the gaps rebuildGroups leaves for missing group
// numbers.
QAction* frm医保类别::mnuCenterYear(int i) const {
    return i >= 0 && i < int(centerYear_.size()) ? centerYear_[size_t(i)] : nullptr;
}

// ------------------------------------------------------------ load

void frm医保类别::onLoad() {
    // While this is true, the first activation, through ShowForm or changeEvent, fills the list.
    mblnFirst_ = true;
    // SetPrivs: the window's four rights join the module's privilege text.
    gstrPrivs += QStringLiteral("增删改;年龄段;保险费用档运行参数设置");
    lvwKind_S_->setProperty("Tag", QStringLiteral("可变化的"));
    if (gobjComLib) gobjComLib->RestoreWinState(this, ProductName());
    // Default columns are chosen only when the restored state left the list without any.
    if (lvwKind_S_->columnCount() == 0 && gobjControl)
        gobjControl->LvwSelectColumns(lvwKind_S_->details(), kColumns, true);
    // Sets the view marks to the view the restored state left.
    viewIcon(lvwKind_S_->view());
    // The list is sorted by column 1, the number, in ascending order.
    lvwKind_S_->setSort(1, Qt::AscendingOrder);
    if (gobjControl) gobjControl->CboSetHeight(cmb中心_, 3600 / 300);
    InitGrids();
}

void frm医保类别::onActivate() {
    // An activation that the load lets through is dropped.
    const ui::RunOnce once(activating_);
    // RunOnce fails while an activation is in progress, so a nested activation returns here.
    if (!once) return;
    if (mblnFirst_) {
        layoutWindow();
        // The class query's failure went to the error centre: the list stays.
        Fill类别();
    }
    // Cleared even when the fill failed, so later activations never refill the list; F5 does.
    mblnFirst_ = false;
}

void frm医保类别::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The panes are laid out again each time the window is shown.
    layoutWindow();
}

void frm医保类别::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Activation reaches onActivate only while the list has not yet been filled.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && mblnFirst_) onActivate();
}

void frm医保类别::closing() {
    if (gobjComLib) gobjComLib->SaveWinState(this, ProductName());
}

// ----------------------------------------------------------- the class list

void frm医保类别::Fill类别() {
    // The selected key is remembered so the same class stays selected after the re-read.
    const ui::WorkInProgress work(this);
    const QString remembered = lvwKind_S_->key(lvwKind_S_->selectedIndex());
    RecordsetPtr rs = Recordset::create();
    const bool read = withErrCenter([&] {
        // Only rows whose number equals mintInsure_ are read.
        gstrSQL = QStringLiteral("select 序号,名称,说明,医院编码,是否固定,具有中心,是否禁止 from 保险类别 Where 序号=") +
                  QString::number(mintInsure_);
        OpenRecord(rs, windowTitle());
    });
    if (!read) return;
    lvwKind_S_->clear();
    // mstrKey_ is cleared so the ItemClick below reloads the detail even for the same key.
    mstrKey_.clear();
    for (; !rs->eof(); rs->moveNext()) {
        const bool fixed = NVL(rs->value(QStringLiteral("是否固定")), QStringLiteral("0")) == QLatin1String("1");
        // Keys are K plus the number, read back by selectedClass and ItemClick. Items read here
        // always take the D image forms.
        const int index = lvwKind_S_->add(QStringLiteral("K") + rs->value(QStringLiteral("序号")).toText(),
                                          StoredText(rs->value(QStringLiteral("名称"))),
                                          fixed ? QStringLiteral("FixD") : QStringLiteral("CommonD"));
        // Each new item is selected, so after the loop the last row read is the fallback taken
        // from the selection.
        lvwKind_S_->select(index);
        for (int c = 1; c < lvwKind_S_->columnCount(); ++c) {
            const QString field = lvwKind_S_->columnHeader(c);
            // A column with no field of its name stays blank.
            lvwKind_S_->setText(index, c, rs->hasField(field) ? StoredText(rs->value(field)) : QString());
        }
        // Tag 1 marks a class with several centres; ItemClick reads it to show the centre combo.
        lvwKind_S_->setTag(index, NVL(rs->value(QStringLiteral("具有中心")), QStringLiteral("0")) == QLatin1String("1")
                                      ? 1
                                      : 0);
        if (NVL(rs->value(QStringLiteral("是否禁止")), QStringLiteral("0")) == QLatin1String("1"))
            lvwKind_S_->setGhosted(index, true);
    }
    lvwKind_S_->resort();
    // With no class, the combo and its label are hidden and the detail is filled for nothing
    // selected. SetMenu then turns that into disabled commands.
    if (lvwKind_S_->count() == 0) {
        cmb中心_->clear();
        cmb中心_->hide();
        lbl中心_->hide();
        layoutWindow();
        withErrCenter([&] { FillDetail(); });
        return;
    }
    // The selection falls back from the remembered key to the current selection, then to the first
    // item.
    int index = lvwKind_S_->indexOfKey(remembered);
    if (index < 0) index = lvwKind_S_->selectedIndex();
    if (index < 0) index = 0;
    lvwKind_S_->select(index);
    lvwKind_S_->ensureVisible(index);
    ItemClick(index);
}

void frm医保类别::ItemClick(int index) {
    const ui::WorkInProgress work(this);
    const QString key = lvwKind_S_->key(index);
    // An empty key, or the key already shown, does nothing, so repeated clicks on one class do not
    // re-read.
    if (key.isEmpty() || key == mstrKey_) return;
    mstrKey_ = key;
    // A key of K905 gives class 905.
    const int number = key.mid(1).toInt();
    // A failed group read leaves the combo and the detail as they were.
    if (!withErrCenter([&] { rebuildGroups(number); })) return;
    const bool several = lvwKind_S_->tag(index).toInt() == 1;
    cmb中心_->clear();
    cmb中心_->setVisible(several);
    lbl中心_->setVisible(several);
    layoutWindow();
    if (!several) {
        // A single-centre class gets one entry, "1." plus the class name, with data 0, which
        // chosenCentre returns.
        cmb中心_->addItem(QStringLiteral("1.") + lvwKind_S_->text(index), 0);
        cmb中心_->setCurrentIndex(0);
        withErrCenter([&] { FillDetail(); });
        return;
    }
    RecordsetPtr rs = Recordset::create();
    const bool read = withErrCenter([&] {
        gstrSQL = QStringLiteral("select 序号,编码,名称 from 保险中心目录 where 险类=") + QString::number(number) +
                  QStringLiteral(" order by 序号");
        OpenRecord(rs, windowTitle());
    });
    if (!read) return;
    // Each entry's text is code.name, and its data is the centre's 序号, which chosenCentre returns.
    for (; !rs->eof(); rs->moveNext())
        cmb中心_->addItem(StoredText(rs->value(QStringLiteral("编码"))) + u'.' + StoredText(rs->value(QStringLiteral("名称"))),
                          qlonglong(rs->value(QStringLiteral("序号")).toLong()));
    if (cmb中心_->count() > 0) cmb中心_->setCurrentIndex(0);
    withErrCenter([&] { FillDetail(); });
}

// Hides slot 0 and deletes all later group items, then rebuilds them from the class's groups in
// number order.
void frm医保类别::rebuildGroups(int classNumber) {
    centerYear_[0]->setVisible(false);
    centerSplitYear_->setVisible(false);
    for (size_t i = 1; i < centerYear_.size(); ++i) {
        if (centerYear_[i]) {
            mnuCenter_->removeAction(centerYear_[i]);
            // Each item is removed from the menu before it is deleted.
            delete centerYear_[i];
        }
    }
    centerYear_.resize(1);
    gstrSQL = QStringLiteral("select * from 保险人群 where 险类=") + QString::number(classNumber) +
              QStringLiteral(" order by 序号");
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, windowTitle());
    for (; !rs->eof(); rs->moveNext()) {
        const long n = long(rs->value(QStringLiteral("序号")).toLong());
        // Groups below 1 or numbered twice have no place in the menu.
        if (n < 1) continue;
        // Group n goes to slot n-1, so groups 1 and 3 show slot 0, create slot 2 and leave slot 1
        // null.
        const size_t i = size_t(n - 1);
        QAction* item = nullptr;
        if (n == 1) {
            if (centerYear_[0]->isVisible()) continue;
            item = centerYear_[0];
            item->setVisible(true);
            centerSplitYear_->setVisible(true);
        } else {
            if (i < centerYear_.size() && centerYear_[i]) continue;
            if (centerYear_.size() <= i) centerYear_.resize(i + 1, nullptr);
            item = new QAction(mnuCenter_);
            item->setObjectName(QStringLiteral("mnuCenterYear(%1)").arg(i));
            // Inserting before mnuCenterSect_ in number order keeps the groups in ascending order
            // between the separator and that item.
            mnuCenter_->insertAction(mnuCenterSect_, item);
            const int index = int(i);
            // The slot index is passed, not the group number, so group 3 calls centerYear(2).
            connect(item, &QAction::triggered, this, [this, index] { centerYear(index); });
            centerYear_[i] = item;
        }
        // The group number becomes the mnemonic: group 3 named X reads X(&3).
        item->setText(StoredText(rs->value(QStringLiteral("名称"))) + QStringLiteral("(&") + QString::number(n) +
                      QStringLiteral(")"));
    }
}

void frm医保类别::centreClick() {
    withErrCenter([&] { FillDetail(); });
}

void frm医保类别::FillDetail() {
    const ui::WorkInProgress work(this);
    Fill参数();
    Fill分段();
    SetMenu();
}

int frm医保类别::selectedClassIndex() const {
    return lvwKind_S_->selectedIndex();
}

int frm医保类别::selectedClass() const {
    const int index = lvwKind_S_->selectedIndex();
    // Returns 0 with no selection; a key of K905 gives 905.
    return index < 0 ? 0 : lvwKind_S_->key(index).mid(1).toInt();
}

int frm医保类别::chosenCentre() const {
    // Returns -1 with no entry; a single-centre class gives 0.
    return cmb中心_->currentIndex() < 0 ? -1 : cmb中心_->currentData().toInt();
}

void frm医保类别::SetMenu() {
    const int index = lvwKind_S_->selectedIndex();
    const QString count = QString::number(lvwKind_S_->count());
    const QStringList names{QStringLiteral("mnuEditModify"),   QStringLiteral("mnuEditDelete"),
                            QStringLiteral("mnuEditSelect"),   QStringLiteral("mnuEditDeselect"),
                            QStringLiteral("mnuCenterAdd"),    QStringLiteral("mnuCenterModify"),
                            QStringLiteral("mnuCenterDelete"), QStringLiteral("mnuCenterParameter"),
                            QStringLiteral("mnuCenterSect")};
    if (index < 0) {
        panel2_->setText(QStringLiteral("共有医保类别") + count + QStringLiteral("个"));
        for (const QString& n : names) action(n)->setEnabled(false);
    } else {
        panel2_->setText(QStringLiteral("共有医保类别") + count + QStringLiteral("个，所选的为") +
                         lvwKind_S_->text(index));
        const QString icon = lvwKind_S_->iconKey(index);
        // isHidden reflects explicit hiding, so the test holds even before the window is first
        // shown.
        const bool comboShown = !cmb中心_->isHidden();
        const bool chosen = cmb中心_->currentIndex() >= 0;
        action(QStringLiteral("mnuEditModify"))->setEnabled(true);
        // Only ordinary (Common) classes can be deleted. Select is enabled exactly when Deselect
        // is not, and Deselect is enabled for a D image.
        action(QStringLiteral("mnuEditDelete"))->setEnabled(icon.startsWith(QLatin1String("Common")));
        action(QStringLiteral("mnuEditDeselect"))->setEnabled(icon.endsWith(u'D'));
        action(QStringLiteral("mnuEditSelect"))->setEnabled(!action(QStringLiteral("mnuEditDeselect"))->isEnabled());
        // Adding, modifying and deleting a centre need the combo shown, which means a class with
        // several centres. The parameter and Sect items need only a chosen entry, which a
        // single-centre class always has.
        action(QStringLiteral("mnuCenterAdd"))->setEnabled(comboShown);
        action(QStringLiteral("mnuCenterModify"))->setEnabled(comboShown && chosen);
        action(QStringLiteral("mnuCenterDelete"))->setEnabled(comboShown && chosen);
        action(QStringLiteral("mnuCenterParameter"))->setEnabled(chosen);
        action(QStringLiteral("mnuCenterSect"))->setEnabled(chosen);
    }
    // Printing needs a class too.
    for (const char* n : {"mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        action(QString::fromUtf8(n))->setEnabled(index >= 0);
    button(QStringLiteral("Preview"))->setEnabled(index >= 0);
    button(QStringLiteral("Print"))->setEnabled(index >= 0);
    const bool sect = action(QStringLiteral("mnuCenterSect"))->isEnabled();
    // Group items follow the Sect item's state.
    for (QAction* item : centerYear_)
        if (item) item->setEnabled(sect);
    // The toolbar buttons mirror the matching menu actions.
    button(QStringLiteral("Modify"))->setEnabled(action(QStringLiteral("mnuEditModify"))->isEnabled());
    button(QStringLiteral("Delete"))->setEnabled(action(QStringLiteral("mnuEditDelete"))->isEnabled());
    button(QStringLiteral("Select"))->setEnabled(action(QStringLiteral("mnuEditSelect"))->isEnabled());
    button(QStringLiteral("Parameter"))->setEnabled(action(QStringLiteral("mnuCenterParameter"))->isEnabled());
}

void frm医保类别::columnClick(int column) {
    // Clicking the sorted column reverses its order; any other column sorts ascending.
    if (column == lvwKind_S_->sortKey())
        lvwKind_S_->setSort(column, lvwKind_S_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder);
    else
        lvwKind_S_->setSort(column, Qt::AscendingOrder);
}

void frm医保类别::openTestClient() {
    // The test client sends any business request of the rural scheme: only
    // an operator granted it on the tools module may open it.
    const QString rights = gobjComLib ? gobjComLib->GetPrivFunc(glngSys, 1607) : QString();
    // The granted functions come as one text separated by semicolons, and the entry must match one
    // item as a whole.
    if (!rights.split(u';').contains(QStringLiteral("Web服务测试"))) {
        ui::MsgBox(QStringLiteral("你没有使用Web服务测试的权限，不能打开测试工具。"), ui::vbInformation, gstrSysName,
                   this);
        return;
    }
    // Without an opener, nothing opens.
    if (tTestClient) tTestClient(this);
}

// ------------------------------------------------------------ layout

void frm医保类别::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutWindow();
}

void frm医保类别::layoutWindow() {
    // Returns until buildControls has created central_.
    if (!central_) return;
    const int width = central_->width();
    // A hidden toolbar band gives the panes the full height.
    const int top = cbrThis_->isHidden() ? 0 : cbrThis_->sizeHint().height();
    if (!cbrThis_->isHidden()) cbrThis_->setGeometry(0, 0, width, top);
    const int bottom = central_->height();
    const int band = std::max(0, bottom - top);
    // The list keeps its current width and fills the height under the band.
    lvwKind_S_->setGeometry(0, top, lvwKind_S_->width(), band);
    const int splitW = 4;
    picSplitV_->setGeometry(lvwKind_S_->width(), top, splitW, band);
    // Example: a list 200 wide puts the 4-pixel splitter at x 200 to 203, so the right pane starts
    // at 204. In an 800-wide window that pane is 596 wide.
    const int left = picSplitV_->geometry().right() + 1;
    const int paneW = std::max(0, width - left);
    int y = top;
    // The combo row is laid out only for a class with several centres; otherwise the parameter
    // label sits px(90) below the band.
    if (!cmb中心_->isHidden()) {
        lbl中心_->move(left + px(60), top + px(60));
        const int comboX = lbl中心_->geometry().right() + 1 + px(30);
        cmb中心_->setGeometry(comboX, top, std::max(0, width - comboX - px(60)), cmb中心_->sizeHint().height());
        y = cmb中心_->geometry().bottom() + 1 + px(120);
    } else {
        y = top + px(90);
    }
    lbl参数_->setGeometry(left, y, paneW, lbl参数_->sizeHint().height());
    y = lbl参数_->geometry().bottom() + 1;
    // msh参数_ keeps its height, while msh分段_ under the horizontal splitter takes what is left,
    // never less than 0.
    msh参数_->setGeometry(left, y, paneW, msh参数_->height());
    y = msh参数_->geometry().bottom() + 1;
    picSplitH_->setGeometry(left, y, paneW, splitW);
    y += splitW;
    msh分段_->setGeometry(left, y, paneW, std::max(0, bottom - y));
}

}  // namespace kv::classes
