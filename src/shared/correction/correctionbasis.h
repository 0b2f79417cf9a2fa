#pragma once
// What a correction dialog read of its checkout, and the write-back's check
// that it still stands.  Several cashiers work on one database: while one
// dialog is open another desk may correct the same checkout, reverse its
// settlement, tie a deposit the dialog offers to another checkout, use up a
// remainder or spend the patient's deposit balance.  The dialog keeps, at
// its opening, the checkout's check rows (医保核对表) and payment lines
// (病人预交记录 of the checkout: method, amount, number, deposit ties); its
// write-back, inside its own unit of work and before its first write, asks
// refusal() and writes nothing when it answers.
#include <QString>
#include <optional>
#include <vector>

#include "platform/core/currency.h"
#include "platform/hostdb/connection.h"
#include "shared/loadedrows.h"

namespace kv::correction {

// The connection a write-back's unit of work runs on (the thread's host
// connection); raises kv::Error when there is none.
ConnectionPtr writeConnection();

// "此次结算已经冲销，不能校正！"
QString reversedMessage();
// Whether the settlement of the checkout was reversed: a settlement record
// of it carries 冲销ID, or is itself a reversal (a negative total).  Raises
// kv::Error.
bool IsReversed(long checkout, const QString& title);

// A deposit offset the write-back ties to the checkout: a deposit line by
// its ID, or (ID 0) the remainder of bill `no` under `method` that other
// checkouts left.
struct DepositTie {
    long id = 0;
    QString no;
    long state = 0;
    QString method;
    Currency offset;
};

// "预交单[<NO>]已有<held>被其他结帐单使用，本次最多冲预交<left>，请刷新后重新输入。"
QString overusedMessage(const QString& no, Currency heldElsewhere, Currency left);

class CorrectionBasis {
public:
    // At the opening: keeps the checkout's check rows and payment lines.
    // Raises kv::Error.
    void read(long checkout, const QString& title);

    // Inside the write-back's unit of work, before its first write: the
    // message that refuses the write-back (the settlement reversed; the
    // check rows or settlement lines no longer as read: another desk
    // corrected it; only a deposit line of the checkout moved: that deposit
    // bill changed), none when it may go on.  Raises kv::Error.
    std::optional<QString> refusal(const QString& title) const;

    // Outpatient: the patient's deposit balance (预交余额 less 费用余额)
    // covers the rise of the offset, the new offset less what the checkout
    // holds now (an offset left as it was never needs more).
    std::optional<QString> balanceRefusal(long patient, Currency offset, const QString& title) const;

    // Inpatient: each deposit tied by ID is free or already tied to this
    // checkout; no deposit is used beyond what was paid in: the offsets of
    // a deposit tied by ID stay within its 金额 less the share other
    // checkouts hold of it, and each remainder still holds what is tied to
    // it under its method (overusedMessage).
    std::optional<QString> depositRefusal(long patient, const std::vector<DepositTie>& ties,
                                          const QString& title) const;

private:
    static QString depositLinesStatement();
    QString changedDepositBill(const QString& title) const;

    long checkout_ = 0;
    LoadedRows checkRows_;
    LoadedRows paymentLines_;  // the settlement lines (neither deposit nor deposit offset)
    LoadedRows depositLines_;  // the deposits tied to the checkout and its offset lines
};

}  // namespace kv::correction
