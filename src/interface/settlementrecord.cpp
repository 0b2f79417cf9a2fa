/*
 * Builds and runs the host's stored-procedure calls that record an insurance settlement or its
 * reversal, and the check record written when a settled amount differs from the pre-settled one.
 * Each builder turns its values into a RecordArgs of CallArg written forms, with position 5 left
 * NULL. WriteSettlementRecord later fills that position with the server's year and runs the call
 * text. RecordedOutcome reads 保险结算记录 back to tell whether an open journal intent already has its
 * record.
 */
#include "settlementrecord.h"

#include "MdlTAVRTB.h"
#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::settlement {

// The year comes from the database server's current date, not the workstation clock, so every
// record of one write agrees with the server.
int ServerYear() {
    CreateServiceComponents();
    return gobjDatabase->Currentdate().date().year();
}

namespace {

// Each settlement call text starts with kSettlementProc and each check call with kCheckProc,
// followed by the arguments in parentheses.
const QString kSettlementProc = QStringLiteral("kv_保险结算记录_insert");
const QString kCheckProc = QStringLiteral("kv_医保核对表_Insert");

// Cuts the text at its first zero character, then trims it, so "12.50" followed by a zero
// character and padding becomes "12.50".
QString cleaned(const QString& text) { return centre::truncZero(text).trimmed(); }

// Position 5, the year: WriteSettlementRecord fills it with the year of the
// write itself.
CallArg yearOfTheWrite() { return CallArg::Null(); }

// A stored amount of the reversed record, NULL or Empty as 0.
Currency storedAmount(const Recordset& rs, const char* field) {
    // An absent or empty value counts as 0. A text value must parse as an amount, otherwise it
    // raises TypeMismatch rather than silently becoming 0. Any other value is converted directly.
    const Variant& v = rs.value(QString::fromUtf8(field));
    if (v.isNothing()) return Currency();
    if (v.isText()) {
        const auto c = Currency::parse(v.asText());
        if (!c) throw Error(QStringLiteral("%1 不是金额：%2").arg(QString::fromUtf8(field), v.asText()), err::TypeMismatch);
        return *c;
    }
    return v.toCurrency();
}

// The outpatient reversal passes "0" as the NULL substitute and the inpatient reversal passes an
// empty text, which is written as ''.
QString storedText(const Recordset& rs, const char* field, const QString& ifNull) {
    const Variant& v = rs.value(QString::fromUtf8(field));
    return v.isNothing() ? ifNull : v.toText();
}

// Written as the literal 0, unlike Null(), which writes the bare word NULL.
CallArg zero() { return CallArg::Number(0); }

}  // namespace

// Plain digits with an optional minus sign, for example -5 becomes "-5".
CallArg CallArg::Number(long long value) { return CallArg(QString::number(value)); }

CallArg CallArg::Amount(Currency value) { return CallArg(value.toShortString()); }

// An optional sign, then digits with an optional point and digits, or a
// point and at least one digit (ASCII digits only).
bool IsDecimalText(const QString& text) {
    // The text is cleaned first, so trailing padding or a zero terminator from the centre does not
    // make a valid number fail.
    const QString t = cleaned(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    auto digit = [&](qsizetype at) { return at < n && t[at] >= u'0' && t[at] <= u'9'; };
    if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
    qsizetype whole = 0, fraction = 0;
    while (digit(i)) ++i, ++whole;
    const bool point = i < n && t[i] == u'.';
    if (point) {
        ++i;
        while (digit(i)) ++i, ++fraction;
    }
    // The whole text must be consumed and at least one digit seen. For example "-12.5" and "5."
    // pass, while ".", "+", "" and "1e3" fail because the last stops at 'e' with i below n.
    return i == n && (whole > 0 || fraction > 0);
}

// Unlike Amount, the cleaned text is kept exactly as received, so "96.00" stays "96.00" in the
// call text.
CallArg CallArg::CentreAmount(const QString& text) {
    const QString t = cleaned(text);
    if (!IsDecimalText(t))
        throw Error(QStringLiteral("医保中心返回的金额不是数值：\"%1\"").arg(t), err::TypeMismatch);
    return CallArg(t);
}

// For example O'Neil is written as 'O''Neil'.
CallArg CallArg::Text(const QString& value) { return CallArg(QLatin1Char('\'') + SqlText(value) + QLatin1Char('\'')); }

QString RecordArgs::callText() const {
    // The reserve counts the name, the two parentheses and one comma per argument, which is one
    // more than needed. This only sizes the buffer.
    qsizetype size = kSettlementProc.size() + 2 + qsizetype(args.size());
    for (const CallArg& a : args) size += a.written().size();
    QString text;
    text.reserve(size);
    text += kSettlementProc;
    text += QLatin1Char('(');
    // A comma goes before every argument but the first, so {1, NULL} gives
    // kv_保险结算记录_insert(1,NULL).
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += QLatin1Char(',');
        text += args[i].written();
    }
    text += QLatin1Char(')');
    return text;
}

