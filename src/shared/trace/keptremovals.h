#pragma once
// The removals of claims that failed, kept until one goes through.
//
// A claim's removal fails while another program holds the host's write
// lock, and until it goes through every other process meets the row as a
// live claim.  So the process tries it again, whichever thread made the
// claim: a thread of its own, with its own connection to the same database,
// tries every kept removal soon after it was kept and then about once a
// second, each in a short unit that takes the table's lock without waiting
// (it fails at once while the lock is held).  The thread that made the
// claim may meanwhile wait on a condition (a member called on a worker
// thread while its box stands on the window thread) or work on its own
// connection: no other thread ever uses that connection, since a
// connection belongs to the thread that uses it.
//
// The thread that made the claim tries its own kept removals as well, on
// its own connection, at the moments it knows (the error centre's question
// answered, its next claim, the end of the attempt's Claim).  A database no
// other connection can reach (one in memory) is tried at those moments only.
//
// The thread runs while removals it can try are kept and ends when none
// is.  A process forked from this one starts with none kept (the rows are
// its parent's, and so are the connections).
#include <QString>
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

// A removal that failed.
struct Removal {
    std::weak_ptr<Connection> connection;  // the connection of the thread that made the claim
    Connection::Reach reach;               // how the process's own thread reaches its database
    std::vector<Object> objects;
    QString token;
};

// Keeps `removal` to be tried again (above).
void keep(Removal removal);
// Tries again, on `cn` (the calling thread's connection), the kept removals
// made on it; what still fails stays kept.  Never raises and never waits
// for another desk's lock.
void tryOn(const ConnectionPtr& cn);
// How many removals the process keeps.
int count();

}  // namespace kept
}  // namespace kv::callclaims
