#pragma once
// The inpatient checkout correction as numbers: the deposit rows and the
// settlement-method rows of the two grids, the totals (CalcMoney with
// SumMoney), the commits of the in-cell editor and the write-back's
// strings.  The dialog (frmMedicareReckoning) shows this state; nothing here
// touches a widget.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/recordset.h"
#include "shared/correction/correctionbasis.h"

namespace kv::correction {

// A row of mshDeposit (row 0 is the heading).
struct DepositRow {
    QString id;       // column 0 (hidden): 病人预交记录.ID, "0" for a remainder; "" = no deposits
    QString no;       // column 1
    QString date;     // column 2, yyyy-MM-dd
    QString method;   // column 3
    QString balance;  // column 4 余额
    QString offset;   // column 5 冲预交
    long state = 0;   // RowData: 记录状态
};

// A row of mshMoney (row 0 is the heading).
struct MoneyRow {
    QString name;    // column 0
    QString amount;  // column 1
    QString number;  // column 2
    int nature = 1;  // RowData: 结算方式.性质
    bool isInsurance() const { return nature == 3 || nature == 4; }
};

// A line the checkout holds at the opening (病人预交记录 of the checkout):
// a deposit tied to it (记录性质 1), its share of a remainder (11) or a
// settlement line (2).
struct HeldLine {
    QString id;
    int nature = 0;    // 记录性质
    long state = 0;    // 记录状态
    QString no;
    QString method;
    Currency amount;   // 冲预交
    QString number;    // 结算号码
    int methodNature = 0;  // 结算方式.性质, 0 when the method is not set up
};

// The four sums of the two grids.
struct GridSums {
    Currency depositBalance;  // 余额 of every deposit row
    Currency depositOffset;   // 冲预交 of every deposit row
    Currency amountDue;       // numeric amounts of the non-insurance settlement rows
    Currency grandTotal;      // deposit offsets + numeric amounts of every settlement row
};

// What the editor did with a text on Enter.  NoDeposit: an offset other than
// 0 typed into the empty row of a patient without deposits (the cell stays
// empty).
enum class CellCommit { Refused, Unchanged, Written, NoDeposit };
inline QString noDepositMessage() { return QStringLiteral("病人没有可冲的预交款，冲预交只能为0！"); }

class ReckoningSheet {
public:
    // --- opening values ---
    long mlng结帐ID = 0;
    long mlng病人ID = 0;
    QString mstr保险结算;
    // The methods of 保险结算串's items as stored, one per item; empty when
    // the string was given without them.
    QStringList insuranceMethods;
    // The paying unit of the checkout's insurance line: its 缴款单位,
    // 单位开户行 and 单位帐号 as stored (" " for an empty one), joined by ",".
    QString mstr保险信息;
    // The checkout's lines at the opening (loadHeld).
    std::vector<HeldLine> held;
    Currency mcur结帐金额;
    int mintInsure = 0;
    QString mstr缺省金额位数 = QStringLiteral("0.00");
    int mbyt缺省分币方式 = 0;

    // --- set-up values ---
    bool mbln分币处理 = true;
    int mint缺省行 = 0;
    Currency mcur医保支付;
    Currency mcur误差;

    std::vector<DepositRow> deposits{DepositRow{}, DepositRow{}};  // heading + one empty row
    std::vector<MoneyRow> money{MoneyRow{}};                         // heading

    QStringList loadMessages;
    bool okHidden = false;

    // Deposit rows from Get预交记录 (ID, 记录状态, NO, 日期, 结算方式, 金额).
    // A deposit is offered only for what this checkout may use of it: where
    // other checkouts hold a share of a deposit listed by its ID (the
    // remainder rows of its bill, state and method net below nothing), the
    // deposit's 余额 is its 金额 less that share and those rows are not
    // listed, so that 预交余额 counts the share once.
    void loadDeposits(const RecordsetPtr& rs);
    // Settlement rows from the method query and the checkout applications.
    void loadMethods(const RecordsetPtr& methods, const RecordsetPtr& applications);
    // The checkout's lines (ID, 记录性质, 记录状态, NO, 结算方式, 冲预交,
    // 结算号码, 性质 of the method).
    void loadHeld(const RecordsetPtr& rs);

    bool hasDeposits() const { return deposits.size() > 1 && !deposits[1].id.isEmpty(); }
    GridSums SumMoney() const;
    Currency Get现金金额() const;
    // What the checkout holds of the cash row's method already, and the cash
    // to take (positive) or pay out (negative) now: the cash row less it.
    Currency heldCash() const;
    Currency cashNow() const { return Get现金金额() - heldCash(); }
    // What the checkout holds of deposits no row of the deposit grid lists
    // (a deposit of a method the grid leaves out stays tied and counts).
    Currency heldUnlisted() const { return heldUnlisted_; }

    // The totals procedure.  At the opening (`blnInit`) every row starts
    // from what the checkout holds (startFromHeld) and the default row
    // absorbs the difference as after an edit.  `absorb`: after an edit,
    // whether the default row may take the difference (not when the
    // settlement grid is active on the default row).  Returns whether the
    // difference was absorbed.
    bool CalcMoney(bool blnInit, bool absorb = true);
    QString marginText() const { return margin_; }
    QString marginTooltip() const;

    // Commits of the editor.
    CellCommit commitMoneyAmount(int row, const QString& text);
    CellCommit commitMoneyNumber(int row, const QString& text);
    // An offset is capped at the row's 余额 and at what 预交余额 leaves
    // beside the other rows' 冲预交.
    CellCommit commitOffset(int row, const QString& text);

    QString settlementString() const;  // 结帐结算串
    // 冲预交串.  An item of ID 0 of a bill that has more than one remainder
    // row carries a fifth field, the method its row showed, so that the
    // offset stays with the remainder of its own method.
    QString depositString() const;
    // The methods the write-back sends as keys (结帐结算串's and the fifth
    // fields of 冲预交串), as stored.
    QStringList sentMethods() const;
    // The 冲预交 of every deposit row, in order (none without deposits).
    std::vector<Currency> depositOffsets() const;
    // The deposit offsets the write-back ties (the rows with an offset).
    std::vector<DepositTie> depositTies() const;
    // The refusal of a write-back whose paying unit holds the strings'
    // separator "|" (it travels as stored, as a method name does).
    std::optional<QString> unitRefusal() const;
    // The write-back call; `errorNo` is the drawn bill number ("" when none).
    QString callText(const QString& errorNo, const QString& tendered, const QString& change) const;

private:
    void foldSharesHeldElsewhere();
    // Each row set to what the checkout holds: a deposit row its tie or its
    // share of the remainder, a settlement row (not insurance) the sum of
    // the checkout's lines of its method with their number; a method the
    // checkout holds without a row gets one.
    void startFromHeld();
    // Whether the deposit row stood at the opening as the checkout held it
    // and was listed with an offset (a freed one is sent with 0).
    bool heldAtOpening(std::size_t row) const;

    QString margin_ = QStringLiteral("0.00");
    Currency heldUnlisted_;
    std::vector<bool> depositHeld_;  // per deposit row: held at the opening
};

// An amount text as the editor accepts it: an optional leading minus sign,
// digits and at most one decimal point.
bool isAmountText(const QString& text);

}  // namespace kv::correction
