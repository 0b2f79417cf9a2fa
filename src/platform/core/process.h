#pragma once
// Who a process is, told apart from a later process that reuses its number:
// the machine's name, the process ID and the moment the process started.
// Also the creation of files that hold patient data (owner-only).
#include <QString>

namespace kv {

struct ProcessIdentity {
    QString host;       // the machine's name
    long long pid = 0;  // the process ID
    QString started;    // when the process started: milliseconds since 1970 (UTC), "" when unknown
};

// The calling process (read again after a fork: the child is another process).
ProcessIdentity currentProcess();

// True while the process `who` names runs on this machine: its ID is in use
// by a process that started at the same moment (a process reusing the ID is
// another one; a process that has ended and waits to be reaped is gone).
// Only meaningful when who.host is this machine's name.
bool isRunning(const ProcessIdentity& who);

// Creates `path` as an empty file readable and writable by its owner only,
// when no file is there yet (an existing file is left as it is).  Nothing
// for "" and for SQLite's in-memory and URI names.
void createOwnerOnly(const QString& path);

}  // namespace kv
