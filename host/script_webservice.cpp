// The `webservice` instruction: calls a method of the rural web-service
// client that kvhost handed to the component, as the component's callers
// do, and prints the reply; a call that fails stops the script with the
// client's error.
//
//   webservice ncmsAction "v1.03" "HOSP001" "HOSP001" "100000" 123 "<?xml …?><params>…</params>"
//   webservice getDiseaseCatalog "HOSP001"
//
// Support staff use it to check the link to the service (and the simulated
// service's journal) without opening a window.
#include "command.h"
#include "rural_link.h"
#include "script.h"

#include "platform/core/error.h"

namespace kv::host {
namespace {

bool runWebService(ScriptContext&, const QStringList& words, const QList<bool>& quoted, QString& error) {
    if (words.isEmpty()) {
        error = QStringLiteral("webservice METHOD ARG ...");
        return false;
    }
    RuralLink* link = RuralLink::current();
    if (!link || !link->client()) {
        error = QStringLiteral("no web-service client handed in (no 服务器地址 for the class)");
        return false;
    }
    std::vector<Variant> args;
    for (int i = 1; i < words.size(); ++i) {
        bool isNumber = false;
        const int n = words[i].toInt(&isNumber);
        args.emplace_back(!quoted[i] && isNumber ? Variant(n) : Variant(words[i]));
    }
    try {
        const Variant reply = link->client()->invoke(words[0], args);
        out(QStringLiteral("  ") + (reply.isNull() ? QStringLiteral("(nil)") : reply.toText()) + u'\n');
        return true;
    } catch (const Error& e) {
        error = QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
        return false;
    }
}

const InstructionRegistrar registrar{QStringLiteral("webservice"), &runWebService};

}  // namespace
}  // namespace kv::host
