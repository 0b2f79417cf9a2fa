#include "bandeditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "classwindow.h"
#include "editorbase.h"
#include "platform/ui/celleditor.h"
#include "platform/ui/commitbeforeclick.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "savechecks.h"

namespace kv::classes {

namespace {

constexpr int kEditorLength = 16;  // characters the in-cell editor takes

// The band grid's cells as the rules see them.
class GridCells : public BandCells {
public:
    explicit GridCells(Grid* g) : g_(g) {}
    int bands() const override { return grid::rows(g_) - 1; }
    void setBands(int n) override {
        const int had = grid::rows(g_);
        grid::setRows(g_, n + 1);
        for (int r = had; r <= n; ++r)
            for (int c = 0; c < 4; ++c) grid::setText(g_, r, c, QString());
    }
    QString cell(int row, int column) const override { return grid::text(g_, row, column); }
    void setCell(int row, int column, const QString& text) override { grid::setText(g_, row, column, text); }

private:
    Grid* g_;
};

const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

}  // namespace

// ---------------------------------------------------------------- UpDown

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("up"));
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setObjectName(QStringLiteral("down"));
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] {
        emit stepping();
        setValue(value_ + 1);
    });
    connect(down_, &QToolButton::clicked, this, [this] {
        emit stepping();
        setValue(value_ - 1);
    });
}

void UpDown::setValue(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    emit change(v);
}

void UpDown::setRange(int min, int max) {
    min_ = min;
    max_ = max;
    value_ = std::clamp(value_, min_, max_);
}

// ------------------------------------------------------------ BandEditor

BandEditor::BandEditor(Kind kind, QWidget* parent) : ui::FormDialog(parent), kind_(kind) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const bool age = kind == Kind::Age;
    const int shift = age ? 960 : 0;  // the flags stand between the note and the count
    setFixedSize(px(5400), px(4980 + shift));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgNote"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setGeometry(px(180), px(150), px(480), px(480));
    auto* note = new QLabel(QStringLiteral("根据相关规则设置分段，以便进一步设置分段支付比例。"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    note->setGeometry(px(780), px(150), px(4440), px(480));
    auto* rule1 = new QFrame(this);
    rule1->setFrameShape(QFrame::HLine);
    rule1->setFrameShadow(QFrame::Sunken);
    rule1->setGeometry(px(120), px(720), px(5160), px(30));

    if (age) {
        const char* captions[] = {"全额统筹(&A)——该类人群所有保险项目无首先自付比例",
                                  "无起付线(&S)——该类人群无统筹报销起付线限制",
                                  "无封顶线(&T)——该类人群无统筹报销封顶线限制"};
        for (int i = 0; i < 3; ++i) {
            auto* c = new QCheckBox(QString::fromUtf8(captions[i]), this);
            c->setObjectName(QStringLiteral("chk属性(%1)").arg(i));
            c->setGeometry(px(240), px(840 + 300 * i), px(5040), px(300));
            connect(c, &QCheckBox::clicked, this, [this] { mblnChange_ = true; });
            c->installEventFilter(this);
            chk属性_[size_t(i)] = c;
        }
    }
    auto* lblSect = new QLabel(QStringLiteral("分段数目(&N)"), this);
    lblSect->setObjectName(QStringLiteral("lblSect"));
    lblSect->move(px(240), px(900 + shift));
    lblSect->adjustSize();
    txt段数_ = new QLineEdit(QStringLiteral("1"), this);
    txt段数_->setObjectName(QStringLiteral("txt段数"));
    const int boxX = std::max(1500, (lblSect->geometry().right() + 8) * 15);
    txt段数_->setGeometry(px(boxX), px(840 + shift), px(420), px(300));
    txt段数_->installEventFilter(this);
    // One digit, however it comes (keys, an input method, a paste).
    ui::setTextRule(txt段数_, ui::digitsRule(1, false));
    lblSect->setBuddy(txt段数_);
    ud段数_ = new UpDown(this);
    ud段数_->setObjectName(QStringLiteral("ud段数"));
    ud段数_->setGeometry(px(boxX + 420), px(840 + shift), px(255), px(300));
    // An arrow goes on from the count typed, as Up and Down do.
    connect(ud段数_, &UpDown::stepping, this, [this] { takeTypedCount(); });
    connect(ud段数_, &UpDown::change, this, [this](int v) {
        txt段数_->setText(QString::number(v));
        countChange(v);
    });
    // A count typed into the box resizes the grid as the arrows do, once it
    // is whole: as soon as no longer count starts with the digits typed, or
    // when the typing ends (Enter, the focus leaving the box, an arrow, 确定).
    // Digits that may still be the start of a longer count ("1" of "12")
    // change nothing; a count beyond the range ("13" over 12 bands, "0") is
    // refused at once.
    connect(txt段数_, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || (n > 0 && n * 10 <= ud段数_->maximum())) return;
        takeTypedCount();
    });
    connect(txt段数_, &QLineEdit::editingFinished, this, [this] { takeTypedCount(); });

    grid_ = grid::create(this, QStringLiteral("msh分段"), 1, 1);
    grid_->setGeometry(px(240), px(1260 + shift), px(4920), px(2700));
    connect(grid_, &Grid::DblClick, this, [this] { openEditor(); });
    connect(grid_, &Grid::RowColChange, this, [this] { grid::setTopRow(grid_, grid::row(grid_)); });
    connect(grid_, &Grid::KeyPress, this, [this](int& ascii) {
        gridKey(ascii);
        ascii = 0;
    });

    txtInput_ = new QLineEdit(this);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    txtInput_->hide();
    // The editor belongs to the cell it was opened over: every way out
    // validates there as Enter does, and a cell the count made the open last
    // band (or took away) takes nothing.
    cell_ = new ui::CellEditor(this, txtInput_);
    cell_->commit = [this](bool) { return validateEditor(); };
    cell_->editable = [this](int row, int col) { return editable(row, col); };
    txtInput_->installEventFilter(this);

    auto* rule2 = new QFrame(this);
    rule2->setFrameShape(QFrame::HLine);
    rule2->setFrameShadow(QFrame::Sunken);
    rule2->setGeometry(px(120), px(4080 + shift), px(5160), px(30));
    auto button = [this](const QString& name, const QString& caption, int x) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(px(x), px(4260 + (kind_ == Kind::Age ? 960 : 0)), px(1100), px(350));
        b->setAutoDefault(false);
        return b;
    };
    cmdHelp_ = button(QStringLiteral("cmdHelp"), QStringLiteral("帮助(&H)"), 240);
    cmdOK_ = button(QStringLiteral("cmdOK"), QStringLiteral("确定(&O)"), 2880);
    cmdCancel_ = button(QStringLiteral("cmdCancel"), QStringLiteral("取消(&C)"), 4080);
    connect(cmdOK_, &QPushButton::clicked, this, &BandEditor::save);
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    setEscapeButton(cmdCancel_);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName() + policy().helpSuffix);
    });
    // A button pressed while a cell is edited (the count's arrows included)
    // acts after the cell is validated; 取消 throws the edit away.
    cell_->setDiscarding(cmdCancel_);
    new ui::CommitBeforeClick(
        this, [this] { return cell_->isOpen(); }, [this] { return cell_->leave(); }, {cmdCancel_});
}

