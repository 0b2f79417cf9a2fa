#pragma once
// The item matching window as one desk of two: both desks open one host
// database file, the window's connection and `other`, each with its own
// transactions and locks.
#include <memory>
#include <vector>

#include "items_fixture.h"
#include "shared/trace/journal.h"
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

    // 201 matched to XY0001 at the hospital and at the scheme (its 123
    // sent), then the window open on its matching page.
    void openWith201Matched() {
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (201, 697, 1, 'XY0001', '阿莫西林胶囊', '', 1, 0)"));
        QString reply;
        ASSERT_TRUE(ExecuteBusiness(123, MakeXML(QStringLiteral("type^id^name^NHCode"), u8("01^201^阿莫西林^XY0001"), true),
                                    reply, QStringLiteral("上传匹配")));
        open();
        click("D5");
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
