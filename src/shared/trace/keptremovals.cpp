#include "keptremovals.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kv::callclaims::kept {
namespace {

using Clock = std::chrono::steady_clock;

// A change is tried again soon after it was kept (the lock it met is
// usually another desk's short unit), then about once a second.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kRetry{1000};

struct Entry {
    Removal removal;
    Clock::time_point due;
};

// Everything the process keeps, behind one mutex.  The retry thread does
// its database work holding the mutex, so a fork (which takes the mutex
// first) never copies a connection in the middle of a statement.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> kept;
    // The retry thread's own connections, by database; used on that thread only.
    std::map<QString, ConnectionPtr> own;
    std::thread* thread = nullptr;
    bool running = false;
    bool stopping = false;
    bool woken = false;  // a removal was kept since the thread last looked
};

State* state();

// The retry thread: runs while a removal it can try is kept.
void run(State* s) {
    std::unique_lock lock(s->mutex);
    while (!s->stopping) {
        std::optional<Clock::time_point> next;
        for (const Entry& e : s->kept)
            if (e.removal.reach.reachable()) next = next ? std::min(*next, e.due) : e.due;
        if (!next) break;
        if (s->changed.wait_until(lock, *next, [&] { return s->stopping || s->woken; })) {
            if (s->stopping) break;
            s->woken = false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        for (auto it = s->kept.begin(); it != s->kept.end();) {
            Removal& r = it->removal;
            if (!r.reach.reachable() || it->due > now) {
                ++it;
                continue;
            }
            ConnectionPtr& cn = s->own[r.reach.database];
            try {
                if (!cn || !cn->isOpen()) cn = r.reach.open();
            } catch (...) {
                cn.reset();
                // A database that no longer opens, once the connection that
                // made the claim has closed as well, takes the removal with
                // it (its row, if any, dies by the in-flight rule); else it
                // is opened again at the next try.
                if (r.connection.expired()) {
                    it = s->kept.erase(it);
                    continue;
                }
            }
            if (cn && r.tryNoWait(cn)) {
                it = s->kept.erase(it);
                continue;
            }
            it->due = now + kRetry;
            ++it;
        }
        // A connection no kept removal needs is closed.
        for (auto it = s->own.begin(); it != s->own.end();) {
            const bool needed = std::any_of(s->kept.begin(), s->kept.end(), [&](const Entry& e) {
                return e.removal.reach.database == it->first;
            });
            it = needed ? std::next(it) : s->own.erase(it);
        }
    }
    s->own.clear();
    s->running = false;
}

// Starts the retry thread unless it runs (the caller holds the mutex).
void startThread(State* s) {
    if (s->running || s->stopping) return;
    if (s->thread) {
        // Ended already: it let the mutex go only to return.
        s->thread->join();
        delete s->thread;
    }
    s->running = true;
    s->thread = new std::thread(run, s);
}

State* gState = nullptr;

// A fork copies the state with the mutex taken by the forking thread; the
// child starts afresh (its parent's rows, connections and thread are not
// its own, and the copies are left alone: closing a copied connection could
// disturb the parent's file).
void beforeFork() { state()->mutex.lock(); }
void afterForkParent() { gState->mutex.unlock(); }
void afterForkChild() { gState = new State; }

// Stops the thread when the process ends.
struct Ending {
    ~Ending() {
        State* s = gState;
        if (!s) return;
        std::thread* t = nullptr;
        {
            std::lock_guard lock(s->mutex);
            s->stopping = true;
            t = s->thread;
            s->thread = nullptr;
        }
        s->changed.notify_all();
        if (t && t->joinable()) t->join();
        delete t;
    }
};

State* state() {
    static const bool made = [] {
        gState = new State;
        pthread_atfork(&beforeFork, &afterForkParent, &afterForkChild);
        return true;
    }();
    static Ending ending;
    (void)made;
    return gState;
}

}  // namespace

void keep(Removal removal) {
    State* s = state();
    {
        std::lock_guard lock(s->mutex);
        s->kept.push_back(Entry{std::move(removal), Clock::now() + kFirstRetry});
        s->woken = true;
        if (s->kept.back().removal.reach.reachable()) startThread(s);
    }
    s->changed.notify_all();
}

void tryOn(const ConnectionPtr& cn) {
    if (!cn) return;
    State* s = state();
    std::lock_guard lock(s->mutex);
    for (auto it = s->kept.begin(); it != s->kept.end();) {
        const ConnectionPtr made = it->removal.connection.lock();
        if (made == cn && it->removal.tryNoWait(cn))
            it = s->kept.erase(it);
        else
            ++it;
    }
}

int count(const QString& family) {
    State* s = state();
    std::lock_guard lock(s->mutex);
    return int(std::count_if(s->kept.begin(), s->kept.end(), [&](const Entry& e) { return e.removal.family == family; }));
}

}  // namespace kv::callclaims::kept
