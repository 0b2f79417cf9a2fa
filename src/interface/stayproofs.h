#pragma once
// The proofs that close a stay's open registration or cancel whose desk is
// gone, whenever the business log is read (journal::setProof): at start-up,
// when a member touches the stay, and by the listing.
#include "shared/trace/journal.h"

#include <QString>

namespace kv::stayproofs {

// An open registration of a stay (入院登记) whose reply is no acceptance:
// settled once the log holds, after its intent, another registration of the
// same stay for the same person (医保号) that the centre accepted or the
// hospital recorded: the centre then holds that registration alone for him
// (completion::AdmissionClosedBy).  An entry whose line names no 医保号 is
// left to the hand close.
QString AdmissionSettled(const journal::Intent& open);

// An open cancel of a stay's registration (入院登记撤销) whose reply is no
// acceptance: settled once the log holds, after its intent, another cancel
// of the same registration (the same serial) that the hospital recorded,
// and the stay holds no registration at the hospital now.  Reads this
// thread's connection; nothing is proved without one.
QString CancelSettled(const journal::Intent& open);

// Installs both (idempotent).
void Install();

}  // namespace kv::stayproofs