const BandPolicy& BandEditor::policy() const {
    return kind_ == Kind::Age ? BandPolicy::age() : BandPolicy::fee();
}

void BandEditor::InitBandGrid() {
    grid::setCols(grid_, 4);
    grid::setRows(grid_, 2);
    const char* headers[] = {"段", "名称", "下限", "上限"};
    const int widths[] = {300, 1800, 1000, 1000};
    const int aligns[] = {ui::flexAlignCenterCenter, ui::flexAlignLeftCenter, ui::flexAlignRightCenter,
                          ui::flexAlignRightCenter};
    for (int c = 0; c < 4; ++c) {
        grid::setColAlignment(grid_, c, aligns[c]);
        grid_->setFixedAlignment(c, ui::flexAlignCenterCenter);
        grid_->setColWidth(c, widths[c]);
        grid::setText(grid_, 0, c, QString::fromUtf8(headers[c]));
    }
}

bool BandEditor::run(long lng险类, long lng中心, long lngIndex, const QString& strName) {
    mlng险类_ = lng险类;
    mblnOK_ = false;
    mlng中心_ = lng中心;
    mlng在职_ = lngIndex;
    InitBandGrid();
    setWindowTitle(kind_ == Kind::Age ? strName + QStringLiteral("年龄段设置") : QStringLiteral("支付费用档设置"));
    mstrName_ = strName;
    {
        // The bands are read for the window that asked for the editor.
        const ui::WorkInProgress work(parentWidget());
        load(lngIndex, strName);
    }
    mblnChange_ = false;
    QPointer<BandEditor> self(this);
    ui::execModal(*this);
    // Unloaded meanwhile (the host closed the component's windows): not saved.
    return self && mblnOK_;
}

