#pragma once
// The changes of the trace's tables that failed, kept until one goes
// through: a claim's removal, and an in-doubt record's update or removal.
//
// Such a change fails while another program holds the host's write lock,
// and until it goes through every other process meets a stale row (a live
// claim, a record in doubt).  So the process tries it again, whichever
// thread made it: a thread of its own, with its own connection to the same
// database, tries every kept change soon after it was kept and then about
// once a second, each in a short unit that takes the table's lock without
// waiting (it fails at once while the lock is held).  The thread that made
// it may meanwhile wait on a condition (a member called on a worker thread
// while its box stands on the window thread) or work on its own
// connection: no other thread ever uses that connection, since a
// connection belongs to the thread that uses it.
//
// The thread that made a change tries its own kept changes as well, on
// its own connection, at the moments it knows (the error centre's question
// answered, its next claim or record, the end of the attempt's Claim).  A
// database no other connection can reach (one in memory) is tried at those
// moments only.
//
// The thread runs while changes it can try are kept and ends when none
// is.  A process forked from this one starts with none kept (the rows are
// its parent's, and so are the connections).
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "callclaims.h"
#include "platform/hostdb/connection.h"

namespace kv::callclaims {

// Removes a claim's rows in a short unit of its own on `cn` that takes the
// table's lock without waiting; false when that failed (nothing logged: it
// is tried again) or the connection holds a transaction (the removal would
// be undone with it).  Never raises.
bool removeRowsNoWait(const ConnectionPtr& cn, const std::vector<Object>& objects, const QString& token);

namespace kept {

// A change that failed.
struct Removal {
    std::weak_ptr<Connection> connection;  // the connection of the thread that made it
    Connection::Reach reach;               // how the process's own thread reaches its database
    // The change in a short unit of its own on the given connection that
    // takes the table's lock without waiting; true once done.  Never raises.
    std::function<bool(const ConnectionPtr&)> tryNoWait;
    // Whose change it is, counted apart (kClaims, kRecords).
    QString family;
};
inline constexpr const char* kClaims = "claims";
inline constexpr const char* kRecords = "records";

// Keeps `removal` to be tried again (above).
void keep(Removal removal);
// Tries again, on `cn` (the calling thread's connection), the kept changes
// made on it; what still fails stays kept.  Never raises and never waits
// for another desk's lock.
void tryOn(const ConnectionPtr& cn);
// How many changes of `family` the process keeps.
int count(const QString& family);

}  // namespace kept
}  // namespace kv::callclaims
