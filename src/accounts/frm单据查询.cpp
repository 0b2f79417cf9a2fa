/*
 * Lists outpatient settlements of insurance class 697 in a grid, lets the operator void the
 * selected one, and includes the filter dialog frm结算查找. mstrSQL_ holds the current statement. It
 * starts as the default seven-day list, and find replaces it with the filter form whenever the
 * filter dialog returns true. Each load goes LoadData, then SetGrid. LoadData fills the grid and
 * the status count, and SetGrid sets the column widths and colours rows whose column 5 is
 * negative. Entering a row enables the void actions only when its column 5 is positive. The
 * workstation date and the shake sound are functions tests can observe or replace.
 */
#include "frm单据查询.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "accountactions.h"
#include "interface/transactions.h"
#include "platform/core/vb.h"
#include "platform/ui/datepicker.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Kept per thread. While it is empty, WorkstationToday falls back to the system clock.
thread_local std::function<QDate()> tlsToday;
constexpr int kBlue = 0xFF0000;  // blue-green-red: blue 255

}  // namespace

void SetWorkstationToday(std::function<QDate()> source) { tlsToday = std::move(source); }
QDate WorkstationToday() { return tlsToday ? tlsToday() : QDate::currentDate(); }

// A thread-local vector, so every call on the same thread returns the same list and it keeps
// growing.
std::vector<PlayedSound>& PlayedSounds() {
    thread_local std::vector<PlayedSound> played;
    return played;
}
void sndPlaySoundA(const QString& file, int flags) { PlayedSounds().push_back({file, flags}); }

// Only rows with 性质=1 and no 冲销id, settled after sysdate-7, are listed. The amounts come back as
// text with two decimals, for example 12.5 becomes 12.50. The outer join to 保险帐户 keeps a
// settlement even when the patient has no account row, and the card number is then empty.
QString SettlementListSql() {
    return QStringLiteral("select t.记录ID zz,a.姓名,a.性别,b.卡号,to_char(t.发生费用金额,'fm999990.00') 总费用 ,"
                          "to_char(t.统筹报销金额,'fm999990.00') 农合补偿金额,t.支付顺序号,t.结算时间") +
           CRLF + QStringLiteral("from 保险结算记录 t,病人信息 a,(select * from 保险帐户 where  险类 =697) b") + CRLF +
           QStringLiteral("where t.性质=1 and t.冲销id is null /*and t.发生费用金额>0*/ and t.结算时间>sysdate-7") + CRLF +
           QStringLiteral("    and t.险类 =697 and t.病人id=a.病人id and a.病人id=b.病人id(+)");
}

// The condition is pasted in right after "冲销id is null", so it must begin with " and". It also
// replaces the seven-day limit and the amount test, which the default statement applies.
QString SettlementListSql(const QString& condition) {
    return QStringLiteral("select t.记录ID  zz,a.姓名,a.性别,b.卡号,to_char(t.发生费用金额,'fm999990.00') 总费用 ,"
                          "to_char(t.统筹报销金额,'fm999990.00') 农合补偿金额,t.支付顺序号,t.结算时间") +
           CRLF + QStringLiteral("from 保险结算记录 t,病人信息 a,(select * from 保险帐户 where  险类 =697) b") + CRLF +
           QStringLiteral("where t.性质=1 and t.冲销id is null ") + condition + CRLF +
           QStringLiteral("     and t.险类 =697 and t.病人id=a.病人id and a.病人id=b.病人id(+)");
}

