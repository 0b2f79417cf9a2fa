// kvhost sql: one Oracle-dialect statement, a stored-procedure call, or the
// creation of a host database, on an embedded host database file.
//
//   kvhost sql --db FILE [options] STATEMENT
//   kvhost sql --db FILE [options] --proc CALLTEXT
//   kvhost sql --db FILE [options] --init [--host-version 9|10.19|10] [--demo]
//
// options: --kvtools FILE (default: FILE's name with ".kvtools" before its
// suffix), --user NAME (default KVHIS).
//
// A query prints a header line and one line per row, fields separated by a
// tab; dates as "yyyy-mm-dd hh:mm:ss", NULL as an empty field; a tab, line
// break or backslash inside a text is written as \t, \n, \r or \\.  Exit
// status 0 on success, 1 with the error on standard error.
#include "command.h"
#include "component.h"

#include "platform/core/error.h"
#include "platform/hostdb/host_schema.h"
#include "platform/hostdb/sqlite_connection.h"

#ifdef KV_HAVE_HOSTSCHEMA
#include "platform/hostschema/schema.h"
#endif

#include <QFileInfo>
#include <QLocale>

namespace kv::host {

namespace {

const char* const kUsage =
    "usage: kvhost sql --db FILE [--kvtools FILE] [--user NAME] STATEMENT\n"
    "       kvhost sql --db FILE [--kvtools FILE] [--user NAME] --proc CALLTEXT\n"
    "       kvhost sql --db FILE [--kvtools FILE] --init [--host-version 9|10.19|10] [--demo]\n";

QString escaped(QString s) {
    if (!s.contains(u'\t') && !s.contains(u'\n') && !s.contains(u'\r') && !s.contains(u'\\')) return s;
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\t', QStringLiteral("\\t"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    return s;
}

QString fieldText(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return QString();
    case VarType::Bool: return v.asBool() ? QStringLiteral("1") : QStringLiteral("0");
    case VarType::Int: return QString::number(v.asInt());
    case VarType::Double: return QString::number(v.asDouble(), 'g', QLocale::FloatingPointShortest);
    case VarType::Currency: return v.asCurrency().toShortString();
    case VarType::Date: return v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case VarType::Text: return escaped(v.asText());
    case VarType::Array: return QStringLiteral("(array)");
    }
    return QString();
}

void printRecordset(Recordset& rs) {
    QString text;
    QStringList cells;
    for (int i = 0; i < rs.fieldCount(); ++i) cells << escaped(rs.field(i).name);
    text += cells.join(u'\t') + u'\n';
    if (rs.recordCount() > 0) rs.moveFirst();
    for (; !rs.eof(); rs.moveNext()) {
        cells.clear();
        for (int i = 0; i < rs.fieldCount(); ++i) cells << fieldText(rs.value(i));
        text += cells.join(u'\t') + u'\n';
        if (text.size() > 1 << 16) {
            out(text);
            text.clear();
        }
    }
    out(text);
}

int runSql(const QStringList& args) {
    QString db, kvtools, user = QStringLiteral("KVHIS"), proc, hostVersion = QStringLiteral("10"), statement;
    bool init = false, demo = false, haveProc = false, haveStatement = false;
    auto bad = [](const QString& why) { return usageError(QStringLiteral("sql"), why, kUsage); };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) { return takeOptionValue(args, i, target); };
        if (a == QLatin1String("--db")) {
            if (!value(db)) return bad(QStringLiteral("--db needs a file"));
        } else if (a == QLatin1String("--kvtools")) {
            if (!value(kvtools)) return bad(QStringLiteral("--kvtools needs a file"));
        } else if (a == QLatin1String("--user")) {
            if (!value(user)) return bad(QStringLiteral("--user needs a name"));
        } else if (a == QLatin1String("--proc")) {
            if (!value(proc)) return bad(QStringLiteral("--proc needs a call text"));
            haveProc = true;
        } else if (a == QLatin1String("--init")) {
            init = true;
        } else if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--host-version")) {
            if (!value(hostVersion)) return bad(QStringLiteral("--host-version needs 9, 10.19 or 10"));
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out(QString::fromLatin1(kUsage));
            return 0;
        } else if (a == QLatin1String("--")) {
            if (i + 1 < args.size()) {
                statement = args.mid(i + 1).join(u' ');
                haveStatement = true;
            }
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            return bad(QStringLiteral("unknown option %1").arg(a));
        } else {
            if (haveStatement) return bad(QStringLiteral("give one statement (quote it)"));
            statement = a;
            haveStatement = true;
        }
    }
    if (db.isEmpty()) return bad(QStringLiteral("--db FILE is required"));
    if (int(init) + int(haveProc) + int(haveStatement) != 1)
        return bad(QStringLiteral("give exactly one of STATEMENT, --proc CALLTEXT or --init"));
    if ((demo || hostVersion != QLatin1String("10")) && !init)
        return bad(QStringLiteral("--demo and --host-version go with --init"));
    if (hostVersion == QLatin1String("10.20")) hostVersion = QStringLiteral("10");
    if (hostVersion != QLatin1String("9") && hostVersion != QLatin1String("10") &&
        hostVersion != QLatin1String("10.19"))
        return bad(QStringLiteral("--host-version is 9, 10.19 or 10"));

    if (!init && !QFileInfo::exists(db)) {
        err(QStringLiteral("kvhost sql: %1 does not exist (create it with --init)\n").arg(db));
        return 1;
    }
    try {
#ifdef KV_HAVE_HOSTSCHEMA
        // The host's procedures, functions and schema creator.
        hostschema::registerAll();
#endif
        SqliteConnection::Options o;
        o.path = db;
        o.kvtoolsPath = kvtools.isEmpty() ? defaultKvtoolsPath(db) : kvtools;
        o.user = user;
        auto conn = SqliteConnection::open(o);
        if (init) {
            if (!hostschema::hasInitializer())
                err(QStringLiteral("kvhost sql: no host schema is built into this program; "
                                   "created an empty database\n"));
            hostschema::initialize(*conn, hostVersion, demo);
            return 0;
        }
        if (haveProc) {
            conn->executeProcedure(proc);
            return 0;
        }
        // A statement that is not a query runs and gives a closed recordset.
        auto rs = conn->openRecordset(statement);
        if (rs->isOpen()) printRecordset(*rs);
        return 0;
    } catch (const Error& e) {
        err(e.description() + u'\n');
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()) + u'\n');
    }
    return 1;
}

const CommandRegistrar registrar{Command{
    QStringLiteral("sql"),
    QStringLiteral("run a statement or procedure call on an embedded host database, or create one"),
    false, &runSql}};

}  // namespace

}  // namespace kv::host
