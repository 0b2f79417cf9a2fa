#pragma once
// Run-time binding of the insurance centre's client library.
//
// The library is a shared object exporting the functions of centre_abi.h.
// Which file is loaded, first match wins:
//   1. the path given to setLibraryPath() (process-wide);
//   2. the environment variable KV_CENTRE_LIBRARY;
//   3. the simulated centre built with the project (defaultLibraryPath()).
// The library is opened on the first call that needs it and each function is
// looked up by name on its own first call; both stay bound until the path
// changes or unloadLibrary() is called.
#include <QString>

namespace kv::centre {

void setLibraryPath(const QString& path);  // "" returns to the environment / default
QString libraryPath();
QString defaultLibraryPath();

// Forgets the bound library and its functions; the next call binds again.
void unloadLibrary();

// The address of the named function of the configured library.  Raises
// kv::Error 53 when the library cannot be opened and 453 when it has no such
// function.
void* resolve(const char* name);
// As resolve(), but nullptr when the library has no such function.
void* tryResolve(const char* name);

}  // namespace kv::centre
