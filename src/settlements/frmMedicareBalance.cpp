/*
 * Builds and runs the outpatient settlement correction dialog over a BalanceSheet, which holds all
 * the numbers; the dialog only copies them into widgets and feeds typed input back. showRows
 * copies the sheet's rows into the grid, and a single hidden line edit serves as the editor for
 * every cell. A committed cell goes to commitAmount or commitNumber, then ReCalcMoney and
 * refreshPay update the margin, payable, change and cash-caption displays. ShowMeFromOut opens the
 * settlement, loads the window and runs the dialog modally. The OK button commits pending input,
 * checks the margin and the separators, builds the call text, and then rechecks what was read and
 * runs the procedure inside one unit of work.
 */
#include "frmMedicareBalance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/core/vb.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/forms.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/correction/correctionstrings.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::settlements {

using correction::amountBox;
using correction::money2;
using correction::readAmount;

namespace {

// Converts twips to pixels at 15 twips per pixel, adding 7 to round, e.g. 420 → 427/15 = 28 and
// 7365 → 491.
constexpr int px(int twips) { return (twips + 7) / 15; }
// Background of the cells of insurance rows in showRows; all other rows get 0xFFFFFF.
constexpr int kInsuranceShade = 15191994;

bool isDigit(int key) { return key >= '0' && key <= '9'; }

// Right-aligned caption 420 twips high, with its position and width given in twips.
QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(px(x), px(y), px(w), px(420));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// One dialog per twin per thread. QPointer becomes null if the dialog is destroyed, so v10 and v9
// then build and register a new one.
thread_local QPointer<frmMedicareBalance> tV10;
thread_local QPointer<frmMedicareBalance> tV9;

}  // namespace

frmMedicareBalance& frmMedicareBalance::v10() {
    if (!tV10) {
        tV10 = new frmMedicareBalance(true);
        ui::Forms::add(tV10);
    }
    return *tV10;
}

frmMedicareBalance& frmMedicareBalance::v9() {
    if (!tV9) {
        tV9 = new frmMedicareBalance(false);
        ui::Forms::add(tV9);
    }
    return *tV9;
}

