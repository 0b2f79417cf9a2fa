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
//
// With --db FILE the host database's in-doubt records (every machine's
// calls whose outcome a business log holds open) are listed after the log's
// entries, and --close closes such a record from any machine: the record no
// longer refuses anything, and the log that holds the entry writes the
// close as its completion when next read.  An entry whose line says it has
// such a record is not closed without --db: the record would stand.
#include "command.h"
#include "component.h"
#include "platform/core/error.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/trace/doubts.h"
#include "shared/globals.h"

#include <QFileInfo>
#include <QLibrary>

namespace kv::host {
namespace {

const char* const kUsage =
    "usage: kvhost intents [--db FILE]\n"
    "       kvhost intents --close ID --by OPERATOR --note TEXT [--db FILE]\n"
    "  lists the unfinished centre calls of the business log, each with its id (folder: %1, the last %2 days "
    "and\n"
    "  any later day); a call another process is still inside is left out (at most %3 s),\n"
    "  and one just past its reply while that process runs (at most %4 s after the reply);\n"
    "  exit status 1 when a day file cannot be read.\n"
    "  Before listing, an entry whose desk is gone and that what is stored shows settled since (the\n"
    "  business log; with --db, also the host database FILE) is closed with the reason; where the\n"
    "  log cannot be written it is listed, marked as closable.\n"
    "  --close: the call ID was reconciled at the centre by OPERATOR (TEXT says what was found):\n"
    "  a completion \"人工核对\" is logged for it and it is no longer listed; nothing else changes.\n"
    "  --db FILE: also the host database's in-doubt records of every machine are listed; with --close,\n"
    "  the record of ID (any machine's) is closed, and the log holding ID writes the close when next read.\n"
    "  An entry that has such a record (a settlement, reversal, admission, rural clearing) closes only with --db\n";

QString usageText() {
    return QString::fromUtf8(kUsage).arg(businesslog::folder(), QString::number(journal::kScanDays),
                                         QString::number(journal::kInFlightSeconds),
                                         QString::number(journal::kReplyGraceSeconds));
}

// The host database FILE opened, or an error told (null then).
ConnectionPtr openDb(const QString& db) {
    if (!QFileInfo(db).isFile()) {
        err(QStringLiteral("kvhost intents: 数据库文件不存在：%1\n").arg(db));
        return nullptr;
    }
    try {
        return openHostDatabase(db);
    } catch (const kv::Error& e) {
        err(QStringLiteral("kvhost intents: 数据库无法打开：%1（%2）\n").arg(db, e.description()));
    }
    return nullptr;
}

// The thread's connection is `connection` while it lives.
struct OnConnection {
    ConnectionPtr before = gcnOracle;
    explicit OnConnection(const ConnectionPtr& connection) { gcnOracle = connection; }
    ~OnConnection() { gcnOracle = before; }
};

int closeRecord(const QString& id, const QString& by, const QString& note, const QString& db) {
    const ConnectionPtr connection = openDb(db);
    if (!connection) return 1;
    const OnConnection on(connection);
    try {
        if (doubts::closeByHand(id, by, note)) {
            out(QStringLiteral("已关闭 %1（%2，%3）：数据库中的医保交易待核记录已关闭，记录该交易的工作站再次读取业务日志时写入核对结果\n")
                    .arg(id, QString::fromUtf8(journal::kClosedByHand), by));
            return 0;
        }
    } catch (const kv::Error& e) {
        err(QStringLiteral("kvhost intents: 数据库无法写入，%1 没有关闭：%2\n").arg(id, e.description()));
        return 1;
    }
    return -1;  // no record: the log's entry is closed as without --db
}

int closeByHand(const QString& id, const QString& by, const QString& note, const QString& db) {
    if (!db.isEmpty())
        if (const int closed = closeRecord(id, by, note, db); closed >= 0) return closed;
    const journal::Findings found = journal::rescanAll();
    const journal::Intent* entry = nullptr;
    for (const journal::Intent& i : found.open)
        if (i.id == id) entry = &i;
    if (!entry) {
        err(QStringLiteral("kvhost intents: 没有编号为 %1 "
                           "的未完成医保交易（已完成、仍在进行中，或不在业务日志 %2 中）\n")
                .arg(id, businesslog::folder()) +
            (db.isEmpty() ? QStringLiteral("其他工作站的交易请加 --db <数据库文件> 关闭\n") : QString()));
        return 1;
    }
    if (db.isEmpty() && entry->databaseRecord) {
        err(QStringLiteral("kvhost intents: %1 在数据库中有医保交易待核记录，各工作站据此拒绝同一业务；"
                           "请加 --db <数据库文件> 关闭，以便同时关闭该记录\n")
                .arg(id));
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

// The in-doubt records of every machine.
void listRecords(const ConnectionPtr& connection) {
    const OnConnection on(connection);
    std::vector<doubts::Record> records;
    try {
        records = doubts::all();
    } catch (const kv::Error& e) {
        err(QStringLiteral("kvhost intents: 数据库中的医保交易待核记录无法读取：%1\n").arg(e.description()));
        return;
    }
    if (records.empty()) {
        out(QStringLiteral("数据库中没有医保交易待核记录\n"));
        return;
    }
    out(QStringLiteral("数据库中的医保交易待核记录（各工作站）：\n"));
    for (const doubts::Record& r : records) {
        QString where;
        if (r.checkout != 0) where += QStringLiteral("结帐ID %1，").arg(r.checkout);
        if (r.patient != 0) where += QStringLiteral("病人ID %1，").arg(r.patient);
        if (r.stay != 0) where += QStringLiteral("主页ID %1，").arg(r.stay);
        out(QStringLiteral("[%1] 工作站 %2（业务日志 %3）%4：%5流水号 %6%7，%8，%9")
                .arg(r.entry, r.host, r.log, r.what, where,
                     r.serial.isEmpty() ? QStringLiteral("（未知）") : r.serial,
                     r.bills.isEmpty() ? QString() : QStringLiteral("，票据 ") + r.bills.join(QStringLiteral("、")),
                     r.state, r.time) +
            (r.handNote.isEmpty() ? QString() : QStringLiteral("（") + r.handNote + QStringLiteral("）")) + u'\n');
    }
}

int listIntents(const QString& db) {
    ConnectionPtr connection;
    if (!db.isEmpty()) {
        connection = openDb(db);
        if (!connection) return 1;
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
    if (connection) listRecords(connection);
    return found.unreadable.isEmpty() ? 0 : 1;
}

int runIntents(const QStringList& args) {
    if (args.size() == 2 && args[0] == QStringLiteral("--db")) return listIntents(args[1]);
    if (!args.isEmpty()) {
        QString id, by, note, db;
        for (int i = 0; i < args.size(); ++i) {
            QString* value = args[i] == QStringLiteral("--close")  ? &id
                             : args[i] == QStringLiteral("--by")   ? &by
                             : args[i] == QStringLiteral("--note") ? &note
                             : args[i] == QStringLiteral("--db")   ? &db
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
        return closeByHand(id.trimmed(), by.trimmed(), note.trimmed(), db.trimmed());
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
