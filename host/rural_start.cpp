// What gui, demo and script do with the rural web service after creating the
// component (kept apart from rural_link.cpp, which tests build without the
// program's output helpers).
#include "command.h"
#include "rural_link.h"

#include "platform/ruralsim/service.h"

namespace kv::host {

std::unique_ptr<RuralLink> linkRural(ConnectionPtr connection, std::int16_t insure, const QString& db, bool simulate) {
    auto link = std::make_unique<RuralLink>(std::move(connection), insure);
    if (simulate) {
        link->startSimulator(defaultRuralStatePath(db));
        out(QStringLiteral("rural service %1 (state %2)\n")
                .arg(link->simulator()->address().toString(), defaultRuralStatePath(db)));
    }
    link->handInStored();
    return link;
}

}  // namespace kv::host
