#pragma once
// Another desk as a process of its own, forked from the test's: it shares
// the settings store, the business-log folder, the host file and the centre,
// runs its work and then stays alive until it is ended — killed, as a desk
// killed at that moment.
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

class ForkedDesk {
public:
    ForkedDesk() = default;
    ~ForkedDesk() { end(); }
    ForkedDesk(const ForkedDesk&) = delete;
    ForkedDesk& operator=(const ForkedDesk&) = delete;

    // Forks the desk, which runs `work` and then waits to be ended.  False
    // when the fork failed.
    bool start(const std::function<void()>& work) {
        end();
        const pid_t pid = ::fork();
        if (pid == 0) {
            work();
            for (;;) ::pause();
        }
        pid_ = pid > 0 ? pid : 0;
        return pid > 0;
    }
    // Kills the desk and waits for it.  Whether a running desk was ended so.
    bool end() {
        if (pid_ <= 0) return false;
        const bool ended = ::kill(pid_, SIGKILL) == 0 && ::waitpid(pid_, nullptr, 0) == pid_;
        pid_ = 0;
        return ended;
    }

private:
    pid_t pid_ = 0;
};

}  // namespace kv::test
