/*
 * Gathers what a settlement correction of one checkout rests on and refuses the correction once
 * that basis has moved. CorrectionBasis::read snapshots the checkout's 医保核对表 rows, its payment
 * lines and its deposit lines, and readLog loads the reversal's business-log state. Before a
 * write, refusal compares the snapshots with the stored rows and checks reversal and claim state
 * in a fixed order. balanceRefusal, depositBalanceRefusal and depositRefusal check that the
 * deposits the correction would offset are still free. Each check only reads and returns the
 * operator's message text; none writes.
 */
#include "correctionbasis.h"

#include <map>
#include <tuple>

#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"

namespace kv::correction {

namespace {

// A null recordset, an empty result or a null first value (a Sum over no rows) all give zero, so
// callers treat "no rows" as nothing held.
Currency amountOf(const RecordsetPtr& rs) {
    if (!rs || rs->recordCount() == 0) return Currency();
    rs->moveFirst();
    const Variant& v = rs->value(0);
    return v.isNothing() ? Currency() : v.toCurrency();
}

QString correctedByOtherDesk(long checkout) {
    return QStringLiteral("结帐单[") + QString::number(checkout) +
           QStringLiteral("]的结算结果已由其他操作员校正，请刷新后重试。");
}

QString depositBill(const QString& no) {
    return QStringLiteral("预交单[") + no + u']';
}

}  // namespace

// Raises ObjectClosed, with 校正 as its source, rather than handing out a null connection.
ConnectionPtr writeConnection() {
    if (!gcnOracle)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed, QStringLiteral("校正"));
    return gcnOracle;
}

QString reversedMessage() {
    return QStringLiteral("此次结算已经冲销，不能校正！");
}

// Either a 冲销ID or a negative 发生费用金额 alone marks the checkout as reversed.
bool IsReversed(long checkout, const QString& title) {
    RecordsetPtr rs = OpenRecordByPara(
        QStringLiteral("Select 1 From 保险结算记录 Where 记录ID=[1] And (冲销ID Is Not Null Or 发生费用金额<0)"), title,
        Variant(checkout));
    return rs->recordCount() > 0;
}

QString reversalPendingMessage(long checkout) {
    return QStringLiteral("结帐单[") + QString::number(checkout) +
           QStringLiteral("]的医保冲销正在进行或尚未补写完成，不能校正，请稍后刷新再试。");
}

// True at the first open intent of the checkout that is an outpatient or inpatient reversal.
bool reversalLogged(long checkout) {
    for (const journal::Intent& i : journal::openFor(checkout, 0, 0, true))
        if (i.what == QStringLiteral("门诊冲销") || i.what == QStringLiteral("住院结算冲销")) return true;
    return false;
}

QString refundStandingMessage(long checkout) {
    return QStringLiteral("结帐单[") + QString::number(checkout) +
           QStringLiteral("]已有医院的退费记录，而医保中心尚未冲销，不能校正，请先再次办理门诊冲销。");
}

std::optional<QString> reversalUnderway(long checkout, const QString& title) {
    // The money roads claim the original checkout (family 结帐单, its ID)
    // while their call stands and their hospital side is written.
    // Read only (dead claims stay for the next claim to remove): the window's
    // opening asks this outside any unit.
    if (callclaims::liveClaim(callclaims::checkout(checkout))) return reversalPendingMessage(checkout);
    // The host writes an outpatient refund as a checkout of the same bills
    // before it asks for the reversal; the reversal's record is written for
    // the newest of them.  Later checkouts of an inpatient checkout's bills
    // are the stay's own (a cancelled line, a bill split between a mid-stay
    // and the final checkout), never a refund.
    RecordsetPtr rs = OpenRecordByPara(
        QStringLiteral("Select 1 From 保险结算记录 Where 记录ID = [1] And 性质 = 1 And Exists (") +
            QStringLiteral("Select 1 From 病人费用记录 A, 病人费用记录 B Where A.NO = B.NO And A.记录性质 = B.记录性质 "
                           "And B.结帐ID = [1] And A.结帐ID > [1])"),
        title, Variant(checkout));
    // Example: checkout 100 of nature 1 whose bill also has a line in checkout 105 counts as a
    // standing refund and is refused.
    if (rs && rs->recordCount() > 0) return refundStandingMessage(checkout);
    return std::nullopt;
}