// Only the fields shared by outpatient and inpatient settlement are set. 主页ID stays empty (written
// NULL), 校正 stays false and 医疗类别 stays 1 unless the caller changes them.
SettledValues Settled(int 性质, long long checkout, int insure, long long patient, const QStringList& reply,
                      const QString& serial, const QString& remark) {
    SettledValues v;
    v.性质 = 性质;
    v.结帐ID = checkout;
    v.险类 = insure;
    v.病人ID = patient;
    v.reply = reply;
    v.支付顺序号 = serial;
    v.备注 = remark;
    return v;
}

RecordArgs SettledRecord(const SettledValues& v) {
    // The size is checked before any at() call, so a short reply raises SubscriptOutOfRange
    // instead of reading past the list.
    if (v.reply.size() < 5)
        throw Error(QStringLiteral("医保中心的结算返回只有%1项，应至少5项").arg(v.reply.size()), err::SubscriptOutOfRange);
    // Checked before anything else is built: no call text carries an unchecked amount.
    const CallArg total = CallArg::CentreAmount(v.reply.at(0));
    // Reply fields 1 to 4 are stored in positions 18, 21, 20 and 19, not in reply order. See the
    // position comments below.
    const CallArg pooled = CallArg::CentreAmount(v.reply.at(1));
    const CallArg account = CallArg::CentreAmount(v.reply.at(2));
    const CallArg civil = CallArg::CentreAmount(v.reply.at(3));
    const CallArg serious = CallArg::CentreAmount(v.reply.at(4));

    RecordArgs r;
    r.args = {
        CallArg::Number(v.性质),                                       // 1
        CallArg::Number(v.结帐ID),                                     // 2
        CallArg::Number(v.险类),                                       // 3
        CallArg::Number(v.病人ID),                                     // 4
        yearOfTheWrite(),                                             // 5
        zero(), zero(), zero(), zero(),                               // 6-9
        CallArg::Null(),                                              // 10
        CallArg::Number(gint外伤),                                     // 11
        zero(), zero(),                                               // 12-13
        total,                                                        // 14 发生费用金额
        zero(), zero(), zero(),                                       // 15-17
        pooled,                                                       // 18 统筹报销金额
        serious,                                                      // 19 大病自付金额
        civil,                                                        // 20 超限自付金额
        account,                                                      // 21 个人帐户支付
        CallArg::Text(v.支付顺序号),                                    // 22
        v.主页ID ? CallArg::Number(*v.主页ID) : CallArg::Null(),        // 23
        CallArg::Null(),                                              // 24
        CallArg::Text(v.备注),                                         // 25
        CallArg::Number(v.校正 ? 1 : 0),                               // 26
        CallArg::Text(GetLocalComputerName()),                        // 27
        CallArg::Text(v.备注),                                         // 28
        CallArg::Number(v.医疗类别),                                    // 29
        CallArg::Text(gstr结算附加),                                    // 30
        CallArg::Number(glng病种ID),                                   // 31
        CallArg::Text(gstr慢病病种),                                    // 32
    };
    // The list holds exactly 32 arguments, matching the count the header gives for a settlement.
    return r;
}

RecordArgs PlaceholderRecord(long long 结帐ID, int 险类, long long 病人ID, const QString& 支付顺序号,
                             const QString& 备注) {
    RecordArgs r;
    r.args = {CallArg::Number(1), CallArg::Number(结帐ID), CallArg::Number(险类), CallArg::Number(病人ID),
              yearOfTheWrite()};
    // Unlike a settled record, positions 6 to 21 are NULL rather than zeros, because a placeholder
    // carries no amounts.
    for (int pos = 6; pos <= 21; ++pos) r.args.push_back(CallArg::Null());
    r.args.push_back(CallArg::Text(支付顺序号));  // 22
    r.args.push_back(CallArg::Null());            // 23
    r.args.push_back(CallArg::Null());            // 24
    r.args.push_back(CallArg::Text(备注));         // 25
    // The list stops at position 30: 5 + 16 (positions 6–21) + 4 (22–25) + 4 (26–29) + 1 = 30
    // arguments.
    for (int pos = 26; pos <= 29; ++pos) r.args.push_back(CallArg::Null());
    r.args.push_back(CallArg::Text(gstr结算附加));  // 30
    return r;
}

