#pragma once
// The desks' queue for a database file's write lock.
//
// The engine's own wait for another connection's write lock is a poll: the
// waiting connection sleeps and looks again, so a lock let go while its
// waiters sleep stands idle until one of them looks, and the desk that has
// waited longest (sleeping the longest steps) looks least often.  Units of
// a desk hold the lock for a fraction of a millisecond, so among several
// desks most of the time went in those sleeps.
//
// The gate is a robust, process-shared mutex in a small file beside the
// database ("<file>-kvgate", created readable by its owner only).  Every
// connection of every program of this layer takes it before it asks the
// engine for the write lock and lets it go when its transaction has ended:
// a waiting desk sleeps in the kernel and wakes as the gate is let go.
//
// The gate only orders the desks; the engine's lock still guards the file:
//  - a program that does not take the gate is waited for by the engine's
//    busy wait, as before;
//  - a holder that dies (a killed desk) hands the gate on: the next taker
//    finds it abandoned and takes it;
//  - a taker that meets its deadline, a thread that already holds the gate
//    for another of its connections, and a file that cannot be made or
//    mapped all go on to the engine's wait as before (the deadline is the
//    same busy time-out, counted once).
#include <QString>

#include <chrono>
#include <memory>

namespace kv {

class WriteGate {
public:
    // The gate of a database file (its full path), one per file in a
    // process; null when its side file cannot be made or mapped.
    static std::shared_ptr<WriteGate> forFile(const QString& databasePath);

    enum class Taken {
        Yes,       // held: release() once the transaction has ended
        TimedOut,  // another holder kept it past the deadline
        Skipped,   // not taken (this thread holds it already, or it is broken)
    };
    Taken take(std::chrono::steady_clock::time_point deadline);
    void release();

    ~WriteGate();
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    struct Shared;

private:
    WriteGate(int fd, Shared* shared);
    int fd_ = -1;
    Shared* shared_ = nullptr;
};

}  // namespace kv
