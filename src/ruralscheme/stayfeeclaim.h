#pragma once
// The claim of a stay's fee details at the scheme while a call about them
// stands: the fee upload's batch, the clearing's 405 and the test client's
// 404 and 405.  One desk at a time calls about a stay's details; another
// desk meets the claim and is refused before it sends, naming the stay.
//
// The claim is taken in one short unit with the caller's check (what the
// window read, still as read, and the clearing stamp moved where the call
// may remove details); it lasts while the call stands and the write after
// it runs, and is let go with that write (releaseInUnit) or, when the
// attempt ends otherwise, before any box is shown.
#include <QString>
#include <functional>
#include <vector>

#include "frm清空明细.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"

class QWidget;

namespace kv::ruralscheme {

class StayFeesClaim {
public:
    // Claims every stay of `stays` in one short unit, after `check` (none:
    // nothing to check).  Busy: another desk's live claim on one of them,
    // named by busyMessage().
    callclaims::Outcome claim(const std::vector<frm清空明细::Stay>& stays, const std::function<bool()>& check);

    bool held() const;
    // Let go in a short unit of its own (never raises, asks nothing; a
    // removal that fails is kept and tried again).
    void release();
    // Inside the caller's unit, with its writes; released() once committed.
    void releaseInUnit();
    void released();

    // "病人[<name>]第<n>次住院的费用明细正由其他操作员上传或清空，请稍后再试。"
    // for the stay another desk holds.
    QString busyMessage() const;

private:
    callclaims::Claim claim_;  // every stay's row (callclaims::stayFees), one token
    frm清空明细::Stay busy_;
};

// The refusal of a call about a stay's details another desk's call holds.
QString StayFeesBusyMessage(long patient, long stay);

// A call written ahead before its claim (the clearing, the test client) looks
// again, in the claim's unit and on each 重试, whether another desk closed
// one of its intents meanwhile (a clearing of the stay that settled it):
// the positions of those `intents` no longer open.  Reads the business log.
std::vector<std::size_t> ClosedMeanwhile(const std::vector<journal::Intent>& intents);
// Writes each of those again before the call, so that what the call changes
// stays listed until the stay is cleared again.  False when one cannot be
// written (told to the operator): nothing may be sent.
bool WriteAgain(std::vector<journal::Intent>& intents, const std::vector<std::size_t>& closed);

}  // namespace kv::ruralscheme
