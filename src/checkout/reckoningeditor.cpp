// The in-cell editor txtMoney shared by the two grids, and Enter on the grids.
#include "frmMedicareReckoning.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv::checkout {

using correction::CellCommit;
using correction::readAmount;

namespace {

void selectAll(QLineEdit* e) {
    CreateServiceComponents();
    gobjControl->TxtSelAll(e);
}

}  // namespace

bool frmMedicareReckoning::depositEditable() const {
    return mshDeposit_->Row() > 0 && mshDeposit_->Col() == mshDeposit_->Cols() - 1 && !editor_->isOpen();
}

bool frmMedicareReckoning::moneyEditable() const {
    const int r = mshMoney_->Row();
    if (r < 1 || r >= int(sheet_.money.size()) || mshMoney_->Col() < 1 || editor_->isOpen()) return false;
    return !sheet_.money[std::size_t(r)].isInsurance();
}

// The grid the editor was opened over (the settlement grid stands right of
// the deposit grid, so this is the editor's position told by its cell).
bool frmMedicareReckoning::editorOnMoney() const {
    return editor_->grid() == mshMoney_;
}

void frmMedicareReckoning::openEditor(ui::FlexGrid* grid, const QString& text, bool selectAllText) {
    ui::setTextRule(txtMoney_, correction::cellRule(grid != mshMoney_ || mshMoney_->Col() != 2));
    if (grid == mshMoney_) {
        const bool amount = mshMoney_->Col() == 1;
        editor_->setTypingLimit(amount ? 10 : 30, gstrSysName);
        txtMoney_->setAlignment((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    } else {
        txtMoney_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // the length stays as it was
    }
    // Over a cell narrower than 60 twips the editor takes the cell's width.
    editor_->open(grid, text, selectAllText, 60);
}

void frmMedicareReckoning::hideEditor() {
    editor_->close();
}

bool frmMedicareReckoning::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt缴款_) {
        if (e->type() == QEvent::KeyPress) {
            const int key = ui::keyAscii(static_cast<QKeyEvent*>(e));
            return key != 0 && cashKey(key);
        }
        if (e->type() == QEvent::FocusIn) selectAll(txt缴款_);
        if (e->type() == QEvent::FocusOut && correction::isLeaving(static_cast<QFocusEvent*>(e), this))
            txt缴款_->setText(correction::money2(readAmount(txt缴款_->text())));
        return false;
    }
    if (watched == txtMoney_) {
        if (e->type() == QEvent::KeyPress) {
            const int key = ui::keyAscii(static_cast<QKeyEvent*>(e));
            return key != 0 && editorKey(key);
        }
        return false;  // leaving it commits through the editor's own watch
    }
    return QDialog::eventFilter(watched, e);
}

bool frmMedicareReckoning::editorKey(int key) {
    if (key == 13) {
        editor_->commitPending(true);
        return true;
    }
    const bool numberColumn = editorOnMoney() && editor_->col() == 2;
    if (key == '.' && txtMoney_->text().contains(u'.')) {
        ui::Beep();
        return true;
    }
    if (numberColumn) {
        if (QStringLiteral("'|,").contains(QChar(key))) {
            ui::Beep();
            return true;
        }
    } else if (!(key == 8 || QStringLiteral("0123456789.-").contains(QChar(key)))) {
        ui::Beep();
        return true;
    }
    if (key >= 32) {
        const QString upper = QString(QChar(key)).toUpper();
        if (upper != QString(QChar(key))) {
            txtMoney_->insert(upper);
            return true;
        }
    }
    return false;
}

