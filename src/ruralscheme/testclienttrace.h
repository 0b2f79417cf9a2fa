#pragma once
// The test client's calls that change a stay's details at the scheme (404
// stores details, 405 removes them) for stays whose lines are marked sent
// here: the operator is asked first, and each such stay's call is written
// ahead in the business log as the upload and the clearing write theirs.
// A call the scheme may have carried out stays open: the window writes
// nothing to the hospital's tables, so the scheme's details and the marks
// no longer agree until the stay is cleared and uploaded again.
#include "shared/journal.h"

#include <QString>
#include <vector>

class QWidget;

namespace kv {
class Error;
}

namespace kv::ruralscheme {

class TestClientTrace {
public:
    // Before the call: asks about the stays the request names (its hospId
    // elements) that have lines marked sent, and writes an intent for each.
    // False when the operator declines or an intent cannot be written:
    // nothing may be sent.
    bool begin(const QString& code, const QString& request, QWidget* owner);
    // The call raised: a SOAP fault is the scheme's refusal; anything else
    // (a timeout, a dropped connection) leaves the outcome open.
    void failed(const Error& e);
    // The call returned `reply`: a status "false" (any spelling) changed
    // nothing; any other answer may have.
    void answered(const QString& reply);

private:
    std::vector<journal::Intent> intents_;
};

}  // namespace kv::ruralscheme