QString SettlementFilter(const QDateTime& from, const QDateTime& to, const QString& name, const QString& card,
                         bool showVoided) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Both ends are inclusive through between, with times to the second.
    QString s = QStringLiteral(" and t.结算时间 between to_date('") + from.toString(format) +
                QStringLiteral("','yyyy-mm-dd HH24:mi:ss') and to_date('") + to.toString(format) +
                QStringLiteral("','yyyy-mm-dd HH24:mi:ss') ");
    // The text is passed through SqlText before trimming, and it matches anywhere in the field.
    // For example, card "123" adds " and b.卡号 like '%123%' ".
    if (!name.trimmed().isEmpty())
        s += QStringLiteral(" and a.姓名 like '%") + SqlText(name).trimmed() + QStringLiteral("%' ");
    if (!card.trimmed().isEmpty())
        s += QStringLiteral(" and b.卡号 like '%") + SqlText(card).trimmed() + QStringLiteral("%' ");
    // With showVoided, any nonzero amount passes, negative ones included. Otherwise only amounts
    // above zero pass.
    s += QStringLiteral(" and t.发生费用金额 ") + (showVoided ? QStringLiteral("<>0") : QStringLiteral(">0 "));
    return s;
}

// ---------------------------------------------------------------------------

frm单据查询::frm单据查询(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm单据查询"));
    setWindowTitle(QStringLiteral("单据查询"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(px(11400), px(6600));

    auto* bar = new QMenuBar(this);
    // Each action is also added to the dialog itself, so its shortcut works while the menu is
    // closed. findChild in action() reaches these actions by their object names.
    auto item = [this](QMenu* m, const char* name, const char* caption, const QKeySequence& key = {}) {
        auto* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("menFile"));
    item(file, "menPrint", "打印(&P)")->setEnabled(false);
    item(file, "menPreL", "打印预览(&L)")->setEnabled(false);
    file->addSeparator()->setObjectName(QStringLiteral("mensp"));
    connect(item(file, "menExit", "退出(&X)"), &QAction::triggered, this, &QDialog::reject);
    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->setObjectName(QStringLiteral("menEdit"));
    connect(item(edit, "menZfzf", "作废单据(&Z)", QKeySequence(Qt::CTRL | Qt::Key_D)), &QAction::triggered, this,
            [this] { voidCurrent(); });
    connect(item(edit, "menFind", "查找(&F)", QKeySequence(Qt::Key_F3)), &QAction::triggered, this, [this] { find(); });
    connect(item(edit, "menRefsh", "刷新", QKeySequence(Qt::Key_F5)), &QAction::triggered, this, [this] {
        LoadData();
        SetGrid();
    });
    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("menHelp"));
    item(help, "menHelpa", "帮助(&H)");
    connect(item(help, "menHp", "岚屿主页"), &QAction::triggered, this, [this] {
        CreateServiceComponents();
        gobjComLib->kvHomePage(long(winId()));
    });
    connect(item(help, "menCl", "联系岚屿(&C)"), &QAction::triggered, this, [this] {
        CreateServiceComponents();
        gobjComLib->kvMailTo(long(winId()));
    });
    connect(item(help, "menAbout", "关于(&A)"), &QAction::triggered, this,
            [this] { ui::MsgBox(QStringLiteral("没有关于"), ui::vbInformation, QStringLiteral("提示"), this); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    cbr_ = new QWidget(this);
    cbr_->setObjectName(QStringLiteral("cbr"));
    auto* band = new QHBoxLayout(cbr_);
    band->setContentsMargins(2, 1, 2, 1);
    tbrThis_ = new QToolBar(cbr_);
    tbrThis_->setObjectName(QStringLiteral("tbrThis"));
    tbrThis_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    band->addWidget(tbrThis_);
    // Each entry is key, caption and tooltip, and "-" makes a separator. The object name is "tbr"
    // plus the key, which is how LoadData and rowEntered find "tbr作废".
    const char* const buttons[][3] = {{"Preview", "预览", ""}, {"打印", "打印", ""}, {"-", "", ""},
                                      {"作废", "作废", "作废单据"}, {"查找", "查找", "查找单据"}, {"-", "", ""},
                                      {"帮助", "帮助", "当前帮助主题"}, {"Quit", "退出", ""}};
    for (const auto& b : buttons) {
        if (qstrcmp(b[0], "-") == 0) {
            tbrThis_->addSeparator();
            continue;
        }
        QAction* a = tbrThis_->addAction(QString::fromUtf8(b[1]));
        a->setObjectName(QStringLiteral("tbr") + QString::fromUtf8(b[0]));
        if (*b[2]) a->setToolTip(QString::fromUtf8(b[2]));
        const QString key = QString::fromUtf8(b[0]);
        connect(a, &QAction::triggered, this, [this, key] { toolbarClick(key); });
    }
    layout->addWidget(cbr_);
    msh_ = new ui::FlexGrid(this);
    msh_->setObjectName(QStringLiteral("msh"));
    layout->addWidget(msh_, 1);
    connect(msh_, &ui::FlexGrid::EnterCell, this, [this] { rowEntered(); });
    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("sb"));
    sb_->setSizeGripEnabled(false);
    // Panel 1 stretches and carries the record count that statusText returns. Panel 0 is watched
    // for the double click that shakes the window.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sb_);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        if (i == 1) sb_->addWidget(panels_[i], 1);
        else sb_->addPermanentWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("岚屿软件"));
    panels_[0]->installEventFilter(this);
    layout->addWidget(sb_);

    // Stays the statement until find succeeds. 刷新 reruns whichever statement is current.
    mstrSQL_ = SettlementListSql();
}

frm单据查询::~frm单据查询() = default;

QAction* frm单据查询::action(const QString& name) const { return findChild<QAction*>(name); }
QString frm单据查询::statusText() const { return panels_[1]->text(); }

void frm单据查询::ShowList() {
    dialogs::svc::Owned<frm单据查询> dlg(new frm单据查询(nullptr));
    dlg->LoadData();
    dlg->SetGrid();
    ui::execModal(*dlg);
}

// Preview and 打印 have no branch, so they do nothing.
void frm单据查询::toolbarClick(const QString& key) {
    if (key == QStringLiteral("Quit")) reject();
    else if (key == QStringLiteral("帮助"))
        ui::MsgBox(QStringLiteral("暂无帮助!"), ui::vbInformation, QStringLiteral("提示"), this);
    else if (key == QStringLiteral("作废")) voidCurrent();
    else if (key == QStringLiteral("查找")) find();
}

void frm单据查询::LoadData() {
    const ui::WorkInProgress work(this);
    try {
        gstrSQL = mstrSQL_;
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        // Blocks EnterCell while the recordset and row are set. rowEntered is called explicitly
        // afterwards instead.
        const QSignalBlocker quiet(msh_);
        if (rs->recordCount() > 0) {
            msh_->setFixedRows(1);
            msh_->setFixedCols(1);
            msh_->setRecordset(rs);
            msh_->setRow(1);
            // The failure path leaves the grid and this text as they were, but the steps below
            // still run.
            panels_[1]->setText(QStringLiteral("当前共有条") + QString::number(rs->recordCount()) + QStringLiteral("记录"));
        } else {
            msh_->setRecordset(nullptr);
            msh_->setRows(2);
            msh_->setCols(2);
            msh_->setTextMatrix(1, 1, QString());
            panels_[1]->setText(QStringLiteral("当前没有任何记录"));
        }
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
    if (msh_->Rows() > 1) rowEntered();
    // Runs after rowEntered, so the void actions end disabled even on a voidable row. The operator
    // has to enter a row again to enable them.
    action(QStringLiteral("menZfzf"))->setEnabled(false);
    action(QStringLiteral("tbr作废"))->setEnabled(false);
}

void frm单据查询::SetGrid() {
    const ui::WorkInProgress work(this);
    try {
        const QSignalBlocker quiet(msh_);
        // Column 1 gets width 0 and so is hidden. voidCurrent reads the id from it.
        const int widths[] = {80, 0, 1000, 800, 2500, 1000, 1500, 1500, 2500};
        for (int c = 0; c < 9 && c < msh_->Cols(); ++c) msh_->setColWidth(c, widths[c]);
        for (int c : {5, 6, 7})
            if (c < msh_->Cols()) msh_->setColAlignment(c, ui::flexAlignRightCenter);
        for (int c = 0; c < msh_->Cols(); ++c) msh_->setFixedAlignment(c, ui::flexAlignCenterCenter);
        // The colouring loop moves Row to each row it paints, so the row the operator was on is
        // put back at the end.
        const int current = msh_->Row();
        msh_->setRedraw(false);
        msh_->setFillStyle(ui::flexFillSingle);
        for (int r = 1; r < msh_->Rows() && msh_->Cols() > 5; ++r) {
            // Val of "-12.50" is −12.5, so that row is painted blue from column 2 on. "0.00" and
            // positive amounts keep the default colour.
            if (vb::Val(msh_->TextMatrix(r, 5)) >= 0) continue;
            msh_->setRow(r);
            for (int c = 2; c < msh_->Cols(); ++c) {
                msh_->setCol(c);
                msh_->setCellForeColor(kBlue);
            }
        }
        msh_->setRedraw(true);
        if (current < msh_->Rows()) msh_->setRow(current);
    } catch (const kv::Error&) {
        // Layout errors are passed over.
    }
}

// Selects the whole row. A value such as "35.00" in column 5 enables both void actions, while a
// zero or negative amount disables them.
void frm单据查询::rowEntered() {
    const int row = msh_->Row();
    if (row < 1 || row >= msh_->Rows()) return;
    {
        const QSignalBlocker quiet(msh_);
        msh_->setCol(0);
        msh_->setColSel(msh_->Cols() - 1);
    }
    const bool voidable = msh_->Cols() > 5 && vb::Val(msh_->TextMatrix(row, 5)) > 0;
    action(QStringLiteral("menZfzf"))->setEnabled(voidable);
    action(QStringLiteral("tbr作废"))->setEnabled(voidable);
}

void frm单据查询::find() {
    QString condition;
    // On cancel the statement and the grid stay as they were.
    if (!frm结算查找::showMe(condition, this)) return;
    mstrSQL_ = SettlementListSql(condition);
    LoadData();
    SetGrid();
}

void frm单据查询::voidCurrent() {
    const int row = msh_->Row();
    // A row out of range, or text Val reads as 0, gives id 0 and nothing happens.
    const long id = row >= 1 && row < msh_->Rows() && msh_->Cols() > 1 ? long(vb::Val(msh_->TextMatrix(row, 1))) : 0;
    if (id == 0) return;
    try {
        std::int32_t checkout = std::int32_t(id);
        QString advance;
        // The outcome only decides which message is shown. The list is not reloaded, so the voided
        // row stays until 刷新 or find.
        const bool done = 门诊结算冲销_TAVRYB(checkout, true, 697, advance);
        ui::MsgBox(done ? QStringLiteral("作废成功") : QStringLiteral("作废失败"), ui::vbInformation,
                   QStringLiteral("提示"), this);
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
    }
}

// A minimised or maximised window is left alone. The sound is played only when shake.wav exists
// beside the program.
void frm单据查询::ShakeForm() {
    if (isMinimized() || isMaximized()) return;
    const ui::WorkInProgress work(this);  // the window shakes: it is moved only by the shaking
    const QString sound = QCoreApplication::applicationDirPath() + QStringLiteral("\\\\shake.wav");
    const QString onDisk = QCoreApplication::applicationDirPath() + QStringLiteral("/shake.wav");
    if (QFile::exists(onDisk)) sndPlaySoundA(sound, 1);
    const QPoint start = pos();
    // The position is kept scaled up by 15. Each of the 31 steps adds a rounded random offset
    // between −50 and 50 to each axis, and these offsets add up, so the window drifts. For
    // example, a = 0.8 adds 30, which is 2 pixels after dividing by 15.
    double top = start.y() * 15.0, left = start.x() * 15.0;
    for (int i = 0; i < 31; ++i) {
        const double a = QRandomGenerator::global()->generateDouble();
        const double b = QRandomGenerator::global()->generateDouble();
        top += std::nearbyint(a * 100 - 50);
        left += std::nearbyint(b * 100 - 50);
        move(int(std::lround(left / 15)), int(std::lround(top / 15)));
        // Lets the move paint before the next step. After the loop the window goes back exactly to
        // where it started.
        ui::WorkInProgress::letEventsRun();
    }
    move(start);
}

void frm单据查询::resizeEvent(QResizeEvent* e) { QDialog::resizeEvent(e); }

bool frm单据查询::eventFilter(QObject* watched, QEvent* e) {
    // The double click on panel 0 is consumed here and goes no further.
    if (watched == panels_[0] && e->type() == QEvent::MouseButtonDblClick) {
        ShakeForm();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------

frm结算查找::frm结算查找(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm结算查找"));
    setWindowTitle(QStringLiteral("结算查找"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(5400), px(3300));
    // The four rows sit 480 units apart. The boxes below line up with them 40 units higher.
    auto label = [this](const char* text, int row) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(px(240), px(300) + row * px(480), px(1200), px(300));
    };
    label("开始时间：", 0);
    label("结束时间：", 1);
    label("姓名：", 2);
    label("卡号：", 3);
    dp1_ = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), this);
    dp1_->setObjectName(QStringLiteral("dp1"));
    dp2_ = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), this);
    dp2_->setObjectName(QStringLiteral("dp2"));
    txtName_ = new QLineEdit(this);
    txtName_->setObjectName(QStringLiteral("txtName"));
    txtCardNo_ = new QLineEdit(this);
    txtCardNo_->setObjectName(QStringLiteral("txtCardNo"));
    QWidget* boxes[] = {dp1_, dp2_, txtName_, txtCardNo_};
    for (int i = 0; i < 4; ++i) boxes[i]->setGeometry(px(1440), px(260) + i * px(480), px(2600), px(360));
    check1_ = new QCheckBox(QStringLiteral("显示作废单据"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setGeometry(px(1440), px(2200), px(2600), px(300));
    command1_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(4150), px(260), px(1100), px(375));
    command2_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(px(4150), px(740), px(1100), px(375));
    connect(command1_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
    txtCardNo_->installEventFilter(this);
    txtName_->installEventFilter(this);

    // Covers the whole of today, from 00:00:00 to 23:59:59.
    const QDate today = WorkstationToday();
    dp1_->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    dp2_->setDateTime(QDateTime(today, QTime(23, 59, 59)));
}

frm结算查找::~frm结算查找() = default;

// condition_ is cleared first, so a cancel returns false with an empty string in strcd. If dlg
// tests false after the loop, strcd is not touched.
bool frm结算查找::showMe(QString& strcd, QWidget* owner) {
    dialogs::svc::Owned<frm结算查找> dlg(new frm结算查找(owner));
    // The close box and Esc cancel, as 取消 does.
    dlg->ok_ = false;
    dlg->condition_.clear();
    ui::execModal(*dlg);
    if (!dlg) return false;
    strcd = dlg->condition_;
    return dlg->ok_;
}

void frm结算查找::confirm() {
    // A start later than the end is refused and the dialog stays open. Equal times are allowed.
    if (dp1_->dateTime() > dp2_->dateTime()) {
        ui::MsgBox(QStringLiteral("开始时间大于结束时间了。"), ui::vbExclamation, gstrSysName, this);
        return;
    }
    condition_ = SettlementFilter(dp1_->dateTime(), dp2_->dateTime(), txtName_->text(), txtCardNo_->text(),
                                  check1_->isChecked());
    ok_ = true;
    accept();
}

bool frm结算查找::eventFilter(QObject* watched, QEvent* e) {
    // The card box selects all its text when it gains focus, and the name box does so when it
    // loses focus.
    if (watched == txtCardNo_ && e->type() == QEvent::FocusIn) txtCardNo_->selectAll();
    if (watched == txtName_ && e->type() == QEvent::FocusOut) txtName_->selectAll();
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::accounts
