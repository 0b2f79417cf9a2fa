// kvhost demo ROAD --db FILE [--no-rural]: the built-in demo roads, run
// headless against the component with pre-programmed dialog answers, with
// the rural web-service client handed in (rural_link.h).
#include "command.h"
#include "component.h"
#include "demo.h"
#include "platform/core/error.h"
#include "rural_link.h"
#include "script.h"

#include <algorithm>
#include <vector>

namespace kv::host {
namespace {

struct Road {
    QString name;
    int order;
    QString script;
};

std::vector<Road>& roads() {
    static std::vector<Road> list;
    return list;
}

// What every road starts with: the host hands over its connection and
// starts the scheme for class 697, then asks what the scheme supports.
const char* const kStart = R"(print == 初始化
call InitInsure $cn 697
call I_RegInfo
call Version
call GetCapability 25
call GetCapability 36
call I_Support 0
)";

int runDemo(const QStringList& args) {
    QString road, db;
    bool rural = true;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) db = args[++i];
        else if (args[i] == QLatin1String("--no-rural")) rural = false;
        else if (road.isEmpty()) road = args[i];
    }
    QStringList names{QStringLiteral("all")};
    for (const auto& r : roads()) names << r.name;
    if (db.isEmpty() || !names.contains(road)) {
        err(QStringLiteral("usage: kvhost demo %1 --db FILE [--no-rural]\n").arg(names.join(u'|')));
        return 1;
    }
    try {
        ScriptContext ctx;
        bool created = false;
        ctx.connection = openHostDatabase(db, &created);
        out(QStringLiteral("host database %1%2\n").arg(db, created ? QStringLiteral(" (new, demo data)") : QString()));
        auto component = createComponent();
        ctx.component = component.get();
        const auto link = linkRural(ctx.connection, 697, db, rural);
        if (runScript(ctx, QString::fromUtf8(kStart), QStringLiteral("demo")) != 0) return 1;
        std::vector<Road> chosen = roads();
        std::sort(chosen.begin(), chosen.end(), [](const Road& a, const Road& b) { return a.order < b.order; });
        for (const auto& r : chosen) {
            if (road != QLatin1String("all") && r.name != road) continue;
            if (runScript(ctx, r.script, QStringLiteral("demo ") + r.name) != 0) return 1;
        }
        return 0;
    } catch (const Error& e) {
        err(QStringLiteral("kvhost: %1\n").arg(e.description()));
        return 1;
    }
}

const CommandRegistrar registrar{Command{QStringLiteral("demo"),
                                         QStringLiteral("runs the demo roads headless: identify|outpatient|inpatient|rural|all --db FILE [--no-rural]"),
                                         true, &runDemo, /*headless*/ true}};

}  // namespace

void registerDemoRoad(const QString& name, int order, const QString& script) {
    roads().push_back(Road{name, order, script});
}

}  // namespace kv::host
