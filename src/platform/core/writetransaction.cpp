/*
 * Keeps the process-wide state of the write-transaction check: up to eight probe functions in
 * atomic slots, an enforcement flag, and a breach hook guarded by a mutex. expectNone asks held()
 * and then either warns once per call name on the thread, or, when enforced and no KnownBreach is
 * active on the thread, tells the hook and throws ProgrammingError. KnownBreach saves and restores
 * the thread's reason, so nested instances unwind in order.
 */
#include "platform/core/writetransaction.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <unordered_set>

namespace kv::writeTransactions {

namespace {

// Slots fill from the front and are never cleared, so the first empty slot ends the list; a probe
// beyond eight finds no free slot and is not added.
constexpr int kProbes = 8;
std::atomic<Probe> gProbes[kProbes];
std::atomic<bool> gEnforced{false};
std::mutex gHookMutex;
BreachHook gHook;
thread_local const char* tKnown = nullptr;
// What was already warned of on this thread (a row loop asks for every row).
thread_local std::unordered_set<const void*> tWarned;

}  // namespace

void addProbe(Probe probe) {
    for (auto& slot : gProbes) {
        Probe expected = nullptr;
        // A probe already in a slot is not added twice; compare_exchange claims an empty slot even
        // when several threads add probes at once.
        if (slot.load() == probe || slot.compare_exchange_strong(expected, probe)) return;
    }
}

bool held() {
    for (const auto& slot : gProbes) {
        const Probe probe = slot.load();
        if (!probe) return false;
        if (probe()) return true;
    }
    return false;
}

void setEnforced(bool on) { gEnforced = on; }
bool enforced() { return gEnforced; }

BreachHook setBreachHook(BreachHook hook) {
    const std::lock_guard lock(gHookMutex);
    std::swap(gHook, hook);
    return hook;
}

void expectNone(const char* call, const QString& detail) {
    if (!held()) return;
    const bool raises = gEnforced && !tKnown;
    // Warnings are remembered by the pointer `call`, not its text, so each call site warns once
    // per thread; a breach that raises is never skipped.
    if (!raises && !tWarned.insert(call).second) return;
    QString what = QStringLiteral("A write transaction is open on the host connection during %1")
                       .arg(QString::fromUtf8(call));
    if (!detail.isEmpty()) what += QStringLiteral(": ") + detail.left(200);
    if (!raises) {
        qWarning("%s%s%s", qPrintable(what), tKnown ? " - known: " : "", tKnown ? tKnown : "");
        return;
    }
    BreachHook hook;
    {
        // The hook is copied under the lock and called outside it, so a hook that calls
        // setBreachHook does not deadlock.
        const std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    if (hook) hook(what);
    throw ProgrammingError(what);
}

KnownBreach::KnownBreach(const char* reason) : previous_(tKnown) { tKnown = reason; }
KnownBreach::~KnownBreach() { tKnown = previous_; }

}  // namespace kv::writeTransactions
