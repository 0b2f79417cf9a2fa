#include "component.h"

#include "platform/core/error.h"
#include "platform/hostdb/host_schema.h"
#include "platform/hostdb/sqlite_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace kv::host {

QString componentLibraryPath() {
    QString library = qEnvironmentVariable("KV_COMPONENT_LIBRARY");
    if (library.isEmpty()) library = QStringLiteral(KV_COMPONENT_LIBRARY);
    return library;
}

std::unique_ptr<_clsI_TAVRYB> createComponent() {
    const QString library = componentLibraryPath();
    const QString progId = QString::fromLatin1(kProgIdClsI_TAVRYB);
    com::registerServer(progId, QString::fromLatin1(kClsidClsI_TAVRYB), library);
    std::unique_ptr<com::IUnknown> obj = com::createObject(progId);
    auto* cls = dynamic_cast<_clsI_TAVRYB*>(obj.get());
    if (!cls) throw Error(QStringLiteral("%1 is not the insurance interface").arg(progId), 430);
    obj.release();
    return std::unique_ptr<_clsI_TAVRYB>(cls);
}

QString defaultKvtoolsPath(const QString& db) {
    const QFileInfo fi(db);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty()) return db + QStringLiteral(".kvtools");
    return fi.path() + u'/' + fi.completeBaseName() + QStringLiteral(".kvtools.") + suffix;
}

namespace {
bool hasHostTables(SqliteConnection& db) {
    RecordsetPtr rs = db.queryNative(
        QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE type='table' AND name='kvSystems'"));
    return rs && rs->recordCount() > 0;
}
}  // namespace

ConnectionPtr openHostDatabase(const QString& file, bool* created) {
    const bool isNew = !QFileInfo::exists(file);
    if (isNew) QDir().mkpath(QFileInfo(file).absolutePath());
    SqliteConnection::Options o;
    o.path = file;
    o.kvtoolsPath = defaultKvtoolsPath(file);
    for (int attempt = 1;; ++attempt) {
        try {
            auto db = SqliteConnection::open(o);
            // Another desk starting on the same new file may have made it
            // and not yet committed its tables: the file alone does not say
            // the database is made.  Creating is one locked unit that makes
            // only what is missing, so the desks that meet it wait for the
            // first and then find everything there.
            const bool made = isNew || !hasHostTables(*db);
            if (made) hostschema::initialize(*db, QStringLiteral("10"), true);
            if (created) *created = made;
            return db;
        } catch (const Error& e) {
            if (attempt >= kLockedAttempts || !isDatabaseLocked(e)) throw;
        }
        pauseBeforeNextAttempt();
    }
}

bool isDatabaseLocked(const Error& e) { return e.description().contains(QLatin1String("ORA-00054")); }

void pauseBeforeNextAttempt() { QThread::msleep(QRandomGenerator::global()->bounded(50, 250)); }

}  // namespace kv::host
