#pragma once
// One reading of the log after the open entries a listing proves
// (journal.h, closeProven): the proofs of every entry share it.
//
// A proof asks what the log holds after its entry (loggedAfter) and what
// the entry's call answered (recordedAnswer).  Asked file by file for each
// entry, a month's log after ten old entries was read ten times over.  While
// a ProofReading stands on a thread, the first such question reads the day
// files dated from its first day on once, noting where each line of the
// trace's kinds stands (its kind, its id, the kind of call it is about);
// every question after that is answered from those notes, reading back only
// the few lines it is about.  The files are read as the proofs always read
// them: without the lock (a line counts once it ends), so a reading that met
// another program's lock on a day file never waits on it again here.
#include "journal.h"

#include <QDate>
#include <QString>
#include <optional>
#include <memory>

namespace kv::journal::detail {

class PassLines;

class ProofReading {
public:
    // The day files dated `from` on are read when first asked about (none
    // when `from` is not valid: every question reads as it did alone).
    explicit ProofReading(const QDate& from);
    ~ProofReading();
    ProofReading(const ProofReading&) = delete;
    ProofReading& operator=(const ProofReading&) = delete;

    // The reading standing on this thread, or null.
    static ProofReading* current();

    QDate from() const { return from_; }
    // The notes of the files, read on the first call.
    PassLines& lines();

private:
    QDate from_;
    std::unique_ptr<PassLines> lines_;
    ProofReading* outer_;
};

// The first day file a proof reads for `entry`: the day before the time it
// names (a day file is named by its writer's date, the time by its clock),
// or the scan's first day when that is earlier or the time does not read.
QDate firstDayAfter(const Intent& entry);

// What the reading standing on this thread says the call of `intent`
// answered (journal.h, recordedAnswer): nothing when none stands or it does
// not reach back to the intent's day.
std::optional<QString> answerFromReading(const Intent& intent);

}  // namespace kv::journal::detail
