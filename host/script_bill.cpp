// The `bill` instruction: the host's side of an outpatient charge, written
// as the host's own cashier would write it.
//
//   bill NAME PATIENT BILLNO           the fee lines of the patient's bill BILLNO as
//                                      the recordset NAME ($rs:NAME), as the host
//                                      hands them to ClinicPreSwap
//   bill NAME PATIENT new ITEM ...     writes a new outpatient bill of the patient
//                                      first (ITEM is a charge item ID, optionally
//                                      xQUANTITY and @PRICE: 201x2, 104@45); its
//                                      number is $no:NAME
//   bill checkout NAME [METHOD AMOUNT]...
//                                      the checkout of the bill NAME with its
//                                      payments; by default the insured funds
//                                      of the last pre-settlement (`bill call
//                                      ClinicPreSwap`'s 结算方式串) pay the
//                                      bills checked out after it in turn and
//                                      the rest is cash, as the host's cashier
//                                      window pays them (without one: 医保帐户,
//                                      the bill's total); its ID is $checkout:NAME
//   bill refund NAME                   the refund of that checkout ($refund:NAME)
//   bill call MEMBER ARG ...           `call` with $no:, $checkout:, $refund: replaced
//   bill sql STATEMENT                 `sql` with the same replacements
#include "command.h"
#include "fee_details.h"
#include "script.h"

#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"
#ifdef KV_HAVE_HOSTSCHEMA
#include "platform/hostschema/host_writes.h"
#endif

#include <QRegularExpression>
#include <map>
#include <optional>

namespace kv::host {
namespace {

struct BillState {
    QString no;
    long long patient = 0;
    Currency total;
    long long checkout = 0;
    long long refund = 0;
};
std::map<QString, BillState>& bills() {
    static std::map<QString, BillState> b;
    return b;
}

#ifdef KV_HAVE_HOSTSCHEMA
// What is left of the insured funds of the last pre-settlement.
std::optional<std::vector<hostschema::Payment>>& insuredFunds() {
    static std::optional<std::vector<hostschema::Payment>> funds;
    return funds;
}
#endif

QString substituted(QString text) {
    static const QRegularExpression re(QStringLiteral("\\$(no|checkout|refund):([^\\s,)\"']+)"));
    QString out;
    qsizetype from = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const auto b = bills().find(m.captured(2));
        if (b == bills().end()) {
            out += m.captured(0);
        } else if (m.captured(1) == QLatin1String("no")) {
            out += b->second.no;
        } else {
            out += QString::number(m.captured(1) == QLatin1String("checkout") ? b->second.checkout : b->second.refund);
        }
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

bool runLine(ScriptContext& ctx, const QString& line, QString& error) {
    if (runNestedLine(ctx, substituted(line), QStringLiteral("bill"))) return true;
    error = QStringLiteral("%1 failed").arg(line.section(u' ', 0, 1));
    return false;
}

bool buildDetail(ScriptContext& ctx, const QString& name, long long patient, const QString& no) {
    RecordsetPtr rs = openOutpatientBillDetail(*ctx.connection, patient, no);
    ctx.recordsets[name] = rs;
    out(QStringLiteral("  [明细] %1：单据 %2，%3 行\n").arg(name, no).arg(rs->recordCount()));
    return true;
}

bool bill(ScriptContext& ctx, const QStringList& words, const QList<bool>& quoted, QString& error) {
    const QString verb = words.value(0);
    if (verb == QLatin1String("call") || verb == QLatin1String("sql")) {
        QStringList parts{verb};
        for (int i = 1; i < words.size(); ++i) parts << (quoted[i] ? quoteScriptWord(words[i]) : words[i]);
        if (!runLine(ctx, parts.join(u' '), error)) return false;
#ifdef KV_HAVE_HOSTSCHEMA
        // The last bill's pre-settlement hands back the charge's 结算方式串.
        if (verb == QLatin1String("call") && words.value(1) == QLatin1String("ClinicPreSwap") &&
            !ctx.lastArguments.value(1).isEmpty())
            insuredFunds() = hostschema::paymentsOfMethods(ctx.lastArguments.value(1));
#endif
        return true;
    }
    if (!ctx.connection) {
        error = QStringLiteral("bill: no host database");
        return false;
    }
    try {
#ifdef KV_HAVE_HOSTSCHEMA
        auto db = std::dynamic_pointer_cast<SqliteConnection>(ctx.connection);
        if (verb == QLatin1String("checkout") || verb == QLatin1String("refund")) {
            const auto b = bills().find(words.value(1));
            if (!db || b == bills().end()) {
                error = QStringLiteral("bill %1: no bill %2 (or no embedded host database)").arg(verb, words.value(1));
                return false;
            }
            BillState& s = b->second;
            if (verb == QLatin1String("refund")) {
                s.refund = hostschema::refundOutpatientCheckout(*db, s.checkout);
                out(QStringLiteral("  [退费] 单据 %1，结帐ID %2 退费，退费结帐ID %3\n").arg(s.no).arg(s.checkout).arg(s.refund));
                return true;
            }
            std::vector<hostschema::Payment> payments;
            for (int i = 2; i + 1 < words.size(); i += 2) {
                const auto amount = Currency::parse(words[i + 1]);
                if (!amount) {
                    error = QStringLiteral("bill checkout: %1 is not an amount").arg(words[i + 1]);
                    return false;
                }
                payments.push_back({words[i], *amount, QString()});
            }
            if (payments.empty() && insuredFunds())
                payments = hostschema::chargePayments(*insuredFunds(), s.total, true);
            if (payments.empty()) payments.push_back({QStringLiteral("医保帐户"), s.total, QString()});
            s.checkout = hostschema::checkOutOutpatientBills(*db, {s.no}, payments);
            out(QStringLiteral("  [结帐] 单据 %1，结帐ID %2\n").arg(s.no).arg(s.checkout));
            return true;
        }
#endif
        if (words.size() < 3) {
            error = QStringLiteral("bill NAME PATIENT BILLNO|new ITEM ...");
            return false;
        }
        const QString name = words[0];
        bool ok = false;
        const long long patient = words[1].toLongLong(&ok);
        if (!ok) {
            error = QStringLiteral("bill: %1 is not a patient ID").arg(words[1]);
            return false;
        }
        BillState& s = bills()[name];
        s.patient = patient;
        if (words[2] == QLatin1String("new")) {
#ifdef KV_HAVE_HOSTSCHEMA
            if (!db) {
                error = QStringLiteral("bill new: no embedded host database");
                return false;
            }
            const auto items = parseFeeItems(words.mid(3).join(u' '), error);
            if (!items) return false;
            const hostschema::Bill written = hostschema::writeOutpatientBill(*db, patient, *items);
            s.no = written.no;
            s.total = written.total;
            out(QStringLiteral("  [收费] 单据 %1，%2 行，%3 元\n").arg(s.no).arg(written.lineIds.size()).arg(s.total.format(2)));
#else
            error = QStringLiteral("bill new: this host has no host-side writes");
            return false;
#endif
        } else {
            s.no = words[2];
        }
        return buildDetail(ctx, name, patient, s.no);
    } catch (const Error& e) {
        error = e.description();
        return false;
    }
}

const InstructionRegistrar registrar{QStringLiteral("bill"), &bill};

}  // namespace
}  // namespace kv::host
