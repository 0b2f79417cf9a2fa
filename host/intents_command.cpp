// kvhost intents: lists the centre calls that moved money or a stay and
// whose completion the business log does not hold (a crash, a lost host
// write): what the operator has to check at the centre.  Also names the day
// files that could not be read (the listing is then incomplete: exit
// status 1) and the lines a cut write left torn.
//
// kvhost intents --close <id> --by <operator> --note <text> closes one of
// them by hand once it has been reconciled at the centre: a completion line
// "人工核对" naming who, when and why, which every scan honours.  Nothing in
// the hospital's or the centre's data changes.
#include "command.h"
#include "component.h"
#include "platform/core/error.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"

#include <QFileInfo>
#include <QLibrary>

namespace kv::host {
namespace {

const char* const kUsage =
    "usage: kvhost intents [--db FILE]\n"
    "       kvhost intents --close ID --by OPERATOR --note TEXT\n"
    "  lists the unfinished centre calls of the business log, each with its id (folder: %1, the last %2 days "
    "and\n"
    "  any later day); a call another process is still inside is left out (at most %3 s),\n"
    "  and one just past its reply while that process runs (at most %4 s after the reply);\n"
    "  exit status 1 when a day file cannot be read.\n"
    "  Before listing, an entry whose desk is gone and that what is stored shows settled since (the\n"
    "  business log; with --db, also the host database FILE) is closed with the reason; where the\n"
    "  log cannot be written it is listed, marked as closable.\n"
    "  --close: the call ID was reconciled at the centre by OPERATOR (TEXT says what was found):\n"
    "  a completion \"人工核对\" is logged for it and it is no longer listed; nothing else changes\n";

QString usageText() {
    return QString::fromUtf8(kUsage).arg(businesslog::folder(), QString::number(journal::kScanDays),
                                         QString::number(journal::kInFlightSeconds),
                                         QString::number(journal::kReplyGraceSeconds));
}

int closeByHand(const QString& id, const QString& by, const QString& note) {
    const journal::Findings found = journal::rescanAll();
    const journal::Intent* entry = nullptr;
    for (const journal::Intent& i : found.open)
        if (i.id == id) entry = &i;
    if (!entry) {
        err(QStringLiteral("kvhost intents: 没有编号为 %1 "
                           "的未完成医保交易（已完成、仍在进行中，或不在业务日志 %2 中）\n")
                .arg(id, businesslog::folder()));
        return 1;
    }
    try {
        journal::closeByHand(*entry, by, note);
    } catch (const kv::Error& e) {
        err(QStringLiteral("kvhost intents: 业务日志无法写入，%1 没有关闭：%2\n").arg(id, e.description()));
        return 1;
    }
    out(QStringLiteral("已关闭 %1（%2，%3）：%4\n")
            .arg(id, QString::fromUtf8(journal::kClosedByHand), by, journal::describe(*entry)));
    return 0;
}

// The listing, in one reading of the log: the component's, whose proofs
// close the entries they show settled (with the host database when one is
// named) and mark those proven whose completion the log could not take; a
// component library that cannot be loaded, or has no such entry, leaves
// the log read here, closing nothing.  Either way a day file another
// program holds is waited for once.
using ListOpenFn = void (*)(const ConnectionPtr* connection, journal::Findings* found);

journal::Findings openEntries(const ConnectionPtr& connection) {
    QLibrary library(componentLibraryPath());
    if (const auto fn = reinterpret_cast<ListOpenFn>(library.resolve("kvListOpenEntries"))) {
        journal::Findings found;
        fn(connection ? &connection : nullptr, &found);
        return found;
    }
    return journal::rescanAll();
}

int listIntents(const QString& db) {
    ConnectionPtr connection;
    if (!db.isEmpty()) {
        if (!QFileInfo(db).isFile()) {
            err(QStringLiteral("kvhost intents: 数据库文件不存在：%1\n").arg(db));
            return 1;
        }
        try {
            connection = openHostDatabase(db);
        } catch (const kv::Error& e) {
            err(QStringLiteral("kvhost intents: 数据库无法打开：%1（%2）\n").arg(db, e.description()));
            return 1;
        }
    }
    const journal::Findings found = openEntries(connection);
    for (const QString& file : found.unreadable)
        out(QStringLiteral("无法读取业务日志文件：%1，其中的医保交易未列出\n").arg(file));
    if (found.open.empty() && found.unreadable.isEmpty())
        out(QStringLiteral("没有未完成的医保交易（%1）\n").arg(businesslog::folder()));
    for (const journal::Intent& i : found.open)
        out(QStringLiteral("[%1] ").arg(i.id) + journal::describe(i) + QStringLiteral("\n  ") +
            journal::remedy(i) + u'\n');
    for (const journal::TornLine& t : found.torn) out(journal::describe(t) + u'\n');
    return found.unreadable.isEmpty() ? 0 : 1;
}

int runIntents(const QStringList& args) {
    if (args.size() == 2 && args[0] == QStringLiteral("--db")) return listIntents(args[1]);
    if (!args.isEmpty()) {
        QString id, by, note;
        for (int i = 0; i < args.size(); ++i) {
            QString* value = args[i] == QStringLiteral("--close")  ? &id
                             : args[i] == QStringLiteral("--by")   ? &by
                             : args[i] == QStringLiteral("--note") ? &note
                                                                   : nullptr;
            if (!value || !takeOptionValue(args, i, *value)) {
                err(usageText());
                return 1;
            }
        }
        if (id.trimmed().isEmpty() || by.trimmed().isEmpty() || note.trimmed().isEmpty()) {
            err(QStringLiteral(
                    "kvhost intents: --close 须同时给出交易编号、--by 操作员和 --note 核对说明\n") +
                usageText());
            return 1;
        }
        return closeByHand(id.trimmed(), by.trimmed(), note.trimmed());
    }
    return listIntents(QString());
}

const CommandRegistrar registrar{Command{
    QStringLiteral("intents"),
    QStringLiteral(
        "list the centre calls whose outcome the business log never recorded; close one reconciled by hand"),
    false, &runIntents}};

}  // namespace
}  // namespace kv::host
