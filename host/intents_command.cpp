// kvhost intents: lists the centre calls that moved money or a stay and
// whose completion the business log does not hold (a crash, a lost host
// write): what the operator has to check at the centre.  Also names the day
// files that could not be read (the listing is then incomplete: exit
// status 1) and the lines a cut write left torn.
#include "command.h"

#include "shared/businesslog.h"
#include "shared/journal.h"

namespace kv::host {
namespace {

int runIntents(const QStringList& args) {
    if (!args.isEmpty()) {
        err(QStringLiteral("usage: kvhost intents\n"
                           "  lists the unfinished centre calls of the business log (folder: %1, the last %2 days and any later day);\n"
                           "  a call another process is still inside is left out (at most %3 s),\n"
                           "  and one just past its reply while that process runs (at most %4 s after the reply);\n"
                           "  exit status 1 when a day file cannot be read\n")
                .arg(businesslog::folder(), QString::number(journal::kScanDays),
                     QString::number(journal::kInFlightSeconds), QString::number(journal::kReplyGraceSeconds)));
        return 1;
    }
    const journal::Findings found = journal::rescanAll();
    for (const QString& file : found.unreadable)
        out(QStringLiteral("无法读取业务日志文件：%1，其中的医保交易未列出\n").arg(file));
    if (found.open.empty() && found.unreadable.isEmpty())
        out(QStringLiteral("没有未完成的医保交易（%1）\n").arg(businesslog::folder()));
    for (const journal::Intent& i : found.open)
        out(journal::describe(i) + QStringLiteral("\n  ") + journal::remedy(i) + u'\n');
    for (const journal::TornLine& t : found.torn) out(journal::describe(t) + u'\n');
    return found.unreadable.isEmpty() ? 0 : 1;
}

const CommandRegistrar registrar{Command{
    QStringLiteral("intents"),
    QStringLiteral("list the centre calls whose outcome the business log never recorded"), false, &runIntents}};

}  // namespace
}  // namespace kv::host
