// kvhost rural show|reset|fail|serve: shows and drives the simulated
// rural-scheme service's state, as kvcentre does for the simulated centre.
// The state is the file beside a host database (--db FILE, as gui, demo and
// script use it) or a file named with --state.
//
//   kvhost rural show  --db FILE [--journal N]   state, switches, the last N calls (10)
//   kvhost rural reset --db FILE                 back to the demo state, journal emptied
//   kvhost rural fail  --db FILE TARGET KIND [MS] business code, method or * fails
//   kvhost rural fail  --db FILE clear [TARGET]  removes one switch, or all
//   kvhost rural serve --db FILE [--port N]      runs the service until ended
#include "command.h"
#include "rural_link.h"

#include "platform/core/error.h"
#include "platform/ruralsim/service.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace kv::host {
namespace {

using namespace kv::ruralsim;

const QString kUsage = QStringLiteral(
    "usage: kvhost rural show  (--db FILE | --state FILE) [--journal N]\n"
    "       kvhost rural reset (--db FILE | --state FILE)\n"
    "       kvhost rural fail  (--db FILE | --state FILE) TARGET KIND [MS]\n"
    "       kvhost rural fail  (--db FILE | --state FILE) clear [TARGET]\n"
    "       kvhost rural serve (--db FILE | --state FILE) [--port N]\n"
    "TARGET: a business code (123), a method (uploadDiseaseMatch) or *\n"
    "KIND: %1\n");

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(u'\n', QLatin1String(" | "));
    return text;
}

void show(State& s, int journalLines) {
    out(QStringLiteral("persons:\n"));
    for (const Person& p : s.persons())
        out(QStringLiteral("  %1  %2  certificate %3  family %4 (%5)  status %6\n")
                .arg(p.personId, p.name, p.mediNum, p.familyId, p.holderName, p.status));
    out(QStringLiteral("stays:\n"));
    for (const Stay& st : s.stays())
        out(QStringLiteral("  %1  %2 %3  %4  virtual settlements %5  fee details %6\n")
                .arg(st.hospId, st.personId, st.name, st.state)
                .arg(st.settlements)
                .arg(s.feeDetails(st.hospId).size()));
    out(QStringLiteral("fee details: %1\n").arg(s.feeDetails().size()));
    out(QStringLiteral("item matches (123/124): %1\n").arg(s.itemMatches().size()));
    for (const ItemMatch& m : s.itemMatches())
        out(QStringLiteral("  %1/%2  %3 -> %4\n").arg(m.type, m.id, m.name, m.nhCode));
    out(QStringLiteral("disease matches: %1\n").arg(s.diseaseMatches().size()));
    for (const DiseaseMatch& m : s.diseaseMatches())
        out(QStringLiteral("  %1 %2 -> %3\n").arg(m.hicd10, m.hicdName, m.icdCode));
    out(QStringLiteral("catalogue served: %1, received (126): %2\n")
            .arg(s.catalogue().size())
            .arg(s.receivedCatalogue().size()));
    out(QStringLiteral("switches:%1\n").arg(s.switches().empty() ? QStringLiteral(" none") : QString()));
    for (const Switch& w : s.switches())
        out(QStringLiteral("  %1 %2%3\n")
                .arg(w.target, w.kind, w.delayMs > 0 ? QStringLiteral(" %1 ms").arg(w.delayMs) : QString()));
    const std::vector<JournalEntry> j = s.journal();
    out(QStringLiteral("journal: %1 calls\n").arg(j.size()));
    for (std::size_t i = j.size() > std::size_t(journalLines) ? j.size() - std::size_t(journalLines) : 0; i < j.size(); ++i) {
        const JournalEntry& e = j[i];
        const QString what = e.code >= 0 ? QStringLiteral("%1 %2 %3").arg(e.method).arg(e.code).arg(e.version) : e.method;
        out(QStringLiteral("  #%1 %2  %3  hospital %4/%5 region %6  %7  -> %8\n    %9\n")
                .arg(e.seq)
                .arg(e.at, what, e.hospitalCode, e.hospitalCode2, e.regionCode,
                     e.wellFormed ? QStringLiteral("xml") : QStringLiteral("not xml"), e.outcome,
                     oneLine(e.request)));
    }
}

