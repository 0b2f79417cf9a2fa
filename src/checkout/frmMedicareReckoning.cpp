/*
 * Builds and runs the checkout correction dialog: two grids (deposit offsets and settlement
 * amounts) over a ReckoningSheet that holds the figures, a tender box with its change, and the
 * write-back on 确定. ShowMeFromOut reads the checkout, sets the dialog up and runs it modally. Each
 * grid edit goes through the shared in-cell editor and is committed into sheet_; CalcMoney then
 * recomputes the totals and copies them into the grids and captions. okClicked commits any open
 * editor, runs the sheet's checks, then rechecks what was read and calls the write procedure in
 * one unit of work. Only unload closes the dialog, so mblnUnload must be true before any close.
 */
#include "frmMedicareReckoning.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include "platform/core/vb.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/correction/correctionstrings.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::checkout {

using correction::CellCommit;
using correction::amountBox;
using correction::money2;
using correction::readAmount;

namespace {

// Converts twips to pixels at 15 twips a pixel, rounded to the nearest: 420 twips gives (420+7)/15
// = 28.
constexpr int px(int twips) { return (twips + 7) / 15; }
constexpr int kEditorColour = 15191994;  // txtMoney's background, also the 冲预交 cells
// The background of the deposit grid's balance column when the sheet has deposits.
constexpr int kBalanceColour = 12900351;

// Backspace (8), the digits, the point and the minus sign: the keys an amount cell takes.
bool isAmountKey(int key) {
    return key == 8 || QStringLiteral("0123456789.-").contains(QChar(key));
}

// The colour constants keep red in the low byte, green in the next and blue in the third, so they
// are unpacked in that order.
QColor bgr(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Positions and sizes are given in twips and converted with px; the height defaults to 420 twips,
// the height of the amount boxes.
QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h = 420) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(px(x), px(y), px(w), px(h));
    return l;
}

// One dialog per twin and thread; the QPointer turns null when its dialog is destroyed, so v10 and
// v9 build a new one on the next call.
thread_local QPointer<frmMedicareReckoning> tV10;
thread_local QPointer<frmMedicareReckoning> tV9;

// Moves the focus on by sending a Tab keystroke through the service components, which are created
// first.
void pressTab() {
    CreateServiceComponents();
    gobjCommFun->PressKey(9);
}

}  // namespace

// Built on first use and registered with ui::Forms; later calls hand back the same dialog.
frmMedicareReckoning& frmMedicareReckoning::v10() {
    if (!tV10) {
        tV10 = new frmMedicareReckoning(true);
        ui::Forms::add(tV10);
    }
    return *tV10;
}

frmMedicareReckoning& frmMedicareReckoning::v9() {
    if (!tV9) {
        tV9 = new frmMedicareReckoning(false);
        ui::Forms::add(tV9);
    }
    return *tV9;
}

