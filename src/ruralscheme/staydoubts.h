#pragma once
// A stay's clearing or test-client call that another machine holds in
// doubt.  This machine's business log lists its own (OpenClearing,
// OpenTestUpload); the host's in-doubt records (shared/trace/doubts.h) list
// every machine's, so a stay whose details the scheme may have removed or
// changed at another machine's call waits there as well for a clearing,
// made at any machine, before its fee lines are uploaded again.
#include <QString>
#include <vector>

#include "shared/trace/doubts.h"
#include "shared/trace/journal.h"

namespace kv::ruralscheme {

// The records of the stay's clearings and test-client calls that another
// machine's business log holds (standing: none closed by hand).  Raises
// kv::Error when they cannot be read.
std::vector<doubts::Record> FeeCallsElsewhere(long patient, long stay);

// The upload's refusal for such a record: another desk still inside the
// call is told as busy; otherwise the words name the serial, the machine
// and the entry.
QString UploadWaitsMessage(const doubts::Record& r);

// A clearing of the stay that the scheme answered has settled what those
// records left open: each is closed, naming the clearing; the holding log
// writes the close when next read.  Never raises (a record left stays: the
// safe side).
void CloseSettledElsewhere(const std::vector<doubts::Record>& records, const journal::Intent& clearing);

}  // namespace kv::ruralscheme
