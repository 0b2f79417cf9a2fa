#pragma once
// A reversal of the checkout that some machine holds in doubt: a correction
// waits for it.
//
// A reversal's call is recorded in the host table of in-doubt calls
// (shared/trace/doubts.h) from before it may reach the centre until its
// hospital side is written: while it stands, after its desk answered a
// failed write's question with 取消, and after that desk died.  Every
// machine sees the record; this machine's business log holds its own
// calls.  A correction (the records window's action and both write-backs)
// is refused while either names a reversal of its checkout, so a
// settlement the centre no longer has is never corrected.
#include <QSet>
#include <QString>
#include <optional>

#include "shared/trace/doubts.h"

namespace kv::correction {

// The words for a reversal recorded in doubt by another machine's log,
// naming the checkout, the serial, the entry and the machine; one in flight
// is told as under way (reversalPendingMessage).
QString reversalDoubtMessage(const doubts::Record& r);

// Whether a record is a reversal of `checkout`.
bool isReversalOf(const doubts::Record& r, long checkout);

class ReversalReading {
public:
    // Before the caller's unit: this machine's business log read for an
    // open reversal of the checkout, and the records of every machine (this
    // machine's own read against its log).  Raises kv::Error.
    void read(long checkout);
    // What the reading found: the log's reversal (reversalPendingMessage),
    // another machine's record (reversalDoubtMessage); none when neither.
    std::optional<QString> refusal() const { return found_; }
    // Inside the caller's unit: the records read again, for a reversal
    // recorded since the reading (its claim may already be gone while its
    // desk's question stands).  A record of this machine's log that the
    // reading found closed is no reversal.  Raises kv::Error.
    std::optional<QString> refusalInUnit() const;

private:
    long checkout_ = 0;
    std::optional<QString> found_;
    QSet<QString> closedAtReading_;
};

}  // namespace kv::correction