// A settled line counts only its 金额 less 冲预交, while an unsettled one counts its full 金额. Unsettled
// lines whose method has 性质 5 are left out; settled lines count whatever their method.
Currency freeDeposits(long patient, const QString& title) {
    return amountOf(OpenRecordByPara(
        QStringLiteral("Select Sum(Nvl(a.金额,0)-Case When a.结帐ID Is Null Then 0 Else Nvl(a.冲预交,0) End) As 余额 ") +
            QStringLiteral("From 病人预交记录 a Where a.病人ID=[1] And a.记录性质 In (1,11) And (a.结帐ID Is Not Null ") +
            QStringLiteral("Or a.结算方式 Not In (Select 名称 From 结算方式 Where 性质=5))"),
        title, Variant(patient)));
}

QString depositShortMessage(const QString& patientName) {
    return QStringLiteral("病人[") + patientName + QStringLiteral("]的预交余额不足");
}

// Falls back to the ID as text when the patient row is missing or its 姓名 is empty, so a message
// always names someone.
QString patientName(long patient, const QString& title) {
    RecordsetPtr rs = OpenRecordByPara(QStringLiteral("Select 姓名 From 病人信息 Where 病人ID=[1]"), title,
                                       Variant(patient));
    if (rs && rs->recordCount() > 0) {
        rs->moveFirst();
        if (!rs->value(0).isNothing() && !rs->value(0).toText().isEmpty()) return rs->value(0).toText();
    }
    return QString::number(patient);
}

// [1] is the checkout and [2] the patient. The first branch lists each line that is free or tied
// to this checkout, from bills whose such lines do not net to zero. The second branch folds each
// bill's lines held by other checkouts into one row with ID 0, carrying what they left. Ordering
// by ID puts those remainder rows first.
QString depositGridStatement() {
    return QStringLiteral("Select A.ID,A.记录状态,A.NO,A.收款时间 as 日期,A.结算方式,Nvl(A.金额,0) as 金额") +
           QStringLiteral(" From 病人预交记录 A,(") +
           QStringLiteral("Select NO,Sum(Nvl(A.金额,0)) as 金额 From 病人预交记录 A") +
           QStringLiteral(" Where (A.结帐ID Is Null Or A.结帐ID=[1]) And Nvl(A.金额, 0)<>0 And A.病人ID=[2]") +
           QStringLiteral(" Group by NO Having Sum(Nvl(A.金额,0))<>0") + QStringLiteral(") B") +
           QStringLiteral(" Where (A.结帐ID Is Null Or A.结帐ID=[1]) And Nvl(A.金额,0)<>0") +
           QStringLiteral(" And A.结算方式 Not IN(Select 名称 From 结算方式 Where 性质=5)") +
           QStringLiteral(" And A.NO=B.NO And A.病人ID=[2]") + QStringLiteral(" Union All") +
           QStringLiteral(" Select 0 as ID,记录状态,NO,收款时间 as 日期,结算方式,Sum(Nvl(金额,0)-Nvl(冲预交,0)) as 金额") +
           QStringLiteral(" From 病人预交记录") +
           QStringLiteral(" Where 记录性质 IN(1,11) And 结帐ID is Not NULL And 结帐ID<>[1] And Nvl(金额,0)<>Nvl(冲预交,0) And 病人ID=[2]") +
           QStringLiteral(" Having Sum(Nvl(金额,0)-Nvl(冲预交,0))<>0") + QStringLiteral(" Group by 记录状态,NO,收款时间,结算方式") +
           QStringLiteral(" Order by ID,日期,NO,结算方式");
}

// Each 金额 is rounded to two places away from zero before it is added, so the sum matches the
// amounts the grid shows.
Currency depositBalance(long checkout, long patient, const QString& title) {
    RecordsetPtr rs = OpenRecordByPara(depositGridStatement(), title, Variant(checkout), Variant(patient));
    Currency sum;
    if (rs && rs->recordCount() > 0)
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            if (!rs->value(5).isNothing()) sum += rs->value(5).toCurrency().roundedAwayFromZero(2);
    return sum;
}

// A negative remainder is shown as zero.
QString depositCapMessage(Currency balance, Currency left) {
    return QStringLiteral("预交余额只有") + balance.format(2) + QStringLiteral("，本次最多冲预交") +
           (left < Currency() ? Currency() : left).format(2) + QStringLiteral("，请刷新后重新输入。");
}

// All three snapshots are LoadedRows, whose unchanged() later re-reads the same statement. The
// deposit statement is shared so that changedDepositBill's fresh read lines up column for column.
void CorrectionBasis::read(long checkout, const QString& title) {
    checkout_ = checkout;
    checkRows_ = LoadedRows::read(
        QStringLiteral("Select 结算方式,金额 From 医保核对表 Where 结帐ID=[1] Order by 结算方式,金额"), title,
        {Variant(checkout)});
    paymentLines_ = LoadedRows::read(
        QStringLiteral("Select ID,记录性质,记录状态,结算方式,金额,冲预交,结算号码 From 病人预交记录 "
                       "Where 结帐ID=[1] And Nvl(记录性质,0) Not In (1,11) Order by ID"),
        title, {Variant(checkout)});
    depositLines_ = LoadedRows::read(depositLinesStatement(), title, {Variant(checkout)});
}

