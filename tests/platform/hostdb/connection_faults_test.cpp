// The database file becomes unwritable in the middle of a sequence of
// procedure calls (an injected I/O failure or a full disk): every call is
// either committed or reported failed, never reported done and then lost,
// and the connection is usable again once the disk is.
//
// The failure is injected by a VFS wrapped around the default one: while
// armed, every write, truncate and sync of the database files fails.
#include "connection_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace kv;
using hostdbtest::errorOf;

namespace {

// --- a VFS whose writes fail on demand ---------------------------------------

struct FaultState {
    int failWith = SQLITE_OK;   // SQLITE_OK: writes pass
    int writesLeft = 0;         // writes that still pass once armed
};
FaultState g_fault;
sqlite3_vfs* g_real = nullptr;

struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;         // the wrapped file, allocated right behind
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int failing()
{
    if (g_fault.failWith == SQLITE_OK) return SQLITE_OK;
    if (g_fault.writesLeft > 0) { --g_fault.writesLeft; return SQLITE_OK; }
    return g_fault.failWith;
}

int fClose(sqlite3_file* f) { return realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK; }
int fRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
int fWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (int rc = failing()) return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 s)
{
    if (int rc = failing()) return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_TRUNCATE;
    return realOf(f)->pMethods->xTruncate(realOf(f), s);
}
int fSync(sqlite3_file* f, int flags)
{
    if (failing()) return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int fLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int fUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int fCheck(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int fControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int fSector(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int fShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** p)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), i, sz, e, p);
}
int fShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void fShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }

const sqlite3_io_methods kMethods = {
    2, fClose, fRead, fWrite, fTruncate, fSync, fFileSize, fLock, fUnlock, fCheck, fControl,
    fSector, fDevice, fShmMap, fShmLock, fShmBarrier, fShmUnmap, nullptr, nullptr};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* ff = reinterpret_cast<FaultFile*>(f);
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    std::memset(ff->real, 0, size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
    ff->base.pMethods = ff->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int vDelete(sqlite3_vfs*, const char* n, int s) { return g_real->xDelete(g_real, n, s); }
int vAccess(sqlite3_vfs*, const char* n, int f, int* r) { return g_real->xAccess(g_real, n, f, r); }
int vFull(sqlite3_vfs*, const char* n, int sz, char* o) { return g_real->xFullPathname(g_real, n, sz, o); }
void* vDlOpen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void vDlError(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*vDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void vDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int vRandom(sqlite3_vfs*, int n, char* o) { return g_real->xRandomness(g_real, n, o); }
int vSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int vTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int vLastError(sqlite3_vfs*, int n, char* o) { return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, o) : 0; }
int vTime64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

// Installs the failing VFS as the default for the connections the test opens.
class FaultyVfs {
public:
    FaultyVfs()
    {
        g_real = sqlite3_vfs_find(nullptr);
        vfs_ = sqlite3_vfs{2, int(sizeof(FaultFile)) + g_real->szOsFile, g_real->mxPathname, nullptr, "kv_faulty",
                           nullptr, vOpen, vDelete, vAccess, vFull, vDlOpen, vDlError, vDlSym, vDlClose, vRandom,
                           vSleep, vTime, vLastError, vTime64, nullptr, nullptr, nullptr};
        sqlite3_vfs_register(&vfs_, 1);
        g_fault = {};
    }
    ~FaultyVfs()
    {
        g_fault = {};
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(g_real, 1);
    }
    void arm(int code, int passingWrites = 0) { g_fault = {code, passingWrites}; }
    void disarm() { g_fault = {}; }

private:
    sqlite3_vfs vfs_{};
};

// --- the sequence of calls ------------------------------------------------------

struct Case {
    const char* name;
    int code;              // SQLITE_IOERR or SQLITE_FULL
    int passingWrites;     // writes that pass once armed (where in the commit it breaks)
    bool callerTransaction;  // the calls run inside a transaction the caller opened
    const char* expected;  // the Oracle error the failing call reports
    bool plainStatements = false;  // one INSERT per call instead of a procedure
};

class Faults : public ::testing::TestWithParam<Case> {};

TEST_P(Faults, EveryCallIsCommittedOrReportedFailed) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FaultyVfs vfs;
    ProcedureRegistry procedures;
    procedures.add(QStringLiteral("kv_写入"), {1}, [](ProcedureContext& ctx, const std::vector<Variant>& a) {
        ctx.exec(QStringLiteral("INSERT INTO t VALUES (?, randomblob(3000))"), {a[0]});
        ctx.exec(QStringLiteral("INSERT INTO log VALUES (?)"), {a[0]});
    });
    SqliteConnection::Options o;
    o.path = dir.filePath(QStringLiteral("host.db"));
    o.procedures = &procedures;
    std::vector<int> reportedDone, reportedFailed;
    {
        auto db = SqliteConnection::open(o);
        db->execScript(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, pad BLOB); CREATE TABLE log(k INTEGER);"));
        if (c.callerTransaction) db->beginTrans();
        for (int k = 1; k <= 12; ++k) {
            if (k == 4) vfs.arm(c.code, c.passingWrites);
            if (k == 8) vfs.disarm();
            const QString error = errorOf([&] {
                if (c.plainStatements) db->execute(QStringLiteral("Insert Into t Values (%1, randomblob(3000))").arg(k));
                else db->executeProcedure(QStringLiteral("kv_写入(%1)").arg(k));
            });
            if (error.isEmpty()) {
                reportedDone.push_back(k);
            } else {
                reportedFailed.push_back(k);
                EXPECT_TRUE(error.startsWith(QLatin1String(c.expected))) << k << ": " << error.toStdString();
            }
            if (c.callerTransaction) {
                // The caller's transaction is committed call by call, as a window does.
                const QString commitError = errorOf([&] {
                    db->commitTrans();
                    db->beginTrans();
                });
                if (!commitError.isEmpty()) {
                    EXPECT_TRUE(commitError.startsWith(QLatin1String(c.expected))) << commitError.toStdString();
                    if (error.isEmpty()) {
                        reportedDone.pop_back();
                        reportedFailed.push_back(k);
                    }
                    EXPECT_EQ(db->transactionLevel(), 0);
                    db->beginTrans();
                }
            } else {
                // The connection is never left inside a transaction the caller did not open.
                EXPECT_EQ(db->transactionLevel(), 0) << k;
                EXPECT_TRUE(sqlite3_get_autocommit(db->handle())) << k;
            }
        }
        if (c.callerTransaction) db->commitTrans();
        // Usable again: a plain statement after the disk came back.
        EXPECT_EQ(db->execute(QStringLiteral("Insert Into log Values (100)")), 1);
    }
    EXPECT_FALSE(reportedFailed.empty()) << "the fault never struck";
    // Once the disk is back every call succeeds: the error struck only the
    // calls that met it.
    for (int k = 8; k <= 12; ++k)
        EXPECT_TRUE(std::find(reportedDone.begin(), reportedDone.end(), k) != reportedDone.end()) << k;

    // What another connection finds once this one is gone.
    vfs.disarm();
    auto after = SqliteConnection::open(o);
    for (int k : reportedDone) {
        auto rs = after->queryNative(QStringLiteral("SELECT (SELECT count(*) FROM t WHERE k = ?) + "
                                                    "(SELECT count(*) FROM log WHERE k = ?)"),
                                     {k, k});
        EXPECT_EQ(rs->value(0).toLong(), c.plainStatements ? 1 : 2) << "call " << k << " was reported done and is lost";
    }
    for (int k : reportedFailed) {
        auto rs = after->queryNative(QStringLiteral("SELECT (SELECT count(*) FROM t WHERE k = ?) + "
                                                    "(SELECT count(*) FROM log WHERE k = ?)"),
                                     {k, k});
        EXPECT_EQ(rs->value(0).toLong(), 0) << "call " << k << " was reported failed and is (partly) there";
    }
    EXPECT_EQ(after->queryNative(QStringLiteral("SELECT count(*) FROM log WHERE k = 100"))->value(0).toLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, Faults,
    ::testing::Values(Case{"IoErrorAtCommit", SQLITE_IOERR, 0, false, "ORA-01114"},
                      Case{"IoErrorHalfwayThroughCommit", SQLITE_IOERR, 1, false, "ORA-01114"},
                      Case{"DiskFullAtCommit", SQLITE_FULL, 0, false, "ORA-01653"},
                      Case{"DiskFullHalfwayThroughCommit", SQLITE_FULL, 2, false, "ORA-01653"},
                      Case{"IoErrorInCallerTransaction", SQLITE_IOERR, 0, true, "ORA-01114"},
                      Case{"DiskFullInCallerTransaction", SQLITE_FULL, 1, true, "ORA-01653"},
                      Case{"IoErrorOnPlainStatements", SQLITE_IOERR, 0, false, "ORA-01114", true},
                      Case{"DiskFullOnPlainStatements", SQLITE_FULL, 1, false, "ORA-01653", true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