void BandEditor::load(long lngIndex, const QString& strName) {
    if (kind_ == Kind::Age)
        gstrSQL = QStringLiteral(
                      "select 年龄段 as 序号,名称,下限,上限,nvl(全额统筹,0) as 全额统筹 ,nvl(无起付线,0) as 无起付线 "
                      ",nvl(无封顶线,0) as 无封顶线 ") +
                  QStringLiteral(" from 保险年龄段") + QStringLiteral(" where 在职=") + QString::number(lngIndex) +
                  QStringLiteral(" and 险类=") + QString::number(mlng险类_) + QStringLiteral(" and 中心=") +
                  QString::number(mlng中心_) + QStringLiteral(" Order by 年龄段");
    else
        gstrSQL = QStringLiteral("select 档次 as 序号,名称,下限,上限 from 保险费用档 where 险类=") +
                  QString::number(mlng险类_) + QStringLiteral(" and 中心=") + QString::number(mlng中心_) +
                  QStringLiteral(" Order by 档次");
    // The bands as read are what the save replaces.
    loadSql_ = gstrSQL;
    loaded_ = LoadedRows::read(loadSql_, windowTitle(), {});
    storedNames_.clear();
    if (loaded_.empty()) {
        setCount(1);
        grid::setRows(grid_, 2);
        grid::setText(grid_, 1, 0, QStringLiteral("1"));
        // The group's own name, as stored, starts an age group's bands.
        storedNames_ << (kind_ == Kind::Age ? strName : QStringLiteral("第一档次"));
        grid::setText(grid_, 1, 1, storedNames_.last());
        grid::setText(grid_, 1, 2, QString());
        grid::setText(grid_, 1, 3, QString());
        return;
    }
    const int n = int(loaded_.rowCount());
    // More stored bands than the arrows reach: the maximum follows, so that
    // saving keeps every band.
    ud段数_->setRange(1, std::max(9, n));
    ui::setTextRule(txt段数_, ui::digitsRule(n > 9 ? 2 : 1, false));
    setCount(n);
    grid::setRows(grid_, n + 1);
    // Fields as the statements read them: 序号,名称,下限,上限 and, for age
    // bands, the flags 全额统筹,无起付线,无封顶线.
    if (kind_ == Kind::Age) {
        for (int i = 0; i < 3; ++i)
            chk属性_[size_t(i)]->setChecked(NVL(loaded_.value(0, 4 + i), QStringLiteral("0")) == QLatin1String("1"));
    }
    for (int r = 1; r <= n; ++r) {
        grid::setText(grid_, r, 0, QString::number(r));
        storedNames_ << StoredText(loaded_.value(r - 1, 1));
        grid::setText(grid_, r, 1, storedNames_.last());
        grid::setText(grid_, r, 2, ShowBound(policy(), loaded_.value(r - 1, 2)));
        grid::setText(grid_, r, 3, ShowBound(policy(), loaded_.value(r - 1, 3)));
    }
}

void BandEditor::setCount(int n) {
    ud段数_->setValue(n);
    txt段数_->setText(QString::number(ud段数_->value()));
}

void BandEditor::takeTypedCount() {
    const QString typed = txt段数_->text();
    bool ok = false;
    const int n = typed.toInt(&ok);
    if (ok && n >= ud段数_->minimum() && n <= ud段数_->maximum()) {
        ud段数_->setValue(n);
    } else if (!typed.isEmpty()) {
        ui::Beep();
    }
    // The box shows the count in force ("05" as 5, a refused count as the
    // count before it), its digits selected for the next count typed.
    const QString shown = QString::number(ud段数_->value());
    if (typed == shown) return;
    txt段数_->setText(shown);
    if (txt段数_->hasFocus()) txt段数_->selectAll();
}

void BandEditor::countChange(int n) {
    // The cell being edited is validated first (the arrows and the count box
    // have done so already); refused, it goes with the old shape.
    if (!cell_->leave()) cell_->close();
    mblnChange_ = true;
    GridCells cells(grid_);
    ChangeCount(cells, policy(), n);
}

bool BandEditor::editable(int row, int col) const {
    if (row < 1) return false;
    return col == 1 || (col == 3 && row < grid::rows(grid_) - 1);
}

