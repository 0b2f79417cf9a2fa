#pragma once
// How the host stand-in reaches the component: as a COM host does, by
// ProgID through the class registry.  The host stand-in also plays the
// installer: it registers the component library it was built with (or the
// one named by KV_COMPONENT_LIBRARY) before it creates the class.
#include "interface/iclsI_TAVRYB.h"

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
ConnectionPtr openHostDatabase(const QString& file, bool* created = nullptr);

}  // namespace kv::host
