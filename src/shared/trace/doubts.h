#pragma once
// The in-doubt records: what every desk on every machine knows of a call
// whose outcome one business log holds open.
//
// The business log is one machine's (one settings store's) record of its
// calls; a claim (callclaims.h) lasts only while an attempt stands.  So a
// call that moves money or a stay, from before it may leave until its
// hospital side is written, is also a row of the host table 医保交易待核:
// the object it is about, for the outpatient settlement its bills' No, the
// call and its serial when known, the log that holds it (machine and log
// folder, the folder standing for the settings store), its entry ID, the
// writing process, and whether it was accepted and awaits its hospital write
// or its outcome is not known.  Its time is the database's clock (the
// statement stamps it; a reader measures its age on the same clock).
//
// The trace keeps the rows itself: journal::begin writes the row of a kind
// recordsKind() names once the intent is flushed (a row that cannot be
// written stops the call, as an intent that cannot be written does);
// journal::replied sets the serial and the state; every completion line
// (refused, not sent, recorded, proven, closed by hand) removes it.
// Each write is a short unit of its own (inside a transaction the caller
// holds, part of it: a host holding its own transaction across a member
// rolls the row back with its work).  A removal that meets another
// program's lock is kept and tried again without waiting, by the
// process's own thread as a claim's removal is (keptremovals.h), and by
// the thread that made it at its next write.
//
// Rows are not claims: no claim sweep reads or removes them.  A row goes
// only with its entry's completion, when the holding log is read and proves
// the entry closed (never sent, refused, recorded), or when someone closes
// it by hand (closeByHand, from any machine): the row is then marked closed
// and counts as none; the holding log, when next read, writes the close as
// the entry's completion line and removes the row.
//
// A row is in flight by the business log's rule for its entry (journal::
// inFlight), its times taken on the database's clock: its desk is still
// inside the call or just past its reply.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "journal.h"

namespace kv::doubts {

// The host table of the records.
inline constexpr const char* kTable = "医保交易待核";
// The states.
inline constexpr const char* kOutcomeUnknown = "结果不明";
inline constexpr const char* kAcceptedAwaitingWrite = "已受理待写入";
inline constexpr const char* kClosedByHand = "人工核对";

struct Record {
    QString entry;               // the entry's ID in its business log
    QString family, key;         // the object (callclaims' families)
    QString what;                // the call (journal::Intent::what)
    long long checkout = 0, patient = 0, stay = 0;
    QStringList bills;           // the outpatient settlement's bills (No)
    QString serial;
    QString host;                // the machine of the holding log
    QString log;                 // its business-log folder (the settings store's)
    long long pid = 0;
    QString processStart;
    QString state;               // kOutcomeUnknown, kAcceptedAwaitingWrite, kClosedByHand
    bool replied = false;
    QString time;                // yyyy-MM-dd HH:mm:ss, the database's clock (the reply's once replied)
    std::optional<long long> ageSeconds;  // by the database's clock, as read
    QString handNote;            // closed by hand: who, when, where and why
    // Of a record this machine's log holds (standing() reads it): the entry
    // as the log holds it, whose reply and process this desk knows better
    // than the row (a reply whose row update met a lock, say).
    std::optional<journal::Intent> logged;

    bool accepted() const { return state == QString::fromUtf8(kAcceptedAwaitingWrite); }
    bool closedByHand() const { return state == QString::fromUtf8(kClosedByHand); }
    // Held by this machine's business log in use.
    bool ownLog() const;
    // The entry as an intent, its times on this machine's clock (for
    // journal::inFlight and the messages).
    journal::Intent intent() const;
};

// Whether there is a database to keep records in (gcnOracle open).
bool connected();

// Whether calls of kind `what` keep a record: those that move money or a
// stay at the centre or the scheme.
bool recordsKind(const QString& what);

// Writes the record of a begun intent in a short unit on gcnOracle (nothing
// without a connection).  Raises kv::Error (source kSource) when it cannot.
void write(const journal::Intent& intent);
inline constexpr const char* kSource = "医保交易待核";
// The call returned: its serial, whether the centre accepted it (an
// answer "状态=<s>；返回=<data>" whose status is success), the reply's time.
// Never raises and never waits for another program's lock: an update that
// meets one is kept and tried again as removals are (meanwhile the row
// reads as a call not yet answered, then as one whose outcome is unknown;
// the holding log knows better, see Record::logged).
void replied(const journal::Intent& intent, const QString& answer);
// The entry is completed: its row goes (kept and retried when the table is
// locked).  Never raises, never waits for another program's lock.
void remove(const QString& entry);

// Every record, read on gcnOracle as a statement of its own (the table
// holds the calls in doubt: a few rows).  Raises as the statement does.
std::vector<Record> all();

// The records that stand for another desk's decisions: every record but
// those closed by hand, after this machine's own log has been read for
// those it holds (a closed entry's row removed, a close by hand written to
// the log).  Raises as the reads do.
std::vector<Record> standing();
// Reads this machine's log for the records it holds, as above; never
// raises (a start-up, kvhost intents).
void reconcileOwn();

// Whether a record is in flight now (see above).
bool inFlight(const Record& r);

// Closes the record of `entry` by hand from any machine: marked closed,
// naming operator, note, the machine and the time; the holding log writes
// the close when next read.  When this machine's log holds the entry, it
// writes it now and the row goes.  False when no record names the entry.
// Raises when it cannot be written.
bool closeByHand(const QString& entry, const QString& by, const QString& note);

// Whether this thread is inside a unit of the records' own (a hook that
// waits for a road's own writes passes over them).
bool writingRecord();

// Time spent on the records (benchmarks).
double secondsSpent();
// Tries again, on this thread's connection, the updates and removals it
// kept (without waiting); the process's own thread retries them as well
// (shared/trace/keptremovals.h).  How many the process keeps.
void removeKept();
int keptCount();

}  // namespace kv::doubts
