// Script desks calling the host's procedures at once on one database, each
// on its own connection (as several programs do): every call goes through,
// waiting for the others' locks, and each writes what it was given.
#include "hostschema_fixture.h"
#include "platform/core/error.h"
#include "support/host_fixture.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;

TEST(DesksAtOnce, ParameterCallsAllGoThrough) {
    constexpr int kDesks = 3, kCalls = 80;
    kv::test::SharedHostFile host(false);
    std::atomic<int> failed{0};
    QString firstFailure;
    std::mutex failureMutex;
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&, d] {
            auto desk = host.openDesk();
            for (int i = 0; i < kCalls; ++i) {
                // Half the calls add a parameter (a read of the class's last
                // number, then an insert), half set one again (an update).
                const QString name = QStringLiteral("桌%1_%2").arg(d).arg(i % 2 ? i - 1 : i);
                try {
                    desk->executeProcedure(QStringLiteral("kv_保险参数_Int(697,'%1','%2')").arg(name).arg(i));
                } catch (const Error& e) {
                    ++failed;
                    std::lock_guard lock(failureMutex);
                    if (firstFailure.isEmpty()) firstFailure = e.description();
                }
            }
        });
    for (std::thread& t : desks) t.join();
    EXPECT_EQ(failed, 0) << firstFailure.toStdString();
    const QStringList rows = kv::test::rowsOf(
        *host.first, QStringLiteral("SELECT count(*), count(DISTINCT 序号), sum(参数值) FROM 保险参数 "
                                    "WHERE 险类=697 AND 参数名 LIKE '桌%'"));
    // Every other call's value stands: 1 + 3 + … + 79 per desk.
    EXPECT_EQ(rows, QStringList{QStringLiteral("%1|%1|%2").arg(kDesks * kCalls / 2).arg(kDesks * 1600)});
}
