#pragma once
// The item matching window as one desk of two: both desks open one host
// database file, the window's connection and `other`, each with its own
// transactions and locks.
#include <memory>
#include <vector>

#include "items_fixture.h"
#include "shared/journal.h"
#include "support/host_fixture.h"

namespace kv::test {

class ItemsTwoDesksTest : public ItemsTest {
protected:
    // How long the other desk's statements wait for this desk's lock.
    virtual int otherDeskBusyTimeoutMs() const { return 5000; }

    // The entries the business log lists for item `item` (read afresh).
    std::vector<journal::Intent> listed(long item) {
        std::vector<journal::Intent> out;
        for (const journal::Intent& i : journal::rescan())
            if (i.details == QString::number(item)) out.push_back(i);
        return out;
    }

    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<SharedHostFile>(false, hostVersion(), serverClock());
        other = host->openDesk(otherDeskBusyTimeoutMs());
        return host->first;
    }
    void TearDown() override {
        // The window closes without asking, whatever a test answered meanwhile.
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        ItemsTest::TearDown();
        other.reset();
        db.reset();
        host.reset();
    }

    std::unique_ptr<SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace kv::test
