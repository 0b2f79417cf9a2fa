#pragma once
// The set-up the transaction benchmarks share: the simulated centre in a
// temporary file, an in-memory host database with the demo data, the
// component initialised for class 697, and 张三 (1001) filed with the number
// the centre knows, with a settings store (and so a business log) of its
// own.  Message boxes are answered by a script.
#include "bench_app.h"
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/settings/registry.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace kv::bench {

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct RoadDesk {
    TempStore store;
    QTemporaryDir dir;
    ui::ScriptedMessages messages;
    ui::ServiceGuard guard{&messages};
    std::shared_ptr<SqliteConnection> db;
    ConnectionPtr cn;
    clsI_TAVRYB cls;

    // visitType: what the identification chose (2 outpatient, 4 inpatient).
    explicit RoadDesk(std::int16_t visitType) {
        centre::useSimulatedCentre(dir.filePath(QStringLiteral("centre.db")), true);
        hostschema::registerAll();
        db = SqliteConnection::open({});
        hostschema::createDatabase(*db, QStringLiteral("10"), true);
        cn = db;
        gblnInit = false;
        gint就诊类型 = visitType;
        std::int16_t insure = 697;
        cls.InitInsure(cn, insure);
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"));
    }
};

}  // namespace kv::bench