QString CorrectionBasis::depositLinesStatement() {
    return QStringLiteral("Select ID,NO,记录性质,记录状态,结算方式,金额,冲预交 From 病人预交记录 "
                          "Where 结帐ID=[1] And 记录性质 In (1,11) Order by ID");
}

// The bill of the first deposit line of the checkout that is no longer as
// read: one it held then and holds no more or differently, or one it holds
// now and did not then.
QString CorrectionBasis::changedDepositBill(const QString& title) const {
    const LoadedRows now = LoadedRows::read(depositLinesStatement(), title, {Variant(checkout_)});
    // Two rows match only when all seven columns agree in null-ness and, where not null, in text.
    auto same = [](const LoadedRows& a, long i, const LoadedRows& b, long j) {
        for (int f = 0; f < 7; ++f) {
            const Variant& x = a.value(i, f);
            const Variant& y = b.value(j, f);
            if (x.isNothing() != y.isNothing()) return false;
            if (!x.isNothing() && x.toText() != y.toText()) return false;
        }
        return true;
    };
    auto firstMissing = [&](const LoadedRows& from, const LoadedRows& in) -> std::optional<QString> {
        for (long i = 0; i < from.rowCount(); ++i) {
            bool found = false;
            for (long j = 0; j < in.rowCount() && !found; ++j) found = same(from, i, in, j);
            // The bill number is column 1; a null NO gives "".
            if (!found) return from.value(i, 1).isNothing() ? QString() : from.value(i, 1).toText();
        }
        return std::nullopt;
    };
    // Read-against-now finds lines removed or altered; the reverse direction finds lines newly
    // tied to the checkout.
    if (auto no = firstMissing(depositLines_, now)) return *no;
    if (auto no = firstMissing(now, depositLines_)) return *no;
    // Reached when each row finds a match both ways, as when only the count of identical rows
    // differs.
    return QString();
}

void CorrectionBasis::readLog() {
    reversal_.read(checkout_);
}

// Order of the checks: the reversed record, the reversal log outside and inside the unit, a live
// claim or a standing refund, the checkout's own rows, and only then the deposit lines.
std::optional<QString> CorrectionBasis::refusal(const QString& title) const {
    if (IsReversed(checkout_, title)) return reversedMessage();
    if (auto doubt = reversal_.refusal()) return doubt;
    if (auto doubt = reversal_.refusalInUnit()) return doubt;
    if (auto underway = reversalUnderway(checkout_, title)) return underway;
    if (!checkRows_.unchanged(title) || !paymentLines_.unchanged(title)) return correctedByOtherDesk(checkout_);
    // The checkout's own lines stand: a deposit line that moved was moved by
    // another desk's work on that deposit, and the refusal names it.
    if (!depositLines_.unchanged(title)) return ChangedByOtherDesk(depositBill(changedDepositBill(title)));
    return std::nullopt;
}

// Only a rise over what the checkout already offsets is checked. Example: 300 held now and an
// offset of 500 give a rise of 200. That is refused as changed when 预交余额 less 费用余额 is below 200,
// or as short when the free deposits are below 200. An offset of 300 or less is never refused.
std::optional<QString> CorrectionBasis::balanceRefusal(long patient, Currency offset, const QString& title) const {
    const Currency held = amountOf(OpenRecordByPara(
        QStringLiteral("Select Sum(冲预交) As 冲预交 From 病人预交记录 Where 结帐ID=[1] And 记录性质 In (1,11)"), title,
        Variant(checkout_)));
    const Currency rise = offset - held;
    if (rise <= Currency()) return std::nullopt;
    const Currency balance = amountOf(OpenRecordByPara(
        QStringLiteral("Select Nvl(预交余额,0)-Nvl(费用余额,0) As 余额 From 病人余额 Where 性质=1 And 病人ID=[1]"), title,
        Variant(patient)));
    if (balance < rise)
        return ChangedByOtherDesk(QStringLiteral("病人[") + patientName(patient, title) + QStringLiteral("]的预交余额"));
    if (freeDeposits(patient, title) < rise) return depositShortMessage(patientName(patient, title));
    return std::nullopt;
}