// The editor's text processed as Enter processes it: written into the cell
// the editor was opened over, the totals recomputed (the default row
// absorbing unless the amount was its own) and, for Enter (`enter`), the
// focus and the cursor moved on from that cell.  Leaving the editor commits
// the same way and leaves the focus where the operator took it.  False when
// the text was refused.
bool frmMedicareReckoning::commitEditor(bool enter) {
    const QString text = txtMoney_->text();
    const int r = editor_->row();
    if (editorOnMoney()) {
        if (r < 1 || r >= int(sheet_.money.size())) return true;
        if (enter) {
            mshMoney_->setRow(r);
            mshMoney_->setCol(editor_->col());
        }
        if (editor_->col() == 2) {
            if (sheet_.commitMoneyNumber(r, text) == CellCommit::Refused) return false;
            mshMoney_->setTextMatrix(r, 2, sheet_.money[std::size_t(r)].number);
            if (enter) mshMoney_->setFocus();
            hideEditor();
        } else {
            const CellCommit c = sheet_.commitMoneyAmount(r, text);
            if (c == CellCommit::Refused) {
                editor_->keepRefused();
                ui::Beep();
                return false;
            }
            if (enter) mshMoney_->setFocus();
            hideEditor();
            if (c == CellCommit::Written) {
                mshMoney_->setTextMatrix(r, 1, sheet_.money[std::size_t(r)].amount);
                CalcMoney(false, r == sheet_.mint缺省行);
            }
        }
        if (enter) leaveMoney();
    } else {
        if (enter) {
            mshDeposit_->setRow(r);
            mshDeposit_->setCol(editor_->col());
        }
        const CellCommit c = sheet_.commitOffset(r, text);
        if (c == CellCommit::Refused) {
            editor_->keepRefused();
            ui::Beep();
            return false;
        }
        if (enter || c == CellCommit::NoDeposit) mshDeposit_->setFocus();
        hideEditor();
        if (c == CellCommit::NoDeposit) {
            ui::MsgBox(correction::noDepositMessage(), ui::vbInformation, gstrSysName, this);
            return true;
        }
        if (c == CellCommit::Written) {
            mshDeposit_->setTextMatrix(r, 5, sheet_.deposits[std::size_t(r)].offset);
            CalcMoney(false);
        }
        if (enter) {
            if (r >= mshDeposit_->Rows() - 1) {
                mshMoney_->setFocus();
            } else {
                scrollTo(mshDeposit_, r + 1);
                mshDeposit_->setCol(mshDeposit_->Cols() - 1);
            }
        }
    }
    if (vb::Val(txt缴款_->text()) > 0) cashChanged();
    return true;
}

// Navigation of the settlement grid after a commit.
void frmMedicareReckoning::leaveMoney() {
    const int r = mshMoney_->Row();
    if (r >= mshMoney_->Rows() - 1) {
        if (correction::tenderAsked(sheet_.cashNow()) && txt缴款_->isVisible())
            txt缴款_->setFocus();
        else if (cmdOK_->isVisible() && cmdOK_->isEnabled())
            cmdOK_->setFocus();
        return;
    }
    if (sheet_.money[std::size_t(r)].nature == 2 && mshMoney_->Col() == 1) {
        mshMoney_->setCol(2);
        return;
    }
    scrollTo(mshMoney_, r + 1);
    mshMoney_->setCol(1);
}

void frmMedicareReckoning::moneyEnter() {
    if (mshMoney_->Col() == 0) {
        mshMoney_->setCol(1);
        return;
    }
    leaveMoney();
}

void frmMedicareReckoning::depositEnter() {
    const int r = mshDeposit_->Row();
    if (mshDeposit_->Col() == 0) {
        mshDeposit_->setCol(1);
    } else if (r < mshDeposit_->Rows() - 1) {
        scrollTo(mshDeposit_, r + 1);
        mshDeposit_->setCol(mshDeposit_->Cols() - 1);
    } else {
        CreateServiceComponents();
        gobjCommFun->PressKey(9);
    }
}

void frmMedicareReckoning::scrollTo(ui::FlexGrid* grid, int row) {
    grid->setRow(row);
    const int height = grid->height() * 15;
    const int h0 = height / std::max(grid->RowHeight(0), 1);
    const int h1 = height / std::max(grid->Rows() > 1 ? grid->RowHeight(1) : grid->RowHeight(0), 1);
    if (row - h0 + 2 > 1) grid->setTopRow(std::clamp(row - h1 + 2, 1, grid->Rows() - 1));
}

}  // namespace kv::checkout
