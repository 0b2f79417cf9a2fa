#pragma once
// No write transaction waits on a person or a remote service.
//
// The host database locks the whole file while a write transaction is open,
// so a question, a message, a modal dialog, a pump of window messages or a
// centre or web-service call made inside one stops every other desk.  The
// places that wait (the message service, the error centre, modal dialogs,
// the work-in-progress pumps and waits, the centre client and the
// web-service client) call `writeTransactions::expectNone` first.  It asks
// whether the calling thread's host connection holds a write transaction,
// whoever began it (a `UnitOfWork` or a raw BeginTrans); when one is open
// the call is a breach of the rule:
//   - where the check is enforced (the test mains switch it on), it raises
//     `kv::ProgrammingError` naming the call, after telling the breach hook
//     (the tests record a failure there, so a breach a handler swallows
//     still fails its test);
//   - elsewhere it is written to the program's warning output and the call
//     goes on.
// What waits is asked before the transaction or told after it; a remote
// call runs outside, its host writes in a short unit of their own.
#include <QString>
#include <functional>
#include <stdexcept>

namespace kv {

// A fault of the program itself, never of the data or the operator: the
// test build raises it where a rule of the code is broken.
class ProgrammingError : public std::logic_error {
public:
    using std::logic_error::logic_error;
    explicit ProgrammingError(const QString& what) : std::logic_error(what.toStdString()) {}
};

namespace writeTransactions {

// Whether the calling thread's host connection holds a write transaction.
// The layer that keeps the host connection (src/shared) adds its probe once
// per copy of it in the process (the component library has its own); none
// added = no connection known, nothing is held.
using Probe = bool (*)();
void addProbe(Probe probe);
bool held();

// Whether a breach raises (process-wide; the test mains switch it on).
void setEnforced(bool on);
bool enforced();

// Told of every breach that raises (the tests record a failure).
// Returns the hook it replaces.
using BreachHook = std::function<void(const QString& description)>;
BreachHook setBreachHook(BreachHook hook);

// The check: `call` names what would wait ("MsgBox", "centre of_registertreat", …),
// `detail` what it shows or sends (a box's text), for the message.
void expectNone(const char* call, const QString& detail = QString());

// For the calling thread while it lives, a breach is only written to the
// warning output, even where the check is enforced: a path known to still
// wait inside its transaction, named by `reason`, until it is moved out.
class KnownBreach {
public:
    explicit KnownBreach(const char* reason);
    ~KnownBreach();
    KnownBreach(const KnownBreach&) = delete;
    KnownBreach& operator=(const KnownBreach&) = delete;

private:
    const char* previous_;
};

}  // namespace writeTransactions
}  // namespace kv
