// kvhost script --db FILE SCRIPT: runs a script of member calls (script.h)
// against the component, created by ProgID, on an embedded host database
// (a new file gets the demo data).
#include "command.h"
#include "component.h"
#include "platform/core/error.h"
#include "script.h"

#include <QFile>

namespace kv::host {
namespace {

int runScriptCommand(const QStringList& args) {
    QString db, file;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) db = args[++i];
        else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) file = args[i];
        else {
            err(QStringLiteral("usage: kvhost script --db FILE SCRIPT\n"));
            return 1;
        }
    }
    if (db.isEmpty() || file.isEmpty()) {
        err(QStringLiteral("usage: kvhost script --db FILE SCRIPT\n"));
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
        return runScript(ctx, text, file);
    } catch (const Error& e) {
        err(QStringLiteral("kvhost: %1\n").arg(e.description()));
        return 1;
    }
}

const CommandRegistrar registrar{Command{QStringLiteral("script"),
                                         QStringLiteral("runs a script of member calls: --db FILE SCRIPT"), true,
                                         &runScriptCommand}};

}  // namespace
}  // namespace kv::host
