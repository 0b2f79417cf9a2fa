#pragma once
// The settlement record and the check record of every insurance settlement
// and reversal, outpatient and inpatient.
//
// The settlement record is one row of 保险结算记录 written by the host's
// procedure kv_保险结算记录_insert with positional arguments: 32 for a
// settlement or an outpatient reversal, 30 for the placeholder of an
// outpatient bill that is not the last of its charge, 26 for an inpatient
// reversal.  The check record is a row of 医保核对表 written by
// kv_医保核对表_Insert(结帐ID, '核对串') when the centre settled another amount
// than it pre-settled.
//
// Every value reaches the call text in a checked written form (CallArg):
// numbers as plain digits, amounts as plain decimals (amounts from the
// centre are checked to be decimal numbers first), texts between apostrophes
// with inner apostrophes doubled, NULL as the bare word.
//
// Usage by a settling transaction (after the centre accepted):
//     settlement::SettledValues v;  …fill…
//     v.校正 = settlement::AmountsDiffer(reply.value(0), presettled);
//     if (v.校正) { strAdvance = settlement::核对串(reply.value(1));
//                   settlement::WriteCheckRecord(checkout, strAdvance, title); }
//     settlement::WriteSettlementRecord(settlement::SettledRecord(v), title);
// Builders and writers raise kv::Error (a non-numeric centre amount, a
// database failure); the caller's error handling decides what follows.
#include "platform/core/currency.h"
#include "platform/core/recordset.h"
#include "shared/trace/journal.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv::settlement {

// One argument of a stored-procedure call text, in its written form.
class CallArg {
public:
    CallArg() = default;  // NULL
    static CallArg Null() { return {}; }
    static CallArg Number(long long value);
    // Plain decimal without group separators or trailing zeros: 100, -12.5, 0.
    static CallArg Amount(Currency value);
    // An amount as the centre returned it: cut at its first zero character,
    // trimmed, and written as received.  Raises kv::Error (type mismatch)
    // unless it is a plain decimal number (optional sign, digits, optional
    // point and digits).
    static CallArg CentreAmount(const QString& text);
    // Between apostrophes, inner apostrophes doubled.
    static CallArg Text(const QString& value);

    const QString& written() const { return written_; }
    bool operator==(const CallArg&) const = default;

private:
    explicit CallArg(QString written) : written_(std::move(written)) {}
    QString written_ = QStringLiteral("NULL");
};

// Whether `text` (cut at its first zero character and trimmed) is a plain
// decimal number as CentreAmount accepts it.
bool IsDecimalText(const QString& text);

// The positional arguments of kv_保险结算记录_insert (args[0] is position 1).
struct RecordArgs {
    std::vector<CallArg> args;
    // "kv_保险结算记录_insert(a1,a2,…)".
    QString callText() const;
};

// A settlement the centre accepted, as a settling transaction records it.
struct SettledValues {
    int 性质 = 1;                       // position 1: 1 outpatient, 2 inpatient
    long long 结帐ID = 0;               // position 2
    int 险类 = 0;                       // position 3
    long long 病人ID = 0;               // position 4
    // The centre's settlement reply split at "|": fields 0 to 4 go to
    // positions 14, 18, 21, 20, 19 (total, pooled, personal account,
    // civil-servant subsidy, serious-illness subsidy), each checked.
    QStringList reply;
    QString 支付顺序号;                  // position 22 (outpatient: gstr就诊流水号; inpatient: HIS流水号)
    std::optional<long long> 主页ID;    // position 23 (outpatient: none → NULL; inpatient: glng主页ID)
    QString 备注;                        // positions 25 and 28 (outpatient: 医保号; inpatient: IC卡信息)
    bool 校正 = false;                   // position 26: a check record was written
    int 医疗类别 = 1;                    // position 29 (outpatient: gint就诊类型; inpatient: 2)
};

// The values both kinds name alike: the kind, the checkout, the class, the
// patient, the centre's reply, the serial and the remark.
SettledValues Settled(int 性质, long long checkout, int insure, long long patient, const QStringList& reply,
                      const QString& serial, const QString& remark);

