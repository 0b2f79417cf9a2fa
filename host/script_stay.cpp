// The `stay` instruction: the host's side of an inpatient stay, written as
// the host's own wards and cashiers would write it.
//
//   stay admit PATIENT [DEPT]        a new stay of the patient (its 主页ID is $stay)
//   stay fees PATIENT ITEM ...       fee lines on $stay; ITEM is a charge item ID,
//                                    optionally xQUANTITY and @PRICE (109x3, 104@45)
//   stay lines NAME PATIENT          the patient's inpatient fee lines as the
//                                    recordset NAME ($rs:NAME), as the host
//                                    hands them to WipeoffMoney
//   stay discharge PATIENT [DEPT]    discharge date and department of $stay
//   stay checkout PATIENT            the checkout of $stay (its ID is $checkout)
//   stay call MEMBER ARG ...         `call` with $stay and $checkout replaced
//   stay sql STATEMENT               `sql` with $stay and $checkout replaced
#include "command.h"
#include "script.h"

#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"
#ifdef KV_HAVE_HOSTSCHEMA
#include "platform/hostschema/host_writes.h"
#endif

#include <QRegularExpression>

namespace kv::host {
namespace {

struct StayState {
    long long stay = 0;
    long long checkout = 0;
};
StayState& state() {
    static StayState s;
    return s;
}

QString substituted(QString text) {
    text.replace(QLatin1String("$stay"), QString::number(state().stay));
    text.replace(QLatin1String("$checkout"), QString::number(state().checkout));
    return text;
}

// Runs one line of script with the variables replaced, keeping the
// caller's message service for the lines after it.
bool runLine(ScriptContext& ctx, const QString& line, QString& error) {
    if (runNestedLine(ctx, substituted(line), QStringLiteral("stay"))) return true;
    error = QStringLiteral("%1 failed").arg(line.section(u' ', 0, 1));
    return false;
}

bool number(const QString& word, long long& value, QString& error) {
    bool ok = false;
    value = word.toLongLong(&ok);
    if (!ok) error = QStringLiteral("stay: %1 is not a number").arg(word);
    return ok;
}

#ifdef KV_HAVE_HOSTSCHEMA
std::shared_ptr<SqliteConnection> database(ScriptContext& ctx, QString& error) {
    auto db = std::dynamic_pointer_cast<SqliteConnection>(ctx.connection);
    if (!db) error = QStringLiteral("stay: no embedded host database");
    return db;
}

// "109x3@30" → item 109, quantity 3, price 30.
bool feeItem(const QString& word, hostschema::FeeItem& item, QString& error) {
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:x([0-9.]+))?(?:@([0-9.]+))?$"));
    const auto m = re.match(word);
    if (!m.hasMatch()) {
        error = QStringLiteral("stay fees: bad item %1 (ITEM[xQUANTITY][@PRICE])").arg(word);
        return false;
    }
    item.itemId = m.captured(1).toLongLong();
    if (m.hasCaptured(2) && !m.captured(2).isEmpty()) item.quantity = *Currency::parse(m.captured(2));
    if (m.hasCaptured(3) && !m.captured(3).isEmpty()) item.price = *Currency::parse(m.captured(3));
    return true;
}
#endif

bool stay(ScriptContext& ctx, const QStringList& words, const QList<bool>& quoted, QString& error) {
    const QString verb = words.value(0);
    if (verb == QLatin1String("call") || verb == QLatin1String("sql")) {
        QStringList parts{verb};
        for (int i = 1; i < words.size(); ++i) parts << (quoted[i] ? quoteScriptWord(words[i]) : words[i]);
        return runLine(ctx, parts.join(u' '), error);
    }
#ifdef KV_HAVE_HOSTSCHEMA
    auto db = database(ctx, error);
    if (!db) return false;
    long long patient = 0;
    if (words.size() < 2 || !number(words[verb == QLatin1String("lines") ? 2 : 1], patient, error)) {
        if (error.isEmpty()) error = QStringLiteral("stay %1: too few words").arg(verb);
        return false;
    }
    long long dept = 20;
    if (verb == QLatin1String("admit")) {
        if (words.size() > 2 && !number(words[2], dept, error)) return false;
        state().stay = hostschema::admitPatient(*db, patient, dept);
        out(QStringLiteral("  [住院] 病人 %1 入院，第 %2 次住院\n").arg(patient).arg(state().stay));
        return true;
    }
    if (verb == QLatin1String("fees")) {
        std::vector<hostschema::FeeItem> items;
        for (int i = 2; i < words.size(); ++i) {
            hostschema::FeeItem item;
            if (!feeItem(words[i], item, error)) return false;
            items.push_back(item);
        }
        const hostschema::Bill bill = hostschema::writeInpatientFees(*db, patient, int(state().stay), items);
        out(QStringLiteral("  [记帐] 单据 %1，%2 行，%3 元\n").arg(bill.no).arg(bill.lineIds.size()).arg(bill.total.format(2)));
        return true;
    }
    if (verb == QLatin1String("lines")) {
        ctx.recordsets[words[1]] = ctx.connection->openRecordset(
            QStringLiteral("Select 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 As 医生,标准单价 As 价格,数次*付数 As 数量,"
                           "实收金额 As 金额,NO,序号 From 住院费用记录 Where 病人ID=%1 And 记录性质=2 Order By 主页ID,NO,序号")
                .arg(patient));
        out(QStringLiteral("  [明细] %1：%2 行\n").arg(words[1]).arg(ctx.recordsets[words[1]]->recordCount()));
        return true;
    }
    if (verb == QLatin1String("discharge")) {
        if (words.size() > 2 && !number(words[2], dept, error)) return false;
        hostschema::dischargePatient(*db, patient, int(state().stay), dept);
        out(QStringLiteral("  [出院] 病人 %1 第 %2 次住院\n").arg(patient).arg(state().stay));
        return true;
    }
    if (verb == QLatin1String("checkout")) {
        state().checkout = hostschema::checkOutStay(*db, patient, int(state().stay), {});
        out(QStringLiteral("  [结帐] 病人 %1 第 %2 次住院，结帐ID %3\n").arg(patient).arg(state().stay).arg(state().checkout));
        return true;
    }
#endif
    error = QStringLiteral("stay: admit|fees|lines|discharge|checkout|call|sql");
    return false;
}

const InstructionRegistrar registrar{QStringLiteral("stay"), &stay};

}  // namespace
}  // namespace kv::host
