/*
 * Answers input-method requests with no layouts and no switch, passing each request's text to the
 * calling thread's trace function when one is set.
 */
#include "inputmethod.h"

namespace kv::comlib {
namespace {

// Per thread, so a trace sees only its own thread's requests; empty means none are reported.
thread_local std::function<void(const QString&)> tlsTrace;

void trace(const QString& request) {
    if (tlsTrace) tlsTrace(request);
}

}  // namespace

QStringList KeyboardLayoutNames() {
    trace(QStringLiteral("layouts"));
    return {};
}

bool ActivateKeyboardLayout(int index) {
    trace(QStringLiteral("activate %1").arg(index));
    return false;
}

void setInputMethodTrace(std::function<void(const QString&)> trace) { tlsTrace = std::move(trace); }

}  // namespace kv::comlib