// version10 is set before setObjectName because the form name is taken from the twin.
frmMedicareReckoning::frmMedicareReckoning(bool version10) {
    twin_.version10 = version10;
    setObjectName(twin_.formName());
    setWindowTitle(QStringLiteral("医保病人结帐校对"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(9675), px(5745));
    buildControls();
}

void frmMedicareReckoning::buildControls() {
    lblTotal_ = label(this, "lblTotal", "结帐金额", 120, 150, 1000);
    lblTotal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtTotal_ = amountBox(this, "txtTotal", true);
    txtTotal_->setGeometry(px(1200), px(150), px(3570), px(420));
    lblMargin_ = label(this, "lblMargin", "应补金额", 4890, 150, 1000);
    lblMargin_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtMargin_ = amountBox(this, "txtMargin", true);
    txtMargin_->setGeometry(px(5970), px(150), px(3585), px(420));

    mshDeposit_ = new ui::FlexGrid(this);
    mshDeposit_->setObjectName(QStringLiteral("mshDeposit"));
    mshDeposit_->setGeometry(px(120), px(690), px(5280), px(3090));
    mshMoney_ = new ui::FlexGrid(this);
    mshMoney_->setObjectName(QStringLiteral("mshMoney"));
    mshMoney_->setGeometry(px(5520), px(690), px(4035), px(3090));
    InitMoneyGrid();

    lbl预交余额_ = label(this, "lbl预交余额", "预交余额:", 120, 3870, 1500, 300);
    lbl冲预交_ = label(this, "lbl冲预交", "冲预交:", 2220, 3870, 1500, 300);
    lbl医保支付_ = label(this, "lbl医保支付", "医保支付:", 5520, 3870, 1500, 300);
    lbl应缴_ = label(this, "lbl应缴", "应缴:", 7620, 3870, 1500, 300);
    lbl预交余额_->setProperty("Tag", QStringLiteral("预交余额:"));
    lbl冲预交_->setProperty("Tag", QStringLiteral("冲预交:"));
    lbl医保支付_->setProperty("Tag", QStringLiteral("医保支付:"));
    lbl应缴_->setProperty("Tag", QStringLiteral("应缴:"));

    // The cash to take or pay out at this correction (the cash row less the
    // cash the checkout holds already): what 缴款 and 找补 refer to.
    lbl本次现金_ = label(this, "lbl本次现金", "本次现金应收：0.00", 120, 5070, 5000, 300);

    // txtMoney is the in-cell editor shared by both grids; it starts hidden and is placed over a
    // cell whenever the editor opens.
    txtMoney_ = new QLineEdit(this);
    txtMoney_->setObjectName(QStringLiteral("txtMoney"));
    txtMoney_->setFrame(false);
    txtMoney_->setGeometry(px(120), px(690), px(1000), px(270));
    QPalette p = txtMoney_->palette();
    p.setColor(QPalette::Base, bgr(kEditorColour));
    txtMoney_->setPalette(p);
    txtMoney_->hide();

    frame2_ = new QFrame(this);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setFrameShape(QFrame::HLine);
    frame2_->setFrameShadow(QFrame::Sunken);
    frame2_->setGeometry(0, px(4290), px(9675), px(30));

    lbl缴款_ = label(this, "lbl缴款", "现金缴款", 120, 4560, 1000);
    lbl缴款_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txt缴款_ = amountBox(this, "txt缴款", false);
    txt缴款_->setGeometry(px(1200), px(4560), px(1800), px(420));
    txt缴款_->setText(QStringLiteral("0.00"));
    lbl找补_ = label(this, "lbl找补", "现金找补", 3120, 4560, 1000);
    lbl找补_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txt找补_ = amountBox(this, "txt找补", true);
    txt找补_->setGeometry(px(4200), px(4560), px(1800), px(420));
    txt找补_->setText(QStringLiteral("0.00"));

    cmdOK_ = new QPushButton(QStringLiteral("确 定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(6720), px(4560), px(1335), px(420));
    cmdCancel_ = new QPushButton(QStringLiteral("取 消 (&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(8220), px(4560), px(1335), px(420));
    // Neither button is a default, so Enter in the boxes and grids reaches the key handlers
    // instead of pressing a button.
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setTabOrder(mshDeposit_, mshMoney_);
    setTabOrder(mshMoney_, txt缴款_);
    setTabOrder(txt缴款_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    // Keys in the tender box and in the editor reach eventFilter first, which hands them to
    // cashKey and editorKey.
    txt缴款_->installEventFilter(this);
    txtMoney_->installEventFilter(this);
    editor_ = new correction::CellEditor(this, txtMoney_);
    editor_->setCommitOnClose(false);  // only the buttons close the dialog: a close leaves the editor as it is
    editor_->setTypingLimit(10, gstrSysName);
    // The editor calls commitEditor with true for Enter and false when the focus leaves it; false
    // coming back means the text was refused.
    editor_->commit = [this](bool enter) { return commitEditor(enter); };
    editor_->setDiscarding(cmdCancel_);
    new correction::ActivationFocus(this, [this] { focusOnActivation(); }, editor_);
    connect(txt缴款_, &QLineEdit::textChanged, this, [this] { cashChanged(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { unload(false); });

    // A double click edits only the last column (冲预交) of a data row, starting from the cell's text
    // selected.
    connect(mshDeposit_, &ui::FlexGrid::DblClick, this, [this] {
        if (depositEditable())
            openEditor(mshDeposit_, mshDeposit_->TextMatrix(mshDeposit_->Row(), mshDeposit_->Col()), true);
    });
    // A typed amount key opens the editor with that character as its start, Backspace opens it
    // empty, and key = 0 swallows the keystroke; other keys beep and are swallowed, while Enter
    // and Escape pass on to KeyDown.
    connect(mshDeposit_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (!depositEditable() || key == 13 || key == 27) return;
        if (!isAmountKey(key)) {
            ui::Beep();
            key = 0;
            return;
        }
        openEditor(mshDeposit_, key == 8 ? QString() : QString(QChar(key)), false);
        key = 0;
    });
    // Enter is cleared so the grid does not act on it, then depositEnter moves the cursor.
    connect(mshDeposit_, &ui::FlexGrid::KeyDown, this, [this](int& keyCode, int) {
        if (keyCode != 13) return;
        keyCode = 0;
        depositEnter();
    });
    connect(mshMoney_, &ui::FlexGrid::DblClick, this, [this] {
        if (moneyEditable()) openEditor(mshMoney_, mshMoney_->TextMatrix(mshMoney_->Row(), mshMoney_->Col()), true);
    });
    // The amount column takes only amount keys; the number column takes any key but the
    // apostrophe, bar and comma, and a typed letter starts the editor in upper case; control keys
    // open it empty.
    connect(mshMoney_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (!moneyEditable() || key == 13 || key == 27) return;
        if (mshMoney_->Col() == 1 ? !isAmountKey(key) : QStringLiteral("'|,").contains(QChar(key))) {
            ui::Beep();
            key = 0;
            return;
        }
        openEditor(mshMoney_, key < 32 ? QString() : QString(QChar(key)).toUpper(), false);
        key = 0;
    });
    connect(mshMoney_, &ui::FlexGrid::KeyDown, this, [this](int& keyCode, int) {
        // Enter on the heading row is left to the grid.
        if (keyCode != 13 || mshMoney_->Row() < 1) return;
        keyCode = 0;
        moneyEnter();
    });
}

bool frmMedicareReckoning::ShowMeFromOut(QWidget* frmParent, long lng结帐ID) {
    if (twin_.version10) {
        // Empty when the version query failed and went to the error centre; the dialog then does
        // not open.
        const auto version10 = withErrCenterValue([] { return IsVersion10(); });
        if (!version10) return false;
        if (!*version10) {
            // On a version-9 host the version-9 dialog does the work, and its refusal flag is
            // copied so refusedByOtherDesk answers for this call too.
            const bool saved = v9().ShowMeFromOut(frmParent, lng结帐ID);
            refused_ = v9().refused_;
            return saved;
        }
    }
    // Cleared at each opening so a refusal from an earlier opening is not reported again.
    refused_ = false;
    {
        // The checkout is read for the window that asked for the dialog.
        const ui::WorkInProgress work(frmParent);
        if (!openCheckout(lng结帐ID)) return false;
        // The dialog's own flags are passed along, since setParent alone would reset them and turn
        // the dialog into a child widget.
        if (frmParent && parentWidget() != frmParent) setParent(frmParent, windowFlags());
        if (!setUp()) {
            // mblnUnload goes back to true so the dialog can be closed after a failed set-up.
            mblnUnload = true;
            return false;
        }
    }
    ui::execModal(*this);
    // After the modal run the dialog is left closable and hidden for the next opening; the result
    // is what unload recorded in mblnOK.
    mblnUnload = true;
    if (isVisible()) hide();
    return mblnOK;
}

// Rounds to cents the way the sheet's default cent mode asks.
Currency frmMedicareReckoning::CentMoney(Currency curMoney) const {
    return correction::CentMoney(curMoney, sheet_.mbyt缺省分币方式);
}

// ---------------------------------------------------------------- grids

// The settlement grid as designed: its headings, the column widths they
// give, scrolled to its first row and column.  Every opening starts from
// it, whatever the operator made of the columns and the scrolling before.
void frmMedicareReckoning::InitMoneyGrid() {
    mshMoney_->setCols(3);
    mshMoney_->setFixedRows(1);
    mshMoney_->setFixedCols(0);
    mshMoney_->setRows(1);
    const QStringList headings{QStringLiteral(" 结算方式 "), QStringLiteral(" 结算金额 "), QStringLiteral("   结算号码  ")};
    const QFontMetrics fm(mshMoney_->font());
    for (int c = 0; c < 3; ++c) {
        mshMoney_->setTextMatrix(0, c, headings[c]);
        mshMoney_->setFixedAlignment(c, ui::flexAlignCenterCenter);
        // Widths come from each heading's pixel width plus 24 pixels, times 15 to twips: a heading
        // 60 pixels wide gives (60+24)*15 = 1260.
        mshMoney_->setColWidth(c, (fm.horizontalAdvance(headings[c]) + 24) * 15);
    }
    mshMoney_->verticalScrollBar()->setValue(0);
    mshMoney_->horizontalScrollBar()->setValue(0);
}

void frmMedicareReckoning::InitDepositGrid() {
    // Painting is held while the grid is rebuilt, then restored to what it was before.
    const bool redraw = mshDeposit_->Redraw();
    mshDeposit_->setRedraw(false);
    mshDeposit_->Clear();
    mshDeposit_->setRows(2);
    mshDeposit_->setCols(6);
    mshDeposit_->setFixedRows(1);
    mshDeposit_->setFixedCols(0);
    const char* headings[] = {"", "单据号", "日期", "结算方式", "余额", "冲预交"};
    // Column 0 has width 0, so the deposit's ID it holds stays out of sight.
    const int widths[] = {0, 1100, 1050, 620, 1100, 1100};
    const int fixed[] = {ui::flexAlignLeftCenter, ui::flexAlignCenterCenter, ui::flexAlignCenterCenter,
                         ui::flexAlignLeftCenter, ui::flexAlignCenterCenter, ui::flexAlignCenterCenter};
    const int cells[] = {ui::flexAlignLeftCenter, ui::flexAlignLeftCenter, ui::flexAlignRightTop,
                         ui::flexAlignLeftCenter, ui::flexAlignRightCenter, ui::flexAlignRightCenter};
    for (int c = 0; c < 6; ++c) {
        mshDeposit_->setTextMatrix(0, c, QString::fromUtf8(headings[c]));
        mshDeposit_->setFixedAlignment(c, fixed[c]);
        mshDeposit_->setColAlignment(c, cells[c]);
        mshDeposit_->setColWidth(c, widths[c]);
    }
    // The cursor starts on the first data row's 冲预交 column, the one the operator edits.
    mshDeposit_->setRow(1);
    mshDeposit_->setCol(5);
    mshDeposit_->horizontalScrollBar()->setValue(0);
    mshDeposit_->setRedraw(redraw);
}

void frmMedicareReckoning::showDeposits() {
    const auto& rows = sheet_.deposits;
    // Row 0 of sheet_.deposits stands for the heading, so grid row r shows deposits[r] and the
    // loop starts at 1.
    mshDeposit_->setRows(int(rows.size()));
    mshDeposit_->setFillStyle(ui::flexFillSingle);
    for (int r = 1; r < int(rows.size()); ++r) {
        const correction::DepositRow& d = rows[std::size_t(r)];
        const QString texts[] = {d.id, d.no, d.date, d.method, d.balance, d.offset};
        for (int c = 0; c < 6; ++c) mshDeposit_->setTextMatrix(r, c, texts[c]);
        // RowData keeps each deposit's state with its grid row.
        mshDeposit_->setRowData(r, d.state);
        // setCellBackColor acts on the current cell, so each coloured cell is made current first;
        // the cursor is put back on row 1, column 5 at the end.
        if (!sheet_.hasDeposits()) continue;
        mshDeposit_->setRow(r);
        mshDeposit_->setCol(5);
        mshDeposit_->setCellBackColor(kEditorColour);
        mshDeposit_->setCol(4);
        mshDeposit_->setCellBackColor(kBalanceColour);
    }
    mshDeposit_->setRow(1);
    mshDeposit_->setCol(5);
}

void frmMedicareReckoning::showMoney() {
    const auto& rows = sheet_.money;
    // As with the deposits, row 0 of sheet_.money is the heading slot and grid row r shows
    // money[r].
    mshMoney_->setRows(int(rows.size()));
    mshMoney_->setColAlignment(0, ui::flexAlignLeftCenter);
    mshMoney_->setColAlignment(1, ui::flexAlignRightCenter);
    mshMoney_->setFillStyle(ui::flexFillSingle);
    for (int r = 1; r < int(rows.size()); ++r) {
        const correction::MoneyRow& m = rows[std::size_t(r)];
        mshMoney_->setTextMatrix(r, 0, m.name);
        mshMoney_->setTextMatrix(r, 1, m.amount);
        mshMoney_->setTextMatrix(r, 2, m.number);
        mshMoney_->setRowData(r, m.nature);
        for (int c = 0; c < 3; ++c) {
            mshMoney_->setRow(r);
            mshMoney_->setCol(c);
            // Insurance rows are tinted like the editor and moneyEditable refuses them; every
            // other row is white and not bold.
            mshMoney_->setCellBackColor(m.isInsurance() ? kEditorColour : 0xFFFFFF);
            mshMoney_->setCellFontBold(false);
        }
    }
}

// ---------------------------------------------------------------- totals

void frmMedicareReckoning::CalcMoney(bool blnInit, bool ownDefault) {
    // The default row absorbs the difference at the opening and whenever the committed amount was
    // not its own: committing 50.00 into the default row itself leaves 50.00 there instead of
    // overwriting it.
    sheet_.CalcMoney(blnInit, blnInit || !ownDefault);
    if (blnInit) {
        // The opening set every row from what the checkout holds and may
        // have given a held method a row of its own.
        showMoney();
        for (int r = 1; r < int(sheet_.deposits.size()); ++r) mshDeposit_->setTextMatrix(r, 5, sheet_.deposits[std::size_t(r)].offset);
    }
    // The 冲预交 column is copied from the sheet after every recalculation.
    for (int r = 1; r < int(sheet_.deposits.size()); ++r)
        mshDeposit_->setTextMatrix(r, 5, sheet_.deposits[std::size_t(r)].offset);
    // A default row index of 0 or less, or one past the settlement rows, means no default row to
    // refresh.
    if (sheet_.mint缺省行 > 0 && sheet_.mint缺省行 < int(sheet_.money.size()))
        mshMoney_->setTextMatrix(sheet_.mint缺省行, 1, sheet_.money[std::size_t(sheet_.mint缺省行)].amount);
    txtMargin_->setText(sheet_.marginText());
    txtMargin_->setToolTip(sheet_.marginTooltip());
    showTotals(sheet_.SumMoney());
}

void frmMedicareReckoning::showTotals(const correction::GridSums& sums) {
    // The bare caption lives in the Tag property, so each call rebuilds the text instead of
    // appending amounts to it.
    auto caption = [](QLabel* l, Currency amount) {
        l->setText(l->property("Tag").toString() + money2(amount));
        l->adjustSize();
    };
    caption(lbl预交余额_, sums.depositBalance);
    lbl预交余额_->setToolTip(QStringLiteral("本次未冲预交之前的预交余额"));
    caption(lbl冲预交_, sums.depositOffset);
    caption(lbl医保支付_, sheet_.mcur医保支付);
    caption(lbl应缴_, sums.amountDue);
    lbl本次现金_->setText(correction::cashNowCaption(sheet_.cashNow()));
    lbl本次现金_->adjustSize();
    // 缴款 is asked only when money is taken.
    const bool asked = correction::tenderAsked(sheet_.cashNow());
    // When no money is taken, a tender left in the box is reset to 0.00 and the box disabled.
    if (!asked && vb::Val(txt缴款_->text()) != 0) txt缴款_->setText(QStringLiteral("0.00"));
    txt缴款_->setEnabled(asked);
    // Captions are placed after adjustSize: each second caption sits 600 twips (40 pixels) right
    // of the first one's right edge, so a longer amount pushes it along.
    lbl预交余额_->move(mshDeposit_->x(), lbl预交余额_->y());
    lbl冲预交_->move(lbl预交余额_->geometry().right() + 1 + px(600), lbl冲预交_->y());
    lbl医保支付_->move(mshMoney_->x(), lbl医保支付_->y());
    lbl应缴_->move(lbl医保支付_->geometry().right() + 1 + px(600), lbl应缴_->y());
}

// The cash box takes the cash of this correction: the cash row less what
// the checkout holds of cash already.
void frmMedicareReckoning::cashChanged() {
    txt找补_->setText(correction::changeText(readAmount(txt缴款_->text()), sheet_.cashNow()));
}

bool frmMedicareReckoning::cashKey(int key) {
    // Enter turns an empty or zero tender into 0.00; a tender short of the cash due is refused
    // with a message and the box selected again, otherwise Tab moves on; true swallows the key.
    if (key == 13) {
        if (vb::Val(txt缴款_->text()) == 0) txt缴款_->setText(QStringLiteral("0.00"));
        if (correction::tenderShort(txt缴款_->text(), txt找补_->text())) {
            ui::MsgBox(correction::tenderShortMessage(), ui::vbInformation, gstrSysName, this);
            txt缴款_->setFocus();
            CreateServiceComponents();
            gobjControl->TxtSelAll(txt缴款_);
            return true;
        }
        pressTab();
        return true;
    }
    // Other keys are swallowed when amountKeyRefused refuses them for the current text.
    return ui::amountKeyRefused(key, txt缴款_->text());
}

// ---------------------------------------------------------------- activation and closing

void frmMedicareReckoning::focusOnActivation() {
    // Only the version-10 twin starts in the tender box, and only while the box is enabled.
    if (twin_.version10 && txt缴款_->isEnabled())
        txt缴款_->setFocus(Qt::ActiveWindowFocusReason);
    else
        mshMoney_->setFocus(Qt::ActiveWindowFocusReason);
}

void frmMedicareReckoning::unload(bool ok) {
    // mblnUnload is set before done() because canClose lets the dialog close only when it is true;
    // the editor is hidden without committing.
    mblnOK = ok;
    mblnUnload = true;
    hideEditor();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

// The in-cell editor left open when a button acts (an access key moves no
// focus) is committed as Enter would; false when its text was refused.
bool frmMedicareReckoning::commitPending() {
    if (editor_->commitPending()) return true;
    editor_->keepRefused();
    return false;
}

void frmMedicareReckoning::okClicked() {
    // The checks and the write hold the dialog; it closes once they have
    // ended.
    const ui::WorkInProgress work(this);
    // An editor whose text is refused stops 确定 here, with the refused text left in place.
    if (!commitPending()) return;
    // Three refusals are checked in order (the margin, the sent methods, the sheet's unit check);
    // the first one found stops 确定 and puts the focus back on the settlement grid.
    if (const auto refusal = correction::balanceRefusal(readAmount(txtMargin_->text()))) {
        ui::MsgBox(*refusal, ui::vbExclamation, gstrSysName, this);
        mshMoney_->setFocus();
        return;
    }
    if (const auto refusal = correction::separatorRefusal(sheet_.sentMethods())) {
        ui::MsgBox(*refusal, ui::vbExclamation, gstrSysName, this);
        mshMoney_->setFocus();
        return;
    }
    if (const auto refusal = sheet_.unitRefusal()) {
        ui::MsgBox(*refusal, ui::vbExclamation, gstrSysName, this);
        mshMoney_->setFocus();
        return;
    }
    // The check, drawing the error bill number and the procedure are one
    // unit: what the dialog read must still stand when the procedure writes
    // over it, and a write refused or failed leaves no number used.  A
    // failure goes to the error centre; the procedure is not run when
    // drawing the number fails.
    std::optional<QString> stale;
    // False when a failure went to the error centre.
    const bool written = withErrCenter([&] {
        // Cleared first so the result reflects only this run.
        stale.reset();
        // The business log is read before the unit, the claims and the
        // host's refund inside it.
        basis_.readLog();
        // The unit is committed only at the end; a return on a stale read or a throw leaves it
        // uncommitted.
        UnitOfWork work(correction::writeConnection());
        stale = basis_.refusal(windowTitle());
        if (!stale) stale = basis_.depositRefusal(sheet_.mlng病人ID, sheet_.depositTies(), windowTitle());
        if (!stale) stale = basis_.depositBalanceRefusal(sheet_.mlng病人ID, sheet_.depositOffsets(), windowTitle());
        if (stale) return;
        QString errorNo;
        // A bill number is drawn only when mcur误差 is not zero; otherwise errorNo stays empty in
        // the call.
        if (!sheet_.mcur误差.isZero()) {
            CreateServiceComponents();
            const Variant no = gobjDatabase->GetNextNO(14);
            if (no.isNothing())
                throw kv::Error(QStringLiteral("编号项目14没有设置。"), kv::err::Database,
                                QStringLiteral("frmMedicareReckoning"));
            errorNo = no.toText();
        }
        // The procedure call is built from the sheet with the tender and change as the boxes show
        // them.
        gstrSQL = sheet_.callText(errorNo, txt缴款_->text(), txt找补_->text());
        gobjDatabase->ExecuteProcedure(gstrSQL, windowTitle());
        work.commit();
    });
    // A stale read marks the refusal for the opener and closes with nothing saved once the work in
    // progress ends.
    if (stale) {
        ui::MsgBox(*stale, ui::vbExclamation, gstrSysName, this);
        refused_ = true;
        ui::WorkInProgress::atEnd(this, [this] { unload(false); });
        return;
    }
    // Closes with written as the result, so ShowMeFromOut answers true only when the write went
    // through.
    ui::WorkInProgress::atEnd(this, [this, written] { unload(written); });
}

}  // namespace kv::checkout
