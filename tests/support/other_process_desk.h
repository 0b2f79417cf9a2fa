#pragma once
// A desk of another process reaching for objects a claim of this process
// may hold: forked from the test's, once told to go it claims the objects
// every 50 ms (as a call's claim unit does) until it gets them, runs `then`
// (its write under the claim), releases them and says so.  To this
// process's claims it is another process, so a claim row this process left
// behind holds it as a live claim.  Fork it while no connection of this
// process holds a lock: a process forked meanwhile takes the engine's lock
// for its parent's for good.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "platform/comlib/comlib.h"
#include "shared/trace/callclaims.h"
#include "shared/globals.h"
#include "support/forked_desk.h"
#include "support/host_fixture.h"

namespace kv::test {

class OtherProcessDesk {
public:
    OtherProcessDesk(const SharedHostFile& host, std::vector<callclaims::Object> objects,
                     std::function<void()> then = {}) {
        if (::pipe(said_) != 0 || ::pipe(go_) != 0) return;
        const int out = said_[1], in = go_[0];
        desk_.start([&host, objects, then, out, in] {
            char go = 0;
            if (::read(in, &go, 1) != 1) return;
            gcnOracle = host.openDesk(200);
            comlib::setErrPolicy([](const kv::Error&) { return 2; });
            const auto start = std::chrono::steady_clock::now();
            char said = 'T';
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
                callclaims::Claim claim;
                if (callclaims::claim(claim, objects, {}) == callclaims::Outcome::Claimed) {
                    if (then) then();
                    claim.release();
                    said = 'C';
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            (void)!::write(out, &said, 1);
        });
        ::close(said_[1]);
        ::close(go_[0]);
    }
    ~OtherProcessDesk() {
        desk_.end();
        ::close(said_[0]);
        ::close(go_[1]);
    }
    OtherProcessDesk(const OtherProcessDesk&) = delete;
    OtherProcessDesk& operator=(const OtherProcessDesk&) = delete;

    void go() {
        const char c = 'G';
        (void)!::write(go_[1], &c, 1);
    }
    // Whether the desk has got the objects and done its work (false: not
    // yet, or never).
    bool acted() {
        if (!answer_) {
            pollfd p{said_[0], POLLIN, 0};
            char c = 0;
            if (::poll(&p, 1, 0) == 1 && ::read(said_[0], &c, 1) == 1) answer_ = c;
        }
        return answer_ == 'C';
    }

private:
    int said_[2] = {-1, -1}, go_[2] = {-1, -1};
    ForkedDesk desk_;
    std::optional<char> answer_;
};

}  // namespace kv::test
