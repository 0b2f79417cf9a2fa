// kvhost script --db FILE [--insure N] [--no-rural] SCRIPT: runs a script of
// member calls (script.h) against the component, created by ProgID, on an
// embedded host database (a new file gets the demo data), with the rural
// web-service client for class N (697) handed in (rural_link.h).
#include "command.h"
#include "component.h"
#include "platform/core/error.h"
#include "rural_link.h"
#include "script.h"

#include <QFile>

namespace kv::host {
namespace {

int runScriptCommand(const QStringList& args) {
    const QString usage = QStringLiteral("usage: kvhost script --db FILE [--insure N] [--no-rural] SCRIPT\n");
    QString db, file;
    std::int16_t insure = 697;
    bool rural = true;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) db = args[++i];
        else if (args[i] == QLatin1String("--insure") && i + 1 < args.size()) insure = std::int16_t(args[++i].toInt(&ok));
        else if (args[i] == QLatin1String("--no-rural")) rural = false;
        else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) file = args[i];
        else ok = false;
        if (!ok) {
            err(usage);
            return 1;
        }
    }
    if (db.isEmpty() || file.isEmpty()) {
        err(usage);
        return 1;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("kvhost: cannot read %1\n").arg(file));
        return 1;
    }
    const QString text = QString::fromUtf8(f.readAll());
    try {
        ScriptContext ctx;
        ctx.connection = openHostDatabase(db);
        auto component = createComponent();
        ctx.component = component.get();
        const auto link = linkRural(ctx.connection, insure, db, rural);
        return runScript(ctx, text, file);
    } catch (const Error& e) {
        err(QStringLiteral("kvhost: %1\n").arg(e.description()));
        return 1;
    }
}

const CommandRegistrar registrar{Command{QStringLiteral("script"),
                                         QStringLiteral("runs a script of member calls: --db FILE [--insure N] [--no-rural] SCRIPT"), true,
                                         &runScriptCommand, /*headless*/ true}};

}  // namespace
}  // namespace kv::host