// Example: offsets 100, 0 and 80 against a grid balance of 150 give a total of 180, so the call
// refuses. The last nonzero offset is 80, and the message allows 150 − 100 = 50 for it.
std::optional<QString> CorrectionBasis::depositBalanceRefusal(long patient, const std::vector<Currency>& offsets,
                                                              const QString& title) const {
    Currency total;
    for (const Currency& o : offsets) total += o;
    if (total <= Currency()) return std::nullopt;
    const Currency balance = depositBalance(checkout_, patient, title);
    if (total <= balance) return std::nullopt;
    Currency last;
    for (const Currency& o : offsets)
        if (!o.isZero()) last = o;
    return depositCapMessage(balance, balance - (total - last));
}

QString overusedMessage(const QString& no, Currency heldElsewhere, Currency left) {
    return QStringLiteral("预交单[") + no + QStringLiteral("]已有") + heldElsewhere.format(2) +
           QStringLiteral("被其他结帐单使用，本次最多冲预交") + (left < Currency() ? Currency() : left).format(2) +
           QStringLiteral("，请刷新后重新输入。");
}

// A tie with ID 0 takes from a bill's remainder, the grid's ID-0 rows. Any other tie takes from
// one line, which must still exist and be free or tied to this checkout.
std::optional<QString> CorrectionBasis::depositRefusal(long patient, const std::vector<DepositTie>& ties,
                                                       const QString& title) const {
    // What the ties take of each deposit bill, state and method: by the
    // deposit's own lines (their 金额 in all) or of its remainder.
    struct Taken {
        Currency byId, ofRemainder, amount;
    };
    std::map<std::tuple<QString, long, QString>, Taken> keys;
    for (const DepositTie& t : ties) {
        // Ties are summed per bill, state and method, so two ties on one bill are checked together
        // against its limits.
        Taken& k = keys[{t.no, t.state, t.method}];
        if (t.id == 0) {
            k.ofRemainder += t.offset;
            continue;
        }
        RecordsetPtr rs = OpenRecordByPara(QStringLiteral("Select 结帐ID,Nvl(金额,0) As 金额 From 病人预交记录 Where ID=[1]"),
                                           title, Variant(t.id));
        if (rs->recordCount() == 0) return DeletedByOtherDesk(depositBill(t.no));
        rs->moveFirst();
        const Variant& tied = rs->value(0);
        // A line now tied to another checkout refuses as changed.
        if (!tied.isNothing() && tied.toLong() != checkout_) return ChangedByOtherDesk(depositBill(t.no));
        k.byId += t.offset;
        k.amount += rs->value(1).isNothing() ? Currency() : rs->value(1).toCurrency();
    }
    for (const auto& [key, taken] : keys) {
        const auto& [no, state, method] = key;
        // The lines of the bill other checkouts hold: what they left of it
        // and what they use.
        RecordsetPtr rs = OpenRecordByPara(
            QStringLiteral("Select Sum(Nvl(金额,0)-Nvl(冲预交,0)) As 余额,Sum(Nvl(冲预交,0)) As 冲预交 From 病人预交记录") +
                QStringLiteral(" Where 记录性质 In (1,11) And 结帐ID Is Not Null And 结帐ID<>[1] And 病人ID=[2]") +
                QStringLiteral(" And NO=[3] And 记录状态=[4] And 结算方式=[5]"),
            title, Variant(checkout_), Variant(patient), Variant(no), Variant(state), Variant(method));
        Currency leftElsewhere, usedElsewhere;
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            if (!rs->value(0).isNothing()) leftElsewhere = rs->value(0).toCurrency();
            if (!rs->value(1).isNothing()) usedElsewhere = rs->value(1).toCurrency();
        }
        // A share other checkouts hold beyond what the bill's other lines
        // left them comes off the deposit this checkout ties by its ID.
        const Currency heldOfOwn = leftElsewhere < Currency() ? Currency() - leftElsewhere : Currency();
        // Example: a line of 500 tied by ID, while the bill's lines held elsewhere net to −100.
        // heldOfOwn is then 100, so taking 450 by ID exceeds 400 and is refused with 400 as the
        // most.
        if (!taken.byId.isZero() && taken.byId > taken.amount - heldOfOwn)
            return overusedMessage(no, heldOfOwn, taken.amount - heldOfOwn);
        // Remainder ties are capped by what other checkouts left of the bill. The message names
        // what they use.
        if (!taken.ofRemainder.isZero() && taken.ofRemainder > leftElsewhere)
            return overusedMessage(no, usedElsewhere, leftElsewhere);
    }
    return std::nullopt;
}

}  // namespace kv::correction
