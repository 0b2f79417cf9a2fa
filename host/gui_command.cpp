// kvhost gui --db FILE [--insure N] [--no-rural]: the host's main window on
// an embedded host database (a new file gets the demo data), with the
// component created by ProgID and the rural web-service client handed in
// (rural_link.h).  The component's message boxes and dialogs show for real.
#include "command.h"
#include "component.h"
#include "hostwindow.h"
#include "rural_link.h"
#include "testtree.h"

#include "interface/iclsI_TAVRYB.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"

#include <QApplication>

namespace kv::host {
namespace {

int runGui(const QStringList& args) {
    QString db;
    std::int16_t insure = 697;
    bool rural = true;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) db = args[++i];
        else if (args[i] == QLatin1String("--no-rural")) rural = false;
        else if (args[i] == QLatin1String("--insure") && i + 1 < args.size()) insure = std::int16_t(args[++i].toInt(&ok));
        else ok = false;
        if (!ok) {
            db.clear();
            break;
        }
    }
    if (db.isEmpty()) {
        err(QStringLiteral("usage: kvhost gui --db FILE [--insure N] [--no-rural]\n"));
        return 1;
    }
    try {
        bool created = false;
        ConnectionPtr connection = openHostDatabase(db, &created);
        out(QStringLiteral("host database %1%2\n").arg(db, created ? QStringLiteral(" (new, demo data)") : QString()));
        auto component = createComponent();
        const auto link = linkRural(connection, insure, db, rural);
        const QString tree = pointTestClientAtShippedTree();
        out(QStringLiteral("test client files %1\n").arg(tree.isEmpty() ? QStringLiteral("(none)") : tree));
        int rc = 0;
        {
            HostWindow window(*component, connection, insure);
            window.show();
            window.start();
            rc = QApplication::exec();
        }
        component->CloseWindows();
        return rc;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("kvhost"));
        err(QStringLiteral("kvhost: %1\n").arg(e.description()));
        return 1;
    }
}

const CommandRegistrar registrar{Command{QStringLiteral("gui"),
                                         QStringLiteral("the host's main window: --db FILE [--insure N] [--no-rural]"), true,
                                         &runGui}};

}  // namespace
}  // namespace kv::host
