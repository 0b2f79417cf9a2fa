// kvhost report: a report of the host's report store rendered to a PDF file,
// or shown in the print preview where a display exists, so that reports can
// be tried before the windows that open them.
//
//   kvhost report --db FILE [--kvtools FILE] CODE [NAME=VALUE ...] [--pdf FILE]
//
// Without --pdf and without a display the PDF goes into the output folder
// and its path is printed.  Exit status 0 on success, 1 with the error on
// standard error.
#include "command.h"
#include "component.h"

#include "platform/comlib/report.h"
#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/print/printmode.h"

#ifdef KV_HAVE_HOSTSCHEMA
#include "platform/hostschema/schema.h"
#endif

#include <QFileInfo>
#include <QGuiApplication>

namespace kv::host {

namespace {

const char* const kUsage = "usage: kvhost report --db FILE [--kvtools FILE] CODE [NAME=VALUE ...] [--pdf FILE]\n";

int runReport(const QStringList& args) {
    QString db, kvtools, pdf, code;
    QStringList conditions;
    auto bad = [](const QString& why) { return usageError(QStringLiteral("report"), why, kUsage); };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) { return takeOptionValue(args, i, target); };
        if (a == QLatin1String("--db")) {
            if (!value(db)) return bad(QStringLiteral("--db needs a file"));
        } else if (a == QLatin1String("--kvtools")) {
            if (!value(kvtools)) return bad(QStringLiteral("--kvtools needs a file"));
        } else if (a == QLatin1String("--pdf")) {
            if (!value(pdf)) return bad(QStringLiteral("--pdf needs a file"));
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out(QString::fromLatin1(kUsage));
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            return bad(QStringLiteral("unknown option %1").arg(a));
        } else if (code.isEmpty()) {
            code = a;
        } else {
            conditions << a;
        }
    }
    if (db.isEmpty()) return bad(QStringLiteral("--db FILE is required"));
    if (code.isEmpty()) return bad(QStringLiteral("give the report's code"));
    if (!QFileInfo::exists(db)) {
        err(QStringLiteral("kvhost report: %1 does not exist (create it with kvhost sql --init)\n").arg(db));
        return 1;
    }
    try {
#ifdef KV_HAVE_HOSTSCHEMA
        hostschema::registerAll();
#endif
        SqliteConnection::Options o;
        o.path = db;
        o.kvtoolsPath = kvtools.isEmpty() ? defaultKvtoolsPath(db) : kvtools;
        auto conn = SqliteConnection::open(o);
        const print::PrintDocument doc = comlib::buildReport(*conn, code, conditions);
        const QString platform = QGuiApplication::platformName();
        const bool display = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
        if (pdf.isEmpty() && display) {
            print::OutputEntry entry;
            entry.kind = print::OutputEntry::Report;
            entry.reportCode = code;
            entry.conditions = conditions;
            entry.style = 0;
            return print::PrintMode::output(doc, 2, entry) ? 0 : 1;
        }
        const QString path = pdf.isEmpty() ? print::uniqueOutputPath(doc.title.Text.isEmpty() ? code : doc.title.Text,
                                                                      QStringLiteral("pdf"))
                                           : pdf;
        int pages = 0;
        QString error;
        if (!print::writePdf(doc, path, &pages, &error)) {
            err(error + u'\n');
            return 1;
        }
        out(QStringLiteral("%1 (%2 页)\n").arg(path).arg(pages));
        return 0;
    } catch (const Error& e) {
        err(e.description() + u'\n');
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()) + u'\n');
    }
    return 1;
}

const CommandRegistrar registrar{Command{
    QStringLiteral("report"), QStringLiteral("renders a report of the report store to a PDF or the preview"), true,
    &runReport, /*headless*/ true}};

}  // namespace

}  // namespace kv::host
