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
#include "reversaldoubt.h"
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

// "结帐单[<id>]的医保冲销正在进行或尚未补写完成，不能校正，请稍后刷新再试。"
QString reversalPendingMessage(long checkout);
// The first of the two looks at a reversal of the checkout that stands or
// waits to be completed, made before any unit: whether the business log
// holds an open reversal of it (门诊冲销 or 住院结算冲销), in flight or not
// (a call standing at the centre, one whose desk was killed, one whose
// hospital side was given up after the centre's reply).
bool reversalLogged(long checkout);
// "结帐单[<id>]已有医院的退费记录，而医保中心尚未冲销，不能校正，请先再次办理门诊冲销。"
QString refundStandingMessage(long checkout);
// The second, inside the caller's unit on gcnOracle: the message that
// refuses a correction of the checkout for a reversal under way or owed.
// Another desk's live claim on the checkout (its reversal calling the
// centre) gives reversalPendingMessage; for an outpatient charge
// (保险结算记录.性质 1) only, a later checkout of the same bills, the
// host's refund written before the reversal's call and with nothing in
// flight, gives refundStandingMessage.  An inpatient checkout shares its
// bills with later checkouts of the stay (a line cancelled after it, a
// bill split between a mid-stay and the final checkout): that is no
// reversal.  Reads only (dead claims met stay for the next claim to
// remove), so it is asked outside a unit too.  Raises kv::Error.
std::optional<QString> reversalUnderway(long checkout, const QString& title);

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

// What the patient's deposits still hold free: their 金额 less what
// checkouts tie of them (记录性质 1 and 11, as the inpatient deposit grid
// counts them).  Raises kv::Error.
Currency freeDeposits(long patient, const QString& title);
// "病人[<name>]的预交余额不足"
QString depositShortMessage(const QString& patientName);
// The patient's name as the balance messages show it (the ID when the
// patient is not found).  Raises kv::Error.
QString patientName(long patient, const QString& title);

// The inpatient deposit grid's query (ID, 记录状态, NO, 日期, 结算方式, 金额)
// for checkout [1] of patient [2]: the deposits free or tied to the
// checkout, and what other checkouts left of the patient's deposits (ID 0).
QString depositGridStatement();
// The grid's 预交余额 as it stands now: the 金额 of every row of that query
// (a remainder below nothing included).  Raises kv::Error.
Currency depositBalance(long checkout, long patient, const QString& title);
// "预交余额只有<balance>，本次最多冲预交<left>，请刷新后重新输入。"
QString depositCapMessage(Currency balance, Currency left);

class CorrectionBasis {
public:
    // At the opening: keeps the checkout's check rows and payment lines.
    // Raises kv::Error.
    void read(long checkout, const QString& title);

    // Before the write-back's unit: reads the business log and the
    // in-doubt records of every machine for a reversal of the checkout that
    // refusal() then refuses (ReversalReading).
    void readLog();

    // Inside the write-back's unit of work, before its first write: the
    // message that refuses the write-back (the settlement reversed; its
    // reversal standing or waiting to be completed: logged or recorded in
    // doubt on any machine, as readLog() found it or as the records read
    // again, or claimed; an outpatient charge refunded by the host and not
    // yet reversed; the check rows or settlement lines no longer as read:
    // another desk corrected it; only a deposit line of the checkout moved:
    // that deposit bill changed), none when it may go on.  Raises kv::Error.
    std::optional<QString> refusal(const QString& title) const;

    // Outpatient: the patient's deposit balance (预交余额 less 费用余额)
    // and what the patient's deposits still hold free (freeDeposits) each
    // cover the rise of the offset, the new offset less what the checkout
    // holds now (an offset left as it was never needs more).  The patient is
    // named by name.
    std::optional<QString> balanceRefusal(long patient, Currency offset, const QString& title) const;

    // Inpatient: the offsets of the deposit grid stay within its 预交余额
    // as it stands now (depositBalance); `offsets` are the grid's rows'
    // 冲预交 in order (depositCapMessage names the last row that offsets).
    std::optional<QString> depositBalanceRefusal(long patient, const std::vector<Currency>& offsets,
                                                 const QString& title) const;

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
    ReversalReading reversal_;
    LoadedRows checkRows_;
    LoadedRows paymentLines_;  // the settlement lines (neither deposit nor deposit offset)
    LoadedRows depositLines_;  // the deposits tied to the checkout and its offset lines
};

}  // namespace kv::correction