int serve(const QString& statePath, quint16 port) {
    RuralService service(statePath, port);
    out(QStringLiteral("rural service %1 (state %2); Ctrl+C ends it\n").arg(service.address().toString(), statePath));
    std::fflush(stdout);  // whoever started it reads the address now
    // End cleanly on SIGINT/SIGTERM: the handler writes to a pipe the event
    // loop watches.
    static int pipeFds[2] = {-1, -1};
    if (::pipe(pipeFds) != 0) throw Error(QStringLiteral("pipe"), 5);
    auto handler = [](int) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(pipeFds[1], &c, 1);
    };
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    QSocketNotifier notifier(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    const int rc = QCoreApplication::exec();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return rc;
}

int runRural(const QStringList& args) {
    const QString usage = kUsage.arg(kSwitchKinds.join(u' '));
    QString verb, db, statePath;
    QStringList rest;
    int journalLines = 10;
    int port = 0;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) db = args[++i];
        else if (args[i] == QLatin1String("--state") && i + 1 < args.size()) statePath = args[++i];
        else if (args[i] == QLatin1String("--journal") && i + 1 < args.size()) journalLines = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--port") && i + 1 < args.size()) port = args[++i].toInt(&ok);
        else if (verb.isEmpty()) verb = args[i];
        else rest << args[i];
        if (!ok || journalLines < 0 || port < 0 || port > 65535) {
            err(usage);
            return 1;
        }
    }
    if (statePath.isEmpty() && !db.isEmpty()) statePath = defaultRuralStatePath(db);
    const bool known = (verb == QLatin1String("show") || verb == QLatin1String("reset") ||
                        verb == QLatin1String("serve")) ? rest.isEmpty()
                       : verb == QLatin1String("fail") ? !rest.isEmpty() && rest.size() <= 3
                                                       : false;
    if (statePath.isEmpty() || !known) {
        err(usage);
        return 1;
    }
    try {
        if (verb == QLatin1String("serve")) return serve(statePath, quint16(port));
        if (verb == QLatin1String("show")) {
            State state(statePath);
            show(state, journalLines);
            return 0;
        }
        // A change waits for the state file while the desks' services, or
        // another program, hold it.
        if (verb == QLatin1String("reset")) {
            withRuralState(statePath, [](State& state) { state.reset(); });
            out(QStringLiteral("rural state %1 reset\n").arg(statePath));
        } else if (rest[0] == QLatin1String("clear")) {
            if (rest.size() > 2) {
                err(usage);
                return 1;
            }
            withRuralState(statePath, [&](State& state) { state.clearSwitch(rest.value(1)); });
            out(QStringLiteral("switch %1 cleared\n").arg(rest.size() > 1 ? rest[1] : QStringLiteral("*all*")));
        } else {
            bool ok = rest.size() >= 2;
            const int ms = rest.size() > 2 ? rest[2].toInt(&ok) : 0;
            if (!ok || ms < 0) {
                err(usage);
                return 1;
            }
            withRuralState(statePath, [&](State& state) { state.setSwitch({rest[0], rest[1], ms}); });
            out(QStringLiteral("switch %1 %2 set\n").arg(rest[0], rest[1]));
        }
        return 0;
    } catch (const Error& e) {
        err(QStringLiteral("kvhost: %1\n").arg(e.description()));
        return 1;
    }
}

const CommandRegistrar registrar{Command{QStringLiteral("rural"),
                                         QStringLiteral("the simulated rural-scheme service: show|reset|fail|serve"),
                                         false, &runRural}};

}  // namespace
}  // namespace kv::host
