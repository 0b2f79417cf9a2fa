#pragma once
// The outpatient settlement correction as numbers: the settlement's state as
// it is loaded, the settlement-method rows of the grid, the recomputation
// that lets the default method absorb every difference, the deposit offset
// check, the commit of an amount typed into a row and the write-back's call
// text.  The dialog (frmMedicareBalance) shows this state and feeds it the
// operator's input; nothing here touches a widget.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/recordset.h"

namespace kv::correction {

// One payment line of the charge as 收费结算串 holds it.
struct PaymentLine {
    QString amount;  // the amount field as stored
    QString number;  // the number field as stored
};

// One row of the settlement-method grid mshBalance (row 0 is the heading).
struct BalanceRow {
    QString name;    // column 0: 结算方式.名称
    QString amount;  // column 1: the amount as text ("" = none)
    QString number;  // column 2: 结算号码
    int nature = 1;  // RowData: 结算方式.性质 (1 cash, 3/4 insurance)
    // The charge's payment lines of the method, in the order they were read.
    // A row of several lines shows their total and the first line's number.
    std::vector<PaymentLine> lines;
    // The cashier changed the row's amount or number.
    bool typed = false;
    bool isInsurance() const { return nature == 3 || nature == 4; }
};

// What an amount typed into a row did.
enum class AmountCommit {
    Refused,     // not a number: "请输入正确的数值。", the editor stays
    Unchanged,   // zero over an empty cell, or the amount the cell holds: editor closes, cell stays current
    Written,     // the cell was written (or cleared) and the sums recomputed: the cell moves on
};

// What the deposit offset box did with its text.
struct DepositCheck {
    std::optional<QString> message;  // a refusal (the box keeps the focus)
    QString text;                    // the box's text afterwards
    bool taken = false;              // the offset changed and the sums were recomputed
};

class BalanceSheet {
public:
    // --- the opening's state ---
    long mlng结帐ID = 0;
    Currency mcur实收金额;
    QString mstr收费误差 = QStringLiteral("0");
    Currency mcur冲预交额;
    QString mstr收费结算;
    QString mstr保险结算;
    Currency mcur预交余额;
    // The methods of 收费结算串's and 保险结算串's items as stored, one per
    // item (the strings carry a name's "|" in its safe form); empty when
    // the strings were given without them.
    QStringList chargeMethods;
    QStringList insuranceMethods;
    int mint病人险类 = 0;
    QString mstr缺省结算方式;
    QString mstr缺省金额位数 = QStringLiteral("0.00");
    int mbyt缺省分币方式 = 0;

    // --- the loading's state ---
    int mint缺省行 = 0;
    Currency mcur医保合计;
    bool mbln分币处理 = true;
    std::vector<BalanceRow> rows{BalanceRow{}};  // rows[0]: the heading row

    // The information messages of the loading (insurance method without a
    // charging application; insurance item naming no insurance method).
    QStringList loadMessages;
    // An insurance item names no insurance method: only Cancel is offered.
    bool okHidden = false;

    // A charge of several bills has its check rows on its last bill, with
    // the whole charge's pooled amount: the 统筹金额 item of 保险结算串 is
    // lowered by the pooled fund already recorded on the charge's other
    // bills (a negative result stays as it is).
    void lowerPooledByOtherBills(Currency recordedElsewhere);

    // Fills the rows from the settlement methods (编码, 名称, 性质, 缺省标志 in
    // list order) and the charging applications (应用场合, 结算方式), with
    // the two strings split; sets the default row and the insurance total.
    void loadRows(const RecordsetPtr& methods, const RecordsetPtr& chargingApplications);

    int rowCount() const { return int(rows.size()); }
    // Val of a row's amount cell.
    Currency amountOf(int row) const;
    // Sum of the rows that are not insurance rows.
    Currency nonInsuranceSum() const;
    // Amount of the cash row (the first row of nature 1), 0 when none.
    Currency cashAmount() const;
    // What the charge holds of the cash row's method already (its lines as
    // read), and the cash to take (positive) or pay out (negative) at this
    // correction: the cash row less it.
    Currency heldCash() const;
    Currency cashNow() const { return cashAmount() - heldCash(); }
    // The error as an amount.
    Currency errorAmount() const;

    // The recomputation: with `absorb` and a default row, the default row
    // takes the difference (the difference cent-rounded when the row is
    // cash and cent handling applies) and the error is rewritten.  Returns
    // the margin text for txtMargin ("0.00" when absorbing).
    QString ReCalcMoney(bool absorb);
    // Tooltip of txtPay after an absorbing recomputation.
    QString payTooltip() const;

    // An amount typed into the amount cell of `row` and confirmed by Enter.
    AmountCommit commitAmount(int row, const QString& text);
    // A settlement number typed into the number cell of `row` (the editor
    // has refused the separators already).
    void commitNumber(int row, const QString& text);

    // Validation of the deposit offset box; `previous` is its text when it
    // got the focus.
    DepositCheck checkDeposit(const QString& text, const QString& previous);

    // 收费结算串 from the rows: the non-insurance rows with an amount, as
    // name|shortest amount|number (" " when none), joined by "||".  A row of
    // several payment lines that the cashier left as it was gives its lines
    // as they were read; the default row, whose amount the recomputation
    // sets, is always one line.
    QString chargeString() const;
    // The methods of the lines the write-back sends (收费结算串's and
    // 保险结算串's), as stored.
    QStringList sentMethods() const;
    // The call text of the write-back.  `tendered` and `change` are the two
    // boxes' texts; they are added when the tendered amount is not 0 and
    // the cash of this correction is taken, not paid out.
    QString callText(const QString& tendered, const QString& change) const;
};

}  // namespace kv::correction
