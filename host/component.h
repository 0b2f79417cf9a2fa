#pragma once
// How the host stand-in reaches the component: as a COM host does, by
// ProgID through the class registry.  The host stand-in also plays the
// installer: it registers the component library it was built with (or the
// one named by KV_COMPONENT_LIBRARY) before it creates the class.
#include "interface/iclsI_TAVRYB.h"
#include "platform/core/error.h"

#include <memory>

namespace kv::host {

// The component library kvhost registers: KV_COMPONENT_LIBRARY from the
// environment, else the one it was built with.
QString componentLibraryPath();

// Registers the component and creates clsI_TAVRYB by its ProgID.
std::unique_ptr<_clsI_TAVRYB> createComponent();

// The kvtools database that goes with a host database file: FILE.kvtools.db
// beside "FILE.db" (FILE.kvtools when the file has no suffix).
QString defaultKvtoolsPath(const QString& db);

// Opens (creating with the demo data when new) an embedded host database.
// Desks started together on a file not made yet: the first makes it; one
// that meets it locked while it is being made (the engine refuses at once
// there instead of waiting) opens it again, a few times.
ConnectionPtr openHostDatabase(const QString& file, bool* created = nullptr);

// Whether `e` is the host database refusing because another desk holds it.
bool isDatabaseLocked(const Error& e);

// How often the host stand-in tries work on a database another desk holds,
// and the pause before it tries again.
inline constexpr int kLockedAttempts = 8;
void pauseBeforeNextAttempt();

}  // namespace kv::host
