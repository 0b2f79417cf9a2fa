#pragma once
// What the simulated rural-scheme service answers to one call, as its state
// says, and the changes the call makes to that state.
#include "state.h"

#include "platform/core/variant.h"

#include <QString>
#include <vector>

namespace kv::ruralsim {

struct Answer {
    bool fault = false;     // answered with a SOAP fault carrying `detail`
    QString xml;            // the reply document
    QString status, detail; // for the journal
};

// The reply document: declaration, root zuvo, status (left out when
// `withStatus` is false), detail, then `inner` (already XML).
QString replyDocument(const QString& status, const QString& detail, const QString& inner = QString(),
                      bool withStatus = true);
// Escapes a text for an element's content.
QString xmlText(const QString& text);

// Answers `method` with `args` against `state` (inside the caller's
// transaction).  `wellFormed` receives whether the request text parsed as XML.
// Whether the request text of a call parses as XML (a call without one: true).
bool requestIsWellFormed(const QString& method, const std::vector<Variant>& args);

Answer answerCall(State& state, const QString& method, const std::vector<Variant>& args, bool& wellFormed);

}  // namespace kv::ruralsim