RecordArgs OutpatientReversalRecord(long long 结帐ID, int 险类, long long 病人ID, const Recordset& reversed) {
    const Variant& kind = reversed.value(QStringLiteral("医疗类别"));
    // Read once and written into both positions 25 and 28. A NULL remark becomes "0".
    const QString remark = storedText(reversed, "备注", QStringLiteral("0"));
    RecordArgs r;
    r.args = {
        CallArg::Number(1), CallArg::Number(结帐ID), CallArg::Number(险类), CallArg::Number(病人ID),
        yearOfTheWrite(),  // 5
        zero(), zero(), zero(), zero(),                                        // 6-9
        CallArg::Null(),                                                       // 10
        CallArg::Number(gint外伤),                                              // 11
        zero(), zero(),                                                        // 12-13
        CallArg::Amount(-storedAmount(reversed, "发生费用金额")),                 // 14
        zero(), zero(), zero(),                                                // 15-17
        CallArg::Amount(-storedAmount(reversed, "统筹报销金额")),                 // 18
        CallArg::Amount(-storedAmount(reversed, "大病自付金额")),                 // 19
        CallArg::Amount(-storedAmount(reversed, "超限自付金额")),                 // 20
        CallArg::Amount(-storedAmount(reversed, "个人帐户支付")),                 // 21
        CallArg::Text(storedText(reversed, "支付顺序号", QStringLiteral("0"))),   // 22
        CallArg::Null(), CallArg::Null(),                                      // 23-24
        CallArg::Text(remark),                                                 // 25
        zero(),                                                                // 26
        CallArg::Text(GetLocalComputerName()),                                 // 27
        CallArg::Text(remark),                                                 // 28
        CallArg::Number(kind.isNothing() ? 0 : kind.toLong()),                 // 29
        CallArg::Text(gstr结算附加),                                             // 30
        CallArg::Number(glng病种ID),                                            // 31
        CallArg::Text(gstr慢病病种),                                             // 32
    };
    return r;
}

RecordArgs InpatientReversalRecord(long long 结帐ID, int 险类, int 主页ID, const Recordset& reversed) {
    // The patient comes from the reversed record itself, not from a parameter, and NULL is written
    // as 0.
    const Variant& patient = reversed.value(QStringLiteral("病人ID"));
    RecordArgs r;
    r.args = {
        CallArg::Number(2), CallArg::Number(结帐ID), CallArg::Number(险类),
        CallArg::Number(patient.isNothing() ? 0 : patient.toLong()),
        yearOfTheWrite(),  // 5
        zero(), zero(), zero(), zero(),                                        // 6-9
        CallArg::Null(),                                                       // 10
        zero(), zero(), zero(),                                                // 11-13
        CallArg::Amount(-storedAmount(reversed, "发生费用金额")),                 // 14
        CallArg::Amount(-storedAmount(reversed, "全自付金额")),                   // 15
        zero(),                                                                // 16
        CallArg::Amount(-storedAmount(reversed, "进入统筹金额")),                 // 17
        CallArg::Amount(-storedAmount(reversed, "统筹报销金额")),                 // 18
        CallArg::Amount(-storedAmount(reversed, "大病自付金额")),                 // 19
        zero(), zero(),                                                        // 20-21
        CallArg::Text(storedText(reversed, "支付顺序号", QString())),            // 22
        CallArg::Number(主页ID),                                                // 23
        CallArg::Null(),                                                       // 24
        CallArg::Text(storedText(reversed, "备注", QString())),                  // 25
        zero(),                                                                // 26
    };
    // 26 arguments. Unlike the outpatient reversal, the list has no workstation, class-of-care or
    // disease positions.
    return r;
}