void BandEditor::openEditor() {
    const int row = grid::row(grid_), col = grid::col(grid_);
    if (!editable(row, col)) return;
    txtInput_->setAlignment(col == 1 ? Qt::AlignLeft : Qt::AlignRight);
    const QRect cell = grid::cellRect(grid_);
    txtInput_->setGeometry(cell.adjusted(-1, -1, -1, -1));
    // A stored name longer than the box allows is shown whole; typing is
    // held to the box's 16 characters, a longer name however it came is
    // taken whole (the save measures it).  An upper bound takes what its
    // keys take, however it arrives.
    const QString text = grid::text(grid_, row, col);
    ui::TextRule rule;
    rule.limit = kEditorLength;
    if (col == 3) rule.takes = [](QChar c) { return c.unicode() <= 65 && c != u'/' && c != u'-'; };
    ui::setTextRule(txtInput_, rule);
    mstrCell_ = QStringLiteral("%1;%2").arg(QString::number(row), QString::number(col));
    cell_->open(grid_, row, col, text, true);
    if (gobjControl) gobjControl->TxtSelAll(txtInput_);
}

bool BandEditor::validateEditor() {
    if (txtInput_->isHidden()) return true;
    const int row = mstrCell_.section(u';', 0, 0).toInt();
    const int col = mstrCell_.section(u';', 1, 1).toInt();
    GridCells cells(grid_);
    if (col == 3) {
        const UpperCommit taken = CommitUpper(cells, policy(), row, txtInput_->text());
        if (taken != UpperCommit::Taken) {
            ui::MsgBox(taken == UpperCommit::Zero ? QStringLiteral("上限不能为0。") : policy().limitMessage,
                       ui::vbInformation, gstrSysName, this);
            txtInput_->setFocus();
            return false;
        }
    } else {
        grid::setText(grid_, row, col, txtInput_->text());
    }
    mblnChange_ = true;
    cell_->close();
    return true;
}

void BandEditor::gridEnter() {
    const int row = grid::row(grid_), col = grid::col(grid_);
    const int last = grid::rows(grid_) - 1;
    if (col == grid::cols(grid_) - 1) {
        if (row >= last) {
            cmdOK_->setFocus();
        } else {
            grid::setCell(grid_, row + 1, 1);
            grid::setTopRow(grid_, row + 1);
        }
    } else {
        grid::setCell(grid_, row, col + 1);
    }
}

void BandEditor::gridKey(int ascii) {
    if (ascii == 13) {
        gridEnter();
        return;
    }
    if (ascii == 27) {  // Esc in the grid runs 取消, as everywhere in the dialog
        cmdCancel_->click();
        return;
    }
    if (ascii < 32) return;
    const int col = grid::col(grid_);
    openEditor();
    if (ascii == 32 || txtInput_->isHidden()) return;
    if (col == 1 || (col == 3 && ((ascii >= 48 && ascii <= 64) || ascii == 46))) {
        const QString t{QChar(char16_t(ascii))};
        txtInput_->setText(t);
        txtInput_->setCursorPosition(int(t.size()));
    }
}

void BandEditor::editorKey(QKeyEvent* ke, bool& eaten) {
    eaten = false;
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
        eaten = true;
        if (!cell_->commitPending(true) || cell_->isOpen()) return;
        grid_->setFocus();
        gridEnter();
        return;
    }
    if (ke->key() == Qt::Key_Escape) {
        eaten = true;
        const int row = mstrCell_.section(u';', 0, 0).toInt();
        const int col = mstrCell_.section(u';', 1, 1).toInt();
        txtInput_->setText(grid::text(grid_, row, col));
        cell_->close();
        return;
    }
    const QString t = ke->text();
    if (mstrCell_.section(u';', 1, 1) == QLatin1String("3") && !t.isEmpty() && t.at(0).isPrint()) {
        const ushort code = t.at(0).unicode();
        if (code > 65 || t == QLatin1String("/") || t == QLatin1String("-")) eaten = true;
    }
}

// Up and Down in the count box step the count as the arrows do.
bool BandEditor::countKey(QKeyEvent* ke) {
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) {
        takeTypedCount();  // a step goes on from the count typed
        ud段数_->setValue(ud段数_->value() + (ke->key() == Qt::Key_Up ? 1 : -1));
        txt段数_->selectAll();
        return true;
    }
    return false;
}

