#pragma once
// The embedded host database: a Connection over one SQLite 3 file (or an
// in-memory database for tests) that speaks the host's Oracle dialect.
//
// What the connection adds to the engine:
//  - statements are translated once per distinct text (a bounded LRU cache
//    that also keeps the prepared statement);
//  - parameters bind by position: numbers as INTEGER when integral, else as
//    the nearest double (the same value SQLite reads from the literal);
//    texts as TEXT with "" bound as NULL; dates as "yyyy-MM-dd HH:mm:ss";
//  - recordsets are fully fetched and typed:
//      INTEGER                     → Int
//      REAL, integral              → Int (a stored 1.0 is the ID 1)
//      REAL held by four places    → Currency (amounts read back exact)
//      other REAL                  → Double (also every value of a column
//                                    declared FLOAT/REAL/DOUBLE)
//      TEXT "" or NULL             → Null
//      TEXT of a column declared DATE/TIME, "yyyy-MM-dd[ HH:mm:ss]"
//                                  → Date (wall clock)
//      TEXT of an expression column whose every non-null value is exactly
//      "yyyy-MM-dd HH:mm:ss" (what SYSDATE, TO_DATE and the date functions
//      produce)                    → Date
//    Field types: numbers adVarNumeric (adDouble for FLOAT/REAL/DOUBLE),
//    texts adVarChar (definedSize from VARCHAR2(n)), dates adDate.  Field
//    names are reported with ASCII letters upper-cased, as Oracle does; an
//    unaliased expression is named by Oracle's heading of it ("NVL(A,0)",
//    its text literals as written).
//  - transactions nest: the first BeginTrans opens BEGIN IMMEDIATE, each
//    further one a SAVEPOINT; CommitTrans/RollbackTrans close one level.
//    The statement "commit" commits all pending work (as Oracle does) and,
//    when levels were open, opens the same number of levels again so the
//    callers' later CommitTrans/RollbackTrans still pair up; outside a
//    transaction it does nothing.  "rollback" likewise rolls back.
//  - a procedure call inside a transaction of the caller runs inside a
//    savepoint: a failing call leaves no partial change (Oracle's
//    statement-level rollback); SYSDATE is one value for the whole call.
//    Outside a transaction of the caller the call is a transaction of its
//    own that takes the write lock before it reads (BEGIN IMMEDIATE), so it
//    waits for another connection's lock within the busy timeout as a unit
//    of work does, never failing at once when its first write finds that
//    another connection wrote since its first read; when its commit fails
//    (disk full, I/O error) the call is rolled back whole and raises, and
//    the connection is left outside any transaction.  A writing statement
//    outside a transaction is the engine's own transaction, whose write
//    lock is taken as the statement begins, before it reads: it waits
//    likewise.  Reads take no write lock.  A failed CommitTrans or
//    "commit" rolls the pending work back and raises: no write reported
//    done is lost later;
//  - a lock statement (LOCK TABLE …, or SELECT … FOR UPDATE NOWAIT) made
//    outside a transaction begins one that holds the write lock, as Oracle's
//    lock lasts until the transaction ends: the statement "commit" or
//    "rollback" ends it, or a BeginTrans that follows takes it as its own
//    level 1 (its CommitTrans/RollbackTrans end it); a statement that fails
//    inside it leaves it open.  LOCK TABLE waits as a unit's begin does;
//    with NOWAIT the desks' gate and the engine's lock are taken only when
//    free, else the statement fails at once with ORA-00054 and leaves no
//    transaction.  Inside a transaction the write lock is held already and
//    the statement only reads.  SELECT … FOR UPDATE without NOWAIT is a
//    read, as before;
//  - the translator sees the declared types of the tables (comparisons
//    convert as Oracle does, written values take the column's type); a
//    native CREATE/ALTER/DROP makes the cached translations be made again;
//  - set-up on open: WAL journal and synchronous=NORMAL for files, foreign
//    keys enforced, a 5 s busy timeout (settable: how long a statement waits
//    for another connection's lock, looking again every millisecond or few,
//    then ORA-00054; for a file, the desks' gate is taken first and let go
//    when the transaction ends, within the same time-out: write_gate.h;
//    the log is copied back into the file every 1000 pages, after the gate
//    is let go),
//    "x" never read as a string; kvtools
//    attached (its own file, or memory); the Oracle functions registered;
//    temporary views ALL_TAB_COLUMNS (OWNER, TABLE_NAME, COLUMN_NAME,
//    DATA_TYPE, DATA_LENGTH, NULLABLE, COLUMN_ID over every table and view
//    of main and kvtools, names ASCII upper-cased as Oracle keeps unquoted
//    ones) and DUAL(DUMMY); then the registered initializers run;
//  - a connection belongs to the thread that opened it (no locking inside);
//  - errors are kv::Error with err::Database and an Oracle text
//    ("ORA-00001: unique constraint (T.C) violated", ORA-01653 for a full
//    disk, ORA-01114 for an I/O error, …); an engine message with no Oracle
//    counterpart is carried inside an ORA-00900 text, never bare.
#include "connection.h"
#include "procedures.h"

#include <QDateTime>
#include <functional>
#include <memory>

struct sqlite3;

namespace kv {

class SqliteConnection : public Connection {
public:
    struct Options {
        QString path = QStringLiteral(":memory:");  // database file
        QString kvtoolsPath;                         // "" = in memory
        QString user = QStringLiteral("KVHIS");      // Oracle's USER
        std::function<QDateTime()> serverClock;      // SYSDATE; default: now
        ProcedureRegistry* procedures = nullptr;     // default: global()
        int busyTimeoutMs = 5000;                    // how long a statement waits for another's lock
        bool writeGate = true;                       // queue at the desks' gate (write_gate.h); false: the
                                                     // busy wait alone (for comparisons)
    };

    static std::shared_ptr<SqliteConnection> open(const Options& options);
    ~SqliteConnection() override;

    // Connection
    RecordsetPtr openRecordset(const QString& sql, const std::vector<Parameter>& params = {}) override;
    long execute(const QString& sql, const std::vector<Parameter>& params = {}) override;
    void executeProcedure(const QString& callText) override;
    // Runs the procedure through the same dispatcher as a call text.
    void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) override;
    int beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    int transactionLevel() const override;
    bool holdsWriteTransaction() const override;
    QString user() const override;
    bool isOpen() const override;
    // Another connection to the same file with the same options (its own
    // statement cache and lock wait; SYSDATE the machine's clock); none for
    // a database in memory.
    Reach reach() const override;

    // Native statements of the engine, untranslated (schema set-up, the
    // procedure bodies, the stand-ins' own bookkeeping).
    long execNative(const QString& sql, const std::vector<Variant>& binds = {});
    RecordsetPtr queryNative(const QString& sql, const std::vector<Variant>& binds = {});
    // Runs a script of several native statements.
    void execScript(const QString& sql);

    void setServerClock(std::function<QDateTime()> clock);
    QDateTime serverNow();
    sqlite3* handle() const;

    // Translated statements kept (for tests and tuning).
    std::size_t cachedStatementCount() const;
    static constexpr std::size_t StatementCacheSize = 256;

    // Run on every newly opened database (host functions such as
    // Kv_Getyears register themselves here).
    static void addInitializer(std::function<void(SqliteConnection&)> init);

    struct Impl;
private:
    explicit SqliteConnection(std::unique_ptr<Impl> impl);
    void runProcedure(const std::function<ProcedureCall()>& makeCall);
    std::unique_ptr<Impl> d_;
};

}  // namespace kv