// The year of the database server's date (gobjDatabase->Currentdate()).
int ServerYear();

// Position 5 of every record is the year of the database server's date
// (gobjDatabase->Currentdate()).  The builders leave it to the write:
// WriteSettlementRecord takes it from the date of the write itself, so
// a record written after midnight of 31 December belongs to the new year
// however long it waited (a record built before its centre call, a write
// retried after a lock or a question).

// The 32 arguments of a settled record.  Filled here: position 5 left to
// the write (the year above), 6–9 zeros, 10
// NULL, 11 gint外伤, 12–13 zeros, 15–17 zeros, 24 NULL, 27 the workstation
// name, 30 gstr结算附加, 31 glng病种ID, 32 gstr慢病病种 (this thread's state).
// Raises kv::Error when a reply field 0–4 is missing or not a decimal number.
RecordArgs SettledRecord(const SettledValues& v);

// The 30 arguments of the placeholder of an outpatient bill that is not the
// last of its charge: no amounts, the visit serial and the remark.
RecordArgs PlaceholderRecord(long long 结帐ID, int 险类, long long 病人ID, const QString& 支付顺序号,
                             const QString& 备注);

// The 32 arguments of an outpatient reversal of `reversed` (the current row
// of a recordset over 保险结算记录): amounts negated (an empty amount 0),
// 支付顺序号 and 备注 NVL'ed to "0", 医疗类别 NVL'ed to 0, 校正 0, and this
// thread's gint外伤, gstr结算附加, glng病种ID, gstr慢病病种.
RecordArgs OutpatientReversalRecord(long long 结帐ID, int 险类, long long 病人ID, const Recordset& reversed);

// The 26 arguments of an inpatient reversal of `reversed` (current row of a
// recordset over 保险结算记录): 1 = 2, 2 结帐ID, 3 险类, 4 病人ID of the
// record, 5 year, 6–9 zeros, 10 NULL, 11–13 zeros, 14 −发生费用金额,
// 15 −全自付金额, 16 0, 17 −进入统筹金额, 18 −统筹报销金额, 19 −大病自付金额,
// 20–21 zeros, 22 支付顺序号 as stored ('' when NULL), 23 主页ID, 24 NULL,
// 25 备注 ('' when NULL), 26 0.
RecordArgs InpatientReversalRecord(long long 结帐ID, int 险类, int 主页ID, const Recordset& reversed);

// Runs kv_保险结算记录_insert through gobjComLib->kvDatabase->ExecuteProcedure
// with the title (e.g. "MdlTAVRYB/门诊结算_TAVRYB"), position 5 the year of
// the database server's date read now: call it inside the unit that writes
// the record, on every attempt.  Raises kv::Error.
// `callText`, when given, receives the call as run (the caller's trace of
// the statement, gstrSQL).
void WriteSettlementRecord(const RecordArgs& record, const QString& title, QString* callText = nullptr);

// Whether the settled amount (a centre field) and the pre-settled amount
// differ once both are formatted "0.00".  A settled field that is not a
// decimal number counts as 0.
bool AmountsDiffer(const QString& settledField, double presettled);
bool AmountsDiffer(const QString& settledField, Currency presettled);

// 核对串: "统筹金额|" followed by the numeric value of the pooled-fund field in
// plain decimal form (96.00 → 96, 80.50 → 80.5; no number → 0).
QString 核对串(const QString& pooledField);

// "kv_医保核对表_Insert(结帐ID,'核对串')", the 核对串's apostrophes doubled.
QString CheckRecordCall(long long 结帐ID, const QString& checkString);
// Runs that call with the title.  Raises kv::Error.
void WriteCheckRecord(long long 结帐ID, const QString& checkString, const QString& title);

// What the settlement records on this thread's connection show of an open
// settlement or reversal intent (journal::RecordCheck): the completion that
// closes it when the checkout's record of that kind carries its serial, ""
// otherwise (another kind of intent, no serial, no connection).  Raises
// kv::Error when the records cannot be read.
QString RecordedOutcome(const journal::Intent& intent);

}  // namespace kv::settlement
