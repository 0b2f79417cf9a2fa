#pragma once
// When an item's match call is settled: a later call for the same item,
// class and big class that the hospital stored.  One rule for the save that stores such a
// call (items_save.cpp) and for every reading of the business log, which
// closes an entry whose desk is gone by it (journal::setProof).
#include "shared/trace/journal.h"

#include <QString>

namespace kv::items {

// Whether a match call's completion says the hospital stored what it sent.
bool MatchStored(const QString& outcome);

// The outcome that closes `earlier`, an open match entry, now that
// `stored`, a call for the same item, class and big class sent after it, is
// stored; "" when it is not about the same item, class and big class (an
// entry without its class or big class is never closed so).
QString MatchClosedBy(const journal::Intent& earlier, const journal::Intent& stored);

// An open match entry whose desk is gone: settled once the log holds a call
// for its item, class and big class, sent after its reply (or, without a reply, after
// its intent: a desk calls about an item only while it holds the item's
// claim, which the earlier call held until it ended), that was stored.
QString MatchSettled(const journal::Intent& open);

}  // namespace kv::items