void BandEditor::save() {
    // The checks and the save hold the editor; it closes once they have ended.
    const ui::WorkInProgress work(this);
    if (!cell_->leave()) return;
    // A count still being typed (确定 by its access key) is taken first: what
    // is saved is what the box and the grid show.
    takeTypedCount();
    GridCells cells(grid_);
    const BandCheck check = CheckBands(cells, policy(), storedNames_);
    if (!check.ok()) {
        if (check.nameTooLong) {
            grid::setCell(grid_, check.band, 1);
            if (gobjCommFun) gobjCommFun->StrLenIsValid(grid::text(grid_, check.band, 1).trimmed(), policy().nameBytes);
        } else {
            ui::MsgBox(check.message, ui::vbInformation, gstrSysName, this);
        }
        grid_->setFocus();
        return;
    }
    QString call;
    if (kind_ == Kind::Age) {
        call = QStringLiteral("kv_保险年龄段_Update(%1,%2,%3,%4,%5,%6,'%7')")
                   .arg(QString::number(mlng险类_), QString::number(mlng中心_), QString::number(mlng在职_),
                        QString::number(chk属性_[0]->isChecked() ? 1 : 0),
                        QString::number(chk属性_[1]->isChecked() ? 1 : 0),
                        QString::number(chk属性_[2]->isChecked() ? 1 : 0), Quoted(check.bandString));
    } else {
        call = QStringLiteral("kv_保险费用档_Update(%1,%2,'%3')")
                   .arg(QString::number(mlng险类_), QString::number(mlng中心_), Quoted(check.bandString));
    }
    // The class, centre (and group) and the bands as read, checked and
    // replaced in one unit.
    if (!saveChecked([&] {
            gstrSQL = call;
            ExecuteProcedure(call, windowTitle());
        }))
        return;
    mblnChange_ = false;
    mblnOK_ = true;
    ui::WorkInProgress::atEnd(this, [this] { accept(); });
}

bool BandEditor::saveChecked(const std::function<void()>& write) {
    SaveOwner owner = ListedOwner(mlng险类_, mlng中心_);
    if (kind_ == Kind::Age) {
        owner.group = mlng在职_;
        owner.groupName = mstrName_;
    }
    QString gone;
    switch (RunSave(owner, loaded_, windowTitle(), gone, write)) {
    case SaveCheck::Saved:
        return true;
    case SaveCheck::Gone:
        mblnChange_ = false;
        CloseOnGoneOwner(*this, gone);
        return false;
    case SaveCheck::Changed: {
        const QString caption = owner.centreCaption.isEmpty() ? QString::number(mlng中心_) : owner.centreCaption;
        TellChanged(this, kind_ == Kind::Age ? QStringLiteral("保险人群[") + mstrName_ + QStringLiteral("]的年龄段")
                                             : QStringLiteral("医保中心[") + caption + QStringLiteral("]的支付费用档"));
        // The bands as they stand now, for the operator to edit again; the
        // class window shows them too.
        withErrCenter([&] {
            InitBandGrid();
            for (QCheckBox* flag : chk属性_)
                if (flag) flag->setChecked(false);
            load(mlng在职_, mstrName_);
        });
        mblnChange_ = false;
        if (frm医保类别* w = frm医保类别::instance()) withErrCenter([&] { w->Fill分段(); });
        return false;
    }
    case SaveCheck::Failed:
        break;
    }
    return false;
}

bool BandEditor::canClose(int result) {
    if (result == QDialog::Accepted || !mblnChange_) return true;
    return ui::MsgBox(kQuit, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) == ui::vbYes;
}

bool BandEditor::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (watched == txtInput_) {
            bool eaten = false;
            editorKey(ke, eaten);
            return eaten;
        }
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            (watched == txt段数_ || qobject_cast<QCheckBox*>(watched))) {
            if (watched == txt段数_) takeTypedCount();
            if (gobjCommFun) gobjCommFun->PressKey(9);
            return true;
        }
        if (watched == txt段数_) return countKey(ke);
    }
    return QDialog::eventFilter(watched, e);
}

// ----------------------------------------------------------- the two editors

namespace {
QWidget* classWindow() {
    return frm医保类别::instance();
}
}  // namespace

frm医保年龄段::frm医保年龄段(QWidget* parent) : BandEditor(Kind::Age, parent) {
    setObjectName(QStringLiteral("frm医保年龄段"));
    setWindowTitle(QStringLiteral("保险人群年龄段"));
}

bool frm医保年龄段::档次设置(long lng险类, long lng中心, long lngIndex, const QString& strName) {
    dialogs::svc::Owned<frm医保年龄段> owned(new frm医保年龄段(classWindow()));
    return owned->run(lng险类, lng中心, lngIndex, strName);
}

frm医保类别档次::frm医保类别档次(QWidget* parent) : BandEditor(Kind::Fee, parent) {
    setObjectName(QStringLiteral("frm医保类别档次"));
    setWindowTitle(QStringLiteral("支付费用档设置"));
}

bool frm医保类别档次::档次设置(long lng险类, long lng中心) {
    dialogs::svc::Owned<frm医保类别档次> owned(new frm医保类别档次(classWindow()));
    return owned->run(lng险类, lng中心, 0, QString());
}

}  // namespace kv::classes