// The twin flag is set first because formName depends on it.
frmMedicareBalance::frmMedicareBalance(bool version10) {
    twin_.version10 = version10;
    setObjectName(twin_.formName());
    setWindowTitle(QStringLiteral("医保病人收费结算校对"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(7365), px(5145));
    buildControls();
}

void frmMedicareBalance::buildControls() {
    lblTotal_ = label(this, "lblTotal", "实收金额", 150, 240, 1080);
    txtTotal_ = amountBox(this, "txtTotal", true);
    txtTotal_->setGeometry(px(1290), px(240), px(2100), px(420));
    lblMargin_ = label(this, "lblMargin", "收费差额", 3600, 240, 1080);
    txtMargin_ = amountBox(this, "txtMargin", true);
    txtMargin_->setGeometry(px(4740), px(240), px(2205), px(420));
    txtMargin_->setText(QStringLiteral("0.00"));
    txtMargin_->setToolTip(QStringLiteral("仅当改变缺省结算方式的金额时才产生"));

    lblPay_ = label(this, "lblPay", "应缴金额", 150, 720, 1080);
    txtPay_ = amountBox(this, "txtPay", true);
    txtPay_->setGeometry(px(1290), px(720), px(2100), px(420));
    lbl预交冲款_ = label(this, "lbl预交冲款", "预交冲款", 3600, 720, 1080);
    txt预交冲款_ = amountBox(this, "txt预交冲款", false);
    txt预交冲款_->setGeometry(px(4740), px(720), px(2205), px(420));

    mshBalance_ = new ui::FlexGrid(this);
    mshBalance_->setObjectName(QStringLiteral("mshBalance"));
    mshBalance_->setGeometry(px(390), px(1200), px(6555), px(2505));
    mshBalance_->setCols(3);
    mshBalance_->setFixedRows(1);
    mshBalance_->setFixedCols(0);
    mshBalance_->setRows(2);
    const QStringList headings{QStringLiteral("  结算方式  "), QStringLiteral("   结算金额   "),
                               QStringLiteral("      结算号码      ")};
    const QFontMetrics fm(mshBalance_->font());
    for (int c = 0; c < 3; ++c) {
        mshBalance_->setTextMatrix(0, c, headings[c]);
        mshBalance_->setFixedAlignment(c, ui::flexAlignCenterCenter);
        // Widths are in twips: the heading's pixel width plus 12 px of padding, times 15.
        mshBalance_->setColWidth(c, (fm.horizontalAdvance(headings[c]) + 12) * 15);
    }

    lbl缴款_ = label(this, "lbl缴款", "现金缴款", 150, 3840, 1080);
    txt缴款_ = amountBox(this, "txt缴款", false);
    txt缴款_->setGeometry(px(1290), px(3840), px(2100), px(420));
    txt缴款_->setText(QStringLiteral("0.00"));
    lbl找补_ = label(this, "lbl找补", "现金找补", 3600, 3840, 1080);
    txt找补_ = amountBox(this, "txt找补", true);
    txt找补_->setGeometry(px(4740), px(3840), px(2205), px(420));
    txt找补_->setText(QStringLiteral("0.00"));
    // The cash to take or pay out at this correction (the cash row less the
    // cash the charge holds already): what 应缴金额, 缴款 and 找补 refer to.
    lbl本次现金_ = new QLabel(QStringLiteral("本次现金应收：0.00"), this);
    lbl本次现金_->setObjectName(QStringLiteral("lbl本次现金"));
    lbl本次现金_->setGeometry(px(150), px(4620), px(3570), px(300));
    lbl本次现金_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The single in-cell editor, kept hidden until openEditor places it over a cell.
    txtTmp_ = new QLineEdit(this);
    txtTmp_->setObjectName(QStringLiteral("txtTmp"));
    txtTmp_->setFrame(false);
    txtTmp_->setGeometry(px(390), px(1200), px(1000), px(270));
    txtTmp_->hide();

    frame2_ = new QFrame(this);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setFrameShape(QFrame::HLine);
    frame2_->setFrameShadow(QFrame::Sunken);
    frame2_->setGeometry(px(0), px(4380), px(7365), px(30));

    cmdOK_ = new QPushButton(QStringLiteral("确 定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(3840), px(4560), px(1335), px(420));
    cmdCancel_ = new QPushButton(QStringLiteral("取 消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(5520), px(4560), px(1335), px(420));
    cmdCancel_->hide();
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        // Neither button is a default, so Enter in a box or the grid reaches the key handlers
        // below rather than clicking a button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setTabOrder(txt预交冲款_, mshBalance_);
    setTabOrder(mshBalance_, txt缴款_);
    setTabOrder(txt缴款_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    // Key, focus-in and focus-out events of these three boxes are all routed through eventFilter.
    for (QLineEdit* box : {txt预交冲款_, txt缴款_, txtTmp_}) box->installEventFilter(this);
    editor_ = new correction::CellEditor(this, txtTmp_);
    editor_->setCommitOnClose(false);  // only the buttons close the dialog: a close leaves the editor as it is
    // The editor asks commitEditor to commit and treats a false return as a refusal.
    editor_->commit = [this](bool enter) { return commitEditor(enter); };
    editor_->setDiscarding(cmdCancel_);
    new correction::ActivationFocus(this, [this] { focusOnActivation(); }, editor_);
    connect(txt缴款_, &QLineEdit::textChanged, this, [this] { cashChanged(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cancelClicked(); });
    // A double-click opens the editor with the cell's current text, all selected.
    connect(mshBalance_, &ui::FlexGrid::DblClick, this, [this] {
        if (editable()) openEditor(mshBalance_->TextMatrix(mshBalance_->Row(), mshBalance_->Col()), true);
    });
    // Typing into an editable cell opens the editor seeded with the typed character, upper-cased,
    // and the grid gets no key (0). The amount column admits only digits, '.' and '-'. The number
    // column beeps on quote, bar or comma, and passes control characters to the grid. Enter and
    // Esc are left to the grid.
    connect(mshBalance_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (!editable() || key == 13 || key == 27) return;
        if (mshBalance_->Col() == 1) {
            if (!QStringLiteral("0123456789.-").contains(QChar(key))) {
                key = 0;
                return;
            }
        } else {
            if (key == '\'' || key == '|' || key == ',') {
                ui::Beep();
                key = 0;
                return;
            }
            if (key < 32) return;
        }
        openEditor(QString(QChar(key)).toUpper(), false);
        key = 0;
    });
    // Enter is taken over only while no editor is open; otherwise the editor handles it.
    connect(mshBalance_, &ui::FlexGrid::KeyDown, this, [this](int& keyCode, int) {
        if (keyCode != 13 || editor_->isOpen()) return;
        keyCode = 0;
        enterOnGrid();
    });
}

bool frmMedicareBalance::ShowMeFromOut(QWidget* frmParent, long lng结帐ID) {
    if (twin_.version10) {
        // An empty result means the error centre gave up, and the call ends unsaved.
        const auto version10 = withErrCenterValue([] { return IsVersion10(); });
        if (!version10) return false;
        if (!*version10) {
            // A host that is not version 10 is served by the version-9 twin, whose refusal flag is
            // copied so the caller of v10 sees it too.
            const bool saved = v9().ShowMeFromOut(frmParent, lng结帐ID);
            refused_ = v9().refused_;
            return saved;
        }
        mcur缴款 = Currency();
    }
    refused_ = false;
    {
        // The settlement is read for the window that asked for the dialog.
        const ui::WorkInProgress work(frmParent);
        // The in-progress hold ends with this block, before the modal loop starts.
        if (!openSettlement(lng结帐ID)) return false;
        if (frmParent && parentWidget() != frmParent) setParent(frmParent, windowFlags());
        loadWindow();
    }
    ui::execModal(*this);
    // Marked unloaded after the modal loop so later close requests pass canClose; mblnOK was set
    // by unload.
    mblnUnload = true;
    if (isVisible()) hide();
    return mblnOK;
}

Currency frmMedicareBalance::CentMoney(Currency curMoney) const {
    return correction::CentMoney(curMoney, sheet_.mbyt缺省分币方式);
}

void frmMedicareBalance::ExecuteProcedure(const QString& strSQL, const QString& strFormCaption) {
    commands_.ExecuteProcedure(strSQL, strFormCaption);
}

// The grid gets at least one row even when the sheet holds only its heading. Each data row gets
// its text, its nature as RowData, the insurance shade and a bold name cell on the default row.
// The cell calls act on the current cell, which is why each cell is made current first. The cursor
// ends on the default row (row 1 when there is none), amount column.
void frmMedicareBalance::showRows() {
    const correction::BalanceSheet& s = sheet_;
    mshBalance_->setRows(std::max(s.rowCount(), 1));
    mshBalance_->setColAlignment(0, ui::flexAlignLeftCenter);
    mshBalance_->setColAlignment(1, ui::flexAlignRightCenter);
    mshBalance_->setColAlignment(2, ui::flexAlignLeftCenter);
    mshBalance_->setFillStyle(ui::flexFillSingle);
    for (int r = 1; r < s.rowCount(); ++r) {
        const correction::BalanceRow& row = s.rows[std::size_t(r)];
        mshBalance_->setTextMatrix(r, 0, row.name);
        mshBalance_->setTextMatrix(r, 1, row.amount);
        mshBalance_->setTextMatrix(r, 2, row.number);
        mshBalance_->setRowData(r, row.nature);
        for (int c = 0; c < 3; ++c) {
            mshBalance_->setRow(r);
            mshBalance_->setCol(c);
            mshBalance_->setCellBackColor(row.isInsurance() ? kInsuranceShade : 0xFFFFFF);
            mshBalance_->setCellFontBold(c == 0 && r == s.mint缺省行);
        }
    }
    if (s.rowCount() > 1) {
        mshBalance_->setRow(s.mint缺省行 > 0 ? s.mint缺省行 : 1);
        mshBalance_->setCol(1);
    }
}

// Absorbing needs both the request and a default row, the same condition the sheet applies; only
// then is the default row's cell and the tooltip refreshed.
void frmMedicareBalance::ReCalcMoney(bool blnAbsorb) {
    const bool absorbing = blnAbsorb && sheet_.mint缺省行 > 0;
    txtMargin_->setText(sheet_.ReCalcMoney(blnAbsorb));
    if (absorbing) {
        txtPay_->setToolTip(sheet_.payTooltip());
        mshBalance_->setTextMatrix(sheet_.mint缺省行, 1, sheet_.rows[std::size_t(sheet_.mint缺省行)].amount);
    }
    refreshPay();
}

// 应缴金额 and the caption beside the cash row show the cash of this
// correction; 缴款 is asked only when money is taken.
void frmMedicareBalance::refreshPay() {
    // cashNow is the cash row less the cash the charge already holds, e.g. 50.00 − 30.00 = 20.00
    // to take this time.
    const Currency now = sheet_.cashNow();
    txtPay_->setText(money2(correction::cashToTake(now)));
    lbl本次现金_->setText(correction::cashNowCaption(now));
    const bool asked = correction::tenderAsked(now);
    // When no tender is asked, a nonzero tender is reset to 0.00 before the box is disabled, so
    // the change is computed from zero.
    if (!asked && vb::Val(txt缴款_->text()) != 0) txt缴款_->setText(QStringLiteral("0.00"));
    txt缴款_->setEnabled(asked);
    cashChanged();
}

// The change box follows the tendered text against the cash of this correction; the version-10
// twin also keeps the tendered amount in mcur缴款.
void frmMedicareBalance::cashChanged() {
    const Currency c = sheet_.cashNow();
    Currency tendered;
    if (twin_.version10) {
        mcur缴款 = readAmount(txt缴款_->text());
        tendered = mcur缴款;
    } else {
        tendered = readAmount(txt缴款_->text());
    }
    txt找补_->setText(correction::changeText(tendered, c));
}

// Version 10 starts on the tender box when it is enabled; otherwise the grid takes the focus.
void frmMedicareBalance::focusOnActivation() {
    if (twin_.version10 && txt缴款_->isEnabled())
        txt缴款_->setFocus(Qt::ActiveWindowFocusReason);
    else
        mshBalance_->setFocus(Qt::ActiveWindowFocusReason);
}

// mblnUnload is set before done so canClose lets the dialog close; the editor is closed first.
void frmMedicareBalance::unload(bool ok) {
    mblnOK = ok;
    mblnUnload = true;
    hideEditor();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void frmMedicareBalance::cancelClicked() {
    unload(false);
}

// Whatever the operator left in a box or the editor, committed as Enter
// would; false when it was refused (the refused control keeps the focus).
bool frmMedicareBalance::commitPending() {
    // Order matters: an open cell editor is committed first. Next comes the deposit box, only when
    // it is enabled and differs from its last accepted text. Last, a focused tender box is written
    // back with two decimals.
    if (!editor_->commitPending()) {
        editor_->keepRefused();
        return false;
    }
    if (txt预交冲款_->isEnabled() && txt预交冲款_->text() != depositAccepted_ && !depositValidate(false)) return false;
    if (txt缴款_->hasFocus()) txt缴款_->setText(money2(readAmount(txt缴款_->text())));
    return true;
}

void frmMedicareBalance::okClicked() {
    // The checks and the write hold the dialog; it closes once they have
    // ended.
    const ui::WorkInProgress work(this);
    if (!commitPending()) return;
    // A margin the sheet could not absorb refuses the write, and the grid gets the focus back.
    if (const auto refusal = correction::balanceRefusal(readAmount(txtMargin_->text()))) {
        ui::MsgBox(*refusal, ui::vbExclamation, gstrSysName, this);
        mshBalance_->setFocus();
        return;
    }
    // The charge string is rebuilt from the current rows before the separator check and the call
    // text.
    sheet_.mstr收费结算 = sheet_.chargeString();
    if (const auto refusal = correction::separatorRefusal(sheet_.sentMethods())) {
        ui::MsgBox(*refusal, ui::vbExclamation, gstrSysName, this);
        mshBalance_->setFocus();
        return;
    }
    // The call text is kept in the global gstrSQL, which the unit of work below executes.
    gstrSQL = sheet_.callText(txt缴款_->text(), txt找补_->text());
    // The check and the write are one unit: what the dialog read must still
    // stand when the procedure writes over it.
    std::optional<QString> stale;
    // The procedure runs and the unit commits only when neither recheck returns a refusal; an
    // early return leaves the unit uncommitted.
    const bool written = withErrCenter([&] {
        stale.reset();
        // The business log is read before the unit, the claims and the
        // host's refund inside it.
        basis_.readLog();
        UnitOfWork work(correction::writeConnection());
        stale = basis_.refusal(windowTitle());
        if (!stale) stale = basis_.balanceRefusal(patient_, sheet_.mcur冲预交额, windowTitle());
        if (stale) return;
        ExecuteProcedure(gstrSQL, windowTitle());
        work.commit();
    });
    // A stale read closes the dialog unsaved and flags the refusal so the opener refreshes what it
    // shows.
    if (stale) {
        ui::MsgBox(*stale, ui::vbExclamation, gstrSysName, this);
        refused_ = true;
        ui::WorkInProgress::atEnd(this, [this] { unload(false); });
        return;
    }
    // Closes once the in-progress hold ends, reporting whether the write went through.
    ui::WorkInProgress::atEnd(this, [this, written] { unload(written); });
}

// ---------------------------------------------------------------- boxes

bool frmMedicareBalance::eventFilter(QObject* watched, QEvent* e) {
    // Controls that are not line edits go to the base filter. A key that keyAscii maps to 0 is not
    // filtered.
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QDialog::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        const int key = ui::keyAscii(static_cast<QKeyEvent*>(e));
        if (key == 0) return false;
        if (box == txt预交冲款_) return depositKey(key);
        if (box == txt缴款_) return cashKey(key);
        if (box == txtTmp_) return editorKey(key);
    } else if (e->type() == QEvent::FocusIn) {
        // Entering either money box selects its text, so typing replaces it.
        if (box == txt预交冲款_ || box == txt缴款_) box->selectAll();
    } else if (e->type() == QEvent::FocusOut) {
        // The dialog's own message box taking the focus, or the dialog
        // closing, is no leaving.  The in-cell editor commits on its own.
        const auto* f = static_cast<QFocusEvent*>(e);
        if (mblnUnload || !correction::isLeaving(f, this, cmdCancel_)) return false;
        if (box == txt预交冲款_) {
            // The deposit box is checked on leaving only when its text differs from the last
            // accepted one. The mouse reason is passed on so a refusal can keep the box focused.
            if (box->text() != depositAccepted_) depositValidate(f->reason() == Qt::MouseFocusReason);
        } else if (box == txt缴款_) {
            // Leaving the tender box rewrites it with two decimals, e.g. "5" becomes the money2
            // form of 5.
            box->setText(money2(readAmount(box->text())));
        }
    }
    return false;
}

// Enter acts as Tab (PressKey 9). Any other key is swallowed when amountKeyRefused says so.
bool frmMedicareBalance::depositKey(int key) {
    if (key == 13) {
        CreateServiceComponents();
        gobjCommFun->PressKey(9);
        return true;
    }
    return ui::amountKeyRefused(key, txt预交冲款_->text());
}

// The deposit offset box's text checked against the last accepted offset:
// taken (the sums follow) or refused (the box keeps the focus, selected, and
// the accepted offset stays in force).
bool frmMedicareBalance::depositValidate(bool leftByMouse) {
    // The message box can take the focus and fire another FocusOut; validating_ stops the check
    // from re-entering.
    if (validating_) return false;
    validating_ = true;
    const correction::DepositCheck d = sheet_.checkDeposit(txt预交冲款_->text(), depositAccepted_);
    // The box shows the check's resulting text, limited to 10 characters.
    ui::setLimitedText(txt预交冲款_, d.text, 10);
    if (d.message) {
        ui::MsgBox(*d.message, ui::vbInformation, gstrSysName, this);
        correction::keepRefused(txt预交冲款_, leftByMouse);
    } else {
        // Recorded even when the offset did not change, so leaving again with the same text skips
        // the check.
        depositAccepted_ = d.text;
        if (d.taken) {
            ReCalcMoney(true);
            refreshPay();
        }
    }
    validating_ = false;
    return !d.message;
}

// Enter with a zero tender writes 0.00. A tender that tenderShort finds short is refused with the
// box reselected; otherwise Enter acts as Tab.
bool frmMedicareBalance::cashKey(int key) {
    if (key == 13) {
        if (vb::Val(txt缴款_->text()) == 0) txt缴款_->setText(QStringLiteral("0.00"));
        if (correction::tenderShort(txt缴款_->text(), txt找补_->text())) {
            ui::MsgBox(correction::tenderShortMessage(), ui::vbInformation, gstrSysName, this);
            txt缴款_->setFocus();
            txt缴款_->selectAll();
            return true;
        }
        CreateServiceComponents();
        gobjCommFun->PressKey(9);
        return true;
    }
    return ui::amountKeyRefused(key, txt缴款_->text());
}

// ---------------------------------------------------------------- grid editing

bool frmMedicareBalance::editable() const {
    // Only data rows 1 to rowCount−1, the amount or number column, a closed editor and a row that
    // is not insurance can be edited.
    const int r = mshBalance_->Row(), c = mshBalance_->Col();
    if (r < 1 || r >= sheet_.rowCount() || (c != 1 && c != 2) || editor_->isOpen()) return false;
    return !sheet_.rows[std::size_t(r)].isInsurance();
}

// Amounts take at most 10 characters and are right-aligned; numbers take at most 30 characters.
void frmMedicareBalance::openEditor(const QString& text, bool selectAll) {
    const bool amount = mshBalance_->Col() == 1;
    editor_->setTypingLimit(amount ? 10 : 30, gstrSysName);
    ui::setTextRule(txtTmp_, correction::cellRule(amount));
    txtTmp_->setAlignment((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    QPalette p = txtTmp_->palette();
    p.setColor(QPalette::Base, Qt::white);
    txtTmp_->setPalette(p);
    editor_->open(mshBalance_, text, selectAll);
}

void frmMedicareBalance::hideEditor() {
    editor_->close();
}

// Returns true to swallow the key. Enter commits the editor's text as Enter would, and Esc drops
// what was typed.
bool frmMedicareBalance::editorKey(int key) {
    const bool amount = editor_->col() == 1;
    if (key == 13) {
        editor_->commitPending(true);
        return true;
    }
    if (key == 27) {  // Esc abandons what was typed, an amount or a number
        hideEditor();
        mshBalance_->setFocus();
        return true;
    }
    if (amount) {
        // A second point is swallowed, e.g. '.' after "12.5"; the first one passes.
        if (key == '.') return txtTmp_->text().contains(u'.');
        return !(key == 8 || isDigit(key) || key == '-');
    }
    if (key == '\'' || key == '|' || key == ',') {
        ui::Beep();
        return true;
    }
    // Lower-case letters are inserted upper-cased by hand and the original key is swallowed, so
    // numbers are stored in upper case.
    if (key >= 32) {
        const QString upper = QString(QChar(key)).toUpper();
        if (upper != QString(QChar(key))) {
            txtTmp_->insert(upper);
            return true;
        }
    }
    return false;
}

// The editor's text processed as Enter processes it, into the cell the
// editor was opened over; `enter` also moves the focus back to the grid and
// on from that cell to the next row (leaving the editor goes where the
// operator went).  False when the text was refused.
bool frmMedicareBalance::commitEditor(bool enter) {
    // The editor keeps the row it was opened over, which may differ from the grid's current row. A
    // row out of range commits nothing and counts as accepted.
    const int r = editor_->row();
    const QString text = txtTmp_->text();
    if (r < 1 || r >= sheet_.rowCount()) return true;
    if (enter) {
        // With Enter, the cursor returns to the edited cell so nextRow moves on from it.
        mshBalance_->setRow(r);
        mshBalance_->setCol(editor_->col());
    }
    if (editor_->col() == 2) {
        // Separators are checked again at commit; a refusal beeps and keeps the editor open.
        if (text.contains(u',') || text.contains(u'|') || text.contains(u'\'')) {
            ui::Beep();
            return false;
        }
        sheet_.commitNumber(r, text);
        mshBalance_->setTextMatrix(r, 2, text);
        moveOn(enter);
        return true;
    }
    switch (sheet_.commitAmount(r, text)) {
    case correction::AmountCommit::Refused:
        ui::MsgBox(QStringLiteral("请输入正确的数值。"), ui::vbInformation, gstrSysName, this);
        editor_->keepRefused();
        return false;
    case correction::AmountCommit::Unchanged:
        if (enter) mshBalance_->setFocus();
        hideEditor();
        return true;
    case correction::AmountCommit::Written:
        // The default row's own amount is not absorbed by itself.
        mshBalance_->setTextMatrix(r, 1, sheet_.rows[std::size_t(r)].amount);
        if (enter) mshBalance_->setFocus();
        hideEditor();
        // Editing any other row lets the default row absorb, e.g. row 2 edited with default row 1
        // gives ReCalcMoney(true). Editing the default row itself only recomputes.
        ReCalcMoney(r != sheet_.mint缺省行);
        if (enter) nextRow();
        return true;
    }
    return false;
}

void frmMedicareBalance::moveOn(bool enter) {
    if (enter) mshBalance_->setFocus();
    hideEditor();
    if (enter) nextRow();
}

// Enter on the name column moves to the amount column of the same row; on the other columns it
// moves on to the next row.
void frmMedicareBalance::enterOnGrid() {
    if (mshBalance_->Col() == 0) {
        mshBalance_->setCol(1);
        return;
    }
    nextRow();
}

void frmMedicareBalance::nextRow() {
    const int row = mshBalance_->Row();
    // On the last row Enter leaves the grid as Tab does.
    if (row >= mshBalance_->Rows() - 1) {
        CreateServiceComponents();
        gobjCommFun->PressKey(9);
        return;
    }
    const int next = row + 1;
    mshBalance_->setRow(next);
    mshBalance_->setCol(1);
    // Bring the new row to the bottom of the visible rows when it is below them.
    const int height = mshBalance_->height() * 15;
    const int f0 = height / std::max(mshBalance_->RowHeight(0), 1);
    const int f1 = height / std::max(mshBalance_->RowHeight(1), 1);
    if (next - f0 + 2 > 1) mshBalance_->setTopRow(std::clamp(next - f1 + 2, 1, mshBalance_->Rows() - 1));
}

}  // namespace kv::settlements
