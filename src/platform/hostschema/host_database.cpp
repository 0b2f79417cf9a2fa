// Creation of the host database and the registration of its procedures and
// functions.
#include "connection_context.h"
#include "schema.h"
#include "seed_sql.h"
#include "value_conv.h"

#include "platform/hostdb/host_schema.h"
#include "platform/hostdb/procedures.h"
#include "platform/hostdb/sqlite_connection.h"

#include <mutex>

namespace kv::hostschema {

namespace {

// Expands date placeholders in a seed script using the connection's server time. With now at
// 14:30, {D-3} becomes that time three days earlier and {T-3} becomes midnight of that day. The
// user name is upper-cased and its single quotes doubled so it can sit inside a SQL string
// literal, for example a'b becomes A''B.
QString placeholdersReplaced(const char* script, SqliteConnection& db) {
    const QDateTime now = db.serverNow();
    // Midnight of the current date, kept in the same time spec so shifted dates stay comparable
    // with now.
    const QDateTime today(now.date(), QTime(0, 0), now.timeSpec());
    QString user = db.user().toUpper();
    user.replace(u'\'', QStringLiteral("''"));
    QString sql = QString::fromUtf8(script);
    // Longest names first, so that {D-10} is not taken for {D-1}.
    for (int days = 30; days >= 1; --days) {
        sql.replace(QStringLiteral("{D-%1}").arg(days), dateText(now.addDays(-days)));
        sql.replace(QStringLiteral("{T-%1}").arg(days), dateText(today.addDays(-days)));
    }
    sql.replace(QStringLiteral("{NOW}"), dateText(now));
    sql.replace(QStringLiteral("{TODAY}"), dateText(today));
    sql.replace(QStringLiteral("{YESTERDAY}"), dateText(today.addDays(-1)));
    sql.replace(QStringLiteral("{YEAR}"), QString::number(now.date().year()));
    sql.replace(QStringLiteral("{USER}"), user);
    return sql;
}

bool hasTable(SqliteConnection& db, const QString& name) {
    RecordsetPtr rs = db.queryNative(
        QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE type='table' AND name=?"), {Variant(name)});
    // A null recordset counts as the table being absent.
    return rs && rs->recordCount() > 0;
}

void initializeHook(SqliteConnection& db, const QString& hostVersion, bool demo) {
    // Adapts createDatabase to the initializer signature that registerAll installs.
    createDatabase(db, hostVersion, demo);
}

// A program that links this object file whole (the host stand-in does) gets
// the procedures, the functions and the creator without calling anything;
// everything it touches is a function-local static, so the order of static
// initialisation does not matter.
struct AutoRegistration {
    // Runs at static initialisation of this object file.
    AutoRegistration() { registerAll(); }
};
const AutoRegistration kAutoRegistration;

}  // namespace

// Maps shorthand versions to full ones: empty, "10" and "10.20" give "10.20.0", "10.19" gives
// "10.19.0" and "9" gives "9.30.0". Any other text is returned as given only if each dot-separated
// part parses as an integer. For example, "10.18.2" is kept, while "10.x" or "10..2" give an empty
// string, which callers treat as unknown.
QString versionText(const QString& hostVersion) {
    const QString v = hostVersion.trimmed();
    if (v.isEmpty() || v == QLatin1String("10") || v == QLatin1String("10.20")) return QStringLiteral("10.20.0");
    if (v == QLatin1String("10.19")) return QStringLiteral("10.19.0");
    if (v == QLatin1String("9")) return QStringLiteral("9.30.0");
    const QStringList parts = v.split(u'.');
    bool ok = parts.size() >= 2;
    for (const QString& p : parts) {
        p.toInt(&ok);
        if (!ok) break;
    }
    return ok ? v : QString();
}

void setHostVersion(SqliteConnection& db, const QString& hostVersion) {
    const QString text = versionText(hostVersion);
    if (text.isEmpty()) raiseOra(QStringLiteral("ORA-20010: 未知的主系统版本: %1").arg(hostVersion));
    // Every system numbered 100 to 199 gets the same version text.
    db.execNative(QStringLiteral("UPDATE kvSystems SET 版本号=? WHERE 编号 BETWEEN 100 AND 199"), {Variant(text)});
}

void insertSeedData(SqliteConnection& db) { db.execScript(placeholdersReplaced(seedSql(), db)); }

void insertDemoData(SqliteConnection& db) { db.execScript(placeholdersReplaced(demoSql(), db)); }

void createDatabase(SqliteConnection& db, const QString& hostVersion, bool demo) {
    registerAll();
    registerFunctions(db.handle());  // this connection may predate registerAll()
    // The version is checked before the transaction starts, so an unknown version writes nothing.
    if (versionText(hostVersion).isEmpty())
        raiseOra(QStringLiteral("ORA-20010: 未知的主系统版本: %1").arg(hostVersion));
    inTransaction(db, [&] {
        // The base schemas and seed data are created only when kvSystems is missing. The added
        // schema and the version update run on every call, on existing databases as well.
        if (!hasTable(db, QStringLiteral("kvSystems"))) {
            db.execScript(QString::fromUtf8(mainSchemaSql()));
            db.execScript(QString::fromUtf8(kvtoolsSchemaSql()));
            insertSeedData(db);
        }
        db.execScript(QString::fromUtf8(addedSchemaSql()));
        setHostVersion(db, hostVersion);
        if (demo) {
            // Demo data is skipped once patient 1001 exists, so repeated calls do not insert it
            // twice.
            RecordsetPtr rs = db.queryNative(QStringLiteral("SELECT 1 FROM 病人信息 WHERE 病人ID=1001"));
            if (!rs || rs->recordCount() == 0) insertDemoData(db);
        }
    });
}

void registerAll() {
    static std::once_flag once;
    // call_once keeps registration to a single run even when static initialisation and explicit
    // calls both reach it, including from different threads.
    std::call_once(once, [] {
        registerProcedures(ProcedureRegistry::global());
        // Each connection opened afterwards gets the SQL functions when it is initialised.
        SqliteConnection::addInitializer([](SqliteConnection& db) { registerFunctions(db.handle()); });
        setInitializer(&initializeHook);
    });
}

}  // namespace kv::hostschema
