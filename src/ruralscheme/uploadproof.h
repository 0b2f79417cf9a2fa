#pragma once
// When a fee-upload batch of the rural scheme is settled: every line it
// carried is marked sent, or the stay was cleared at the scheme after it.
// One rule for the upload that looks after each of its runs
// (Gfrm_UPcostrecord::closeMarkedBatches) and for every reading of the
// business log, which closes a batch whose desk is gone by it
// (journal::setProof).
#include "shared/trace/journal.h"

#include <QString>

namespace kv::ruralscheme {

// The outcome that closes an open upload batch whose lines the stay's fee
// records all mark sent now ("" otherwise, or when its lines do not read
// as line ids).  Reads this thread's connection; raises kv::Error when it
// cannot.
QString BatchMarked(const journal::Intent& batch);

// The outcome that closes an open upload batch once the log holds, after
// its intent, a clearing of the stay that the scheme answered and the
// hospital recorded (its lines' marks reset): the scheme holds none of the
// stay's details since.  A batch whose desk was gone before the clearing
// reached the scheme first; one still sending then is sent again by the
// next upload, which replaces a line by its id, as the batch's remedy says.
QString BatchCleared(const journal::Intent& batch);

// BatchCleared, else BatchMarked (with a connection).
QString UploadSettled(const journal::Intent& batch);

}  // namespace kv::ruralscheme
