// kvhost intents: lists the centre calls that moved money or a stay and
// whose completion the business log does not hold (a crash, a lost host
// write): what the operator has to check at the centre.
#include "command.h"

#include "shared/businesslog.h"
#include "shared/journal.h"

namespace kv::host {
namespace {

int runIntents(const QStringList& args) {
    if (!args.isEmpty()) {
        err(QStringLiteral("usage: kvhost intents\n"
                           "  lists the unfinished centre calls of the business log (folder: %1, last %2 days);\n"
                           "  a call another process is still inside is left out (at most %3 s)\n")
                .arg(businesslog::folder())
                .arg(journal::kScanDays)
                .arg(journal::kInFlightSeconds));
        return 1;
    }
    const std::vector<journal::Intent> open = journal::rescan();
    if (open.empty()) {
        out(QStringLiteral("没有未完成的医保交易（%1）\n").arg(businesslog::folder()));
        return 0;
    }
    for (const journal::Intent& i : open) out(journal::describe(i) + QStringLiteral("\n  ") + journal::remedy(i) + u'\n');
    return 0;
}

const CommandRegistrar registrar{Command{
    QStringLiteral("intents"),
    QStringLiteral("list the centre calls whose outcome the business log never recorded"), false, &runIntents}};

}  // namespace
}  // namespace kv::host