void WriteSettlementRecord(const RecordArgs& record, const QString& title, QString* callText) {
    constexpr std::size_t kYear = 4;  // position 5
    // A copy is dated, so the caller's record keeps its NULL year and can be written again on a
    // retry, taking the year of that attempt.
    RecordArgs dated = record;
    // A record shorter than five arguments is run without a year.
    if (dated.args.size() > kYear) dated.args[kYear] = CallArg::Number(ServerYear());
    const QString text = dated.callText();
    // The call text is handed back before execution, so the caller's trace holds the statement
    // even when ExecuteProcedure raises.
    if (callText) *callText = text;
    ExecuteProcedure(text, title);
}

bool AmountsDiffer(const QString& settledField, Currency presettled) {
    const QString t = cleaned(settledField);
    // A field that is not decimal text, or fails to parse, counts as 0.
    const Currency settled = IsDecimalText(t) ? Currency::parse(t).value_or(Currency()) : Currency();
    // The comparison is between texts formatted to two decimals. For example "96" and 96.00 both
    // give "96.00", so they do not differ.
    return settled.format(2) != presettled.format(2);
}

bool AmountsDiffer(const QString& settledField, double presettled) {
    // The double is converted to Currency first, so both overloads compare the same way.
    return AmountsDiffer(settledField, Currency::fromDouble(presettled));
}

QString 核对串(const QString& pooledField) {
    const QString t = cleaned(pooledField);
    const Currency pooled = IsDecimalText(t) ? Currency::parse(t).value_or(Currency()) : Currency();
    // For example "80.50" gives "统筹金额|80.5" and "x" gives "统筹金额|0".
    return QStringLiteral("统筹金额|") + pooled.toShortString();
}

QString CheckRecordCall(long long 结帐ID, const QString& checkString) {
    // For example 12345 with "统筹金额|80.5" gives kv_医保核对表_Insert(12345,'统筹金额|80.5').
    return kCheckProc + QLatin1Char('(') + QString::number(结帐ID) + QLatin1Char(',') +
           CallArg::Text(checkString).written() + QLatin1Char(')');
}

void WriteCheckRecord(long long 结帐ID, const QString& checkString, const QString& title) {
    ExecuteProcedure(CheckRecordCall(结帐ID, checkString), title);
}

QString RecordedOutcome(const journal::Intent& intent) {
    // Without a connection, a checkout or a serial nothing can be matched, so the intent stays
    // open.
    if (!gcnOracle || intent.checkout == 0 || intent.serial.isEmpty()) return QString();
    // Each kind's record: the settlement of the checkout, or its reversal (a
    // total below zero; an outpatient reversal is recorded for the newest
    // checkout of the same bills).
    QString where;
    // The outpatient reversal also accepts a record whose 记录ID is another checkout of fee rows
    // sharing NO and 记录性质 with this checkout's rows.
    if (intent.what == QStringLiteral("门诊结算"))
        where = QStringLiteral("性质 = 1 And 记录ID = [1] And 发生费用金额 > 0");
    else if (intent.what == QStringLiteral("门诊冲销"))
        where = QStringLiteral("性质 = 1 And 发生费用金额 Is Not Null And 发生费用金额 <= 0 And (记录ID = [1] Or 记录ID In ("
                               "Select A.结帐ID From 病人费用记录 A, 病人费用记录 B Where A.NO = B.NO "
                               "And A.记录性质 = B.记录性质 And B.结帐ID = [1] And A.结帐ID Is Not Null))");
    else if (intent.what == QStringLiteral("住院结算"))
        where = QStringLiteral("性质 = 2 And 记录ID = [1]");
    else if (intent.what == QStringLiteral("住院结算冲销"))
        where = QStringLiteral("性质 = 2 And 记录ID = [1] And 发生费用金额 < 0");
    else
        return QString();
    // The checkout and serial are bound as parameters [1] and [2], not spliced into the text.
    RecordsetPtr rs = OpenRecordByPara(
        QStringLiteral("Select Count(*) From 保险结算记录 Where ") + where + QStringLiteral(" And 支付顺序号 = [2]"),
        QStringLiteral("医保交易核对"), Variant(intent.checkout), Variant(intent.serial));
    // A query that yields no row is treated like a count of 0.
    if (!rs || rs->recordCount() == 0) return QString();
    rs->moveFirst();
    if (rs->value(0).toLong() == 0) return QString();
    // Any count above 0 closes the intent, and the message names the checkout, the serial and the
    // intent kind.
    return QStringLiteral("由医院记录关闭：保险结算记录中结帐ID %1 已有流水号 %2 的%3记录")
        .arg(QString::number(intent.checkout), intent.serial, intent.what);
}

}  // namespace kv::settlement
