#include "sqlite_connection.h"

#include "oracle_translator.h"
#include "sqlite_errors.h"
#include "sqlite_fetch.h"
#include "write_gate.h"
#include "platform/core/error.h"
#include "platform/core/process.h"

#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#ifdef Q_OS_UNIX
#endif
#endif

namespace kv {

namespace {

const QString& source() {
    static const QString s = QStringLiteral("kv_hostdb");
    return s;
}

[[noreturn]] void fail(const QString& message) { throw Error(message, err::Database, source()); }

// The engine counts every allocation of every connection under one mutex
// of the process unless told not to; nothing here reads those counts, and
// desks on threads of their own queued on it.  Told before the engine is
// first used (a static of the library that opens the connections).
const bool kNoMemoryCounts = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

// ------------------------------------------------------------ helpers

QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(char16_t(c.unicode() - 32));
    return s;
}

QString canonicalDateText(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf);
}

bool isNumericType(int t) {
    switch (t) {
    case ado::adSmallInt: case ado::adInteger: case ado::adSingle: case ado::adDouble:
    case ado::adCurrency: case ado::adBoolean: case ado::adDecimal: case ado::adTinyInt:
    case ado::adBigInt: case ado::adNumeric: case ado::adVarNumeric: case 17: case 18: case 19: case 21:
        return true;
    default:
        return false;
    }
}
bool isDateType(int t) { return t == ado::adDate || t == ado::adDBDate || t == ado::adDBTimeStamp || t == 134; }

void bindText(sqlite3_stmt* st, int i, const QString& s) {
    if (s.isEmpty()) {
        sqlite3_bind_null(st, i);
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindDouble(sqlite3_stmt* st, int i, double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(d));
    else
        sqlite3_bind_double(st, i, d);
}

void bindCurrency(sqlite3_stmt* st, int i, Currency c) {
    if (c.raw() % Currency::Scale == 0)
        sqlite3_bind_int64(st, i, c.raw() / Currency::Scale);
    else
        sqlite3_bind_double(st, i, c.toDouble());  // raw/10^4: the nearest double to the decimal
}

QString numberText(const Variant& v) {
    switch (v.type()) {
    case VarType::Int: return QString::number(v.asInt());
    case VarType::Currency: return v.asCurrency().toShortString();
    case VarType::Double: return QString::number(v.asDouble(), 'g', 15);
    default: return v.toText();
    }
}

// A value of a native statement, by its own type.
void bindVariant(sqlite3_stmt* st, int i, const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: sqlite3_bind_null(st, i); break;
    case VarType::Bool: sqlite3_bind_int64(st, i, v.asBool() ? -1 : 0); break;
    case VarType::Int: sqlite3_bind_int64(st, i, v.asInt()); break;
    case VarType::Double: bindDouble(st, i, v.asDouble()); break;
    case VarType::Currency: bindCurrency(st, i, v.asCurrency()); break;
    case VarType::Text: bindText(st, i, v.asText()); break;
    case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); break;
    case VarType::Array: fail(QStringLiteral("ORA-01484: arrays can only be bound to PL/SQL statements"));
    }
}

// A command parameter, converted to the parameter's type as the provider does.
void bindParameter(sqlite3_stmt* st, int i, const Parameter& p) {
    const Variant& v = p.value;
    if (v.isNothing()) {
        sqlite3_bind_null(st, i);
        return;
    }
    if (v.isArray()) fail(QStringLiteral("ORA-01484: arrays can only be bound to PL/SQL statements"));
    if (isNumericType(p.type)) {
        switch (v.type()) {
        case VarType::Text: {
            const QString t = v.asText().trimmed();
            if (t.isEmpty()) { sqlite3_bind_null(st, i); return; }
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (ok) { sqlite3_bind_int64(st, i, n); return; }
            const double d = t.toDouble(&ok);
            if (!ok) fail(QStringLiteral("ORA-01722: invalid number"));
            bindDouble(st, i, d);
            return;
        }
        case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); return;
        default: bindVariant(st, i, v); return;
        }
    }
    if (isDateType(p.type)) {
        if (v.isText() && v.asText().trimmed().isEmpty()) { sqlite3_bind_null(st, i); return; }
        bindText(st, i, canonicalDateText(v.toDate()));
        return;
    }
    // Texts (adVarChar and anything else).
    switch (v.type()) {
    case VarType::Text: bindText(st, i, v.asText()); return;
    case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); return;
    case VarType::Int:
    case VarType::Double:
    case VarType::Currency: bindText(st, i, numberText(v)); return;
    default: bindText(st, i, v.toText()); return;
    }
}

// A recordset of tens of thousands of rows takes megabytes, held briefly
// and opened again and again.  glibc's default hands such blocks back to
// the kernel on every free (munmap, or trimming the heap top), so the next
// recordset faults every page in anew: on a virtual machine that costs more
// than the fetch itself.  Once per process the allocator is told to keep
// freed memory (blocks up to 32 MB from the heap, up to 64 MB of free heap
// top kept), unless the environment already tunes it.
void keepFreedMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("GLIBC_TUNABLES") || std::getenv("MALLOC_MMAP_THRESHOLD_") ||
            std::getenv("MALLOC_TRIM_THRESHOLD_"))
            return;
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

// ---------------------------------------------------- statement cache

struct CachedStmt {
    QString key;
    oracle::Translated tr;
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
    long lastRows = 0;  // rows of the previous run, to size the next recordset
    Shape shape;
    int generation = 0;  // the schema generation the translation saw
};

class StmtCache {
public:
    explicit StmtCache(std::size_t capacity) : capacity_(capacity) {}
    ~StmtCache() { clear(); }

    CachedStmt* find(const QString& key) {
        // The statement run last, run again (a loop over rows, a list
        // refreshed): found without hashing its whole text.
        if (!lru_.empty() && lru_.front().key == key) return &lru_.front();
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) return nullptr;
        lru_.splice(lru_.begin(), lru_, *it);
        return &*lru_.begin();
    }

    CachedStmt* insert(CachedStmt entry) {
        while (lru_.size() >= capacity_) {
            auto victim = std::prev(lru_.end());
            while (victim->busy && victim != lru_.begin()) --victim;
            if (victim->busy) break;
            index_.remove(victim->key);
            sqlite3_finalize(victim->stmt);
            lru_.erase(victim);
        }
        lru_.push_front(std::move(entry));
        index_.insert(lru_.front().key, lru_.begin());
        return &lru_.front();
    }

    void clear() {
        for (auto& e : lru_) sqlite3_finalize(e.stmt);
        lru_.clear();
        index_.clear();
    }
    std::size_t size() const { return lru_.size(); }

private:
    std::size_t capacity_;
    std::list<CachedStmt> lru_;
    QHash<QString, std::list<CachedStmt>::iterator> index_;
};

sqlite3_stmt* prepare(sqlite3* db, const QByteArray& sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), flags, &stmt, &tail);
    if (rc != SQLITE_OK) throwDb(db, rc);
    if (!stmt) fail(QStringLiteral("ORA-00900: invalid SQL statement"));
    for (const char* p = tail; p && *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
            sqlite3_finalize(stmt);
            fail(QStringLiteral("ORA-00933: SQL command not properly ended (several statements in one text)"));
        }
    }
    return stmt;
}

// A statement in use: the cached one (reset and unbound after use), or a
// private copy when the cached one is busy further up the stack.
class Lease {
public:
    RecordsetPtr fetch(sqlite3* db) {
        if (owned_) {
            Shape shape;
            shape.textColumns = &entry_->tr.textColumns;
            long hint = entry_->lastRows;
            return fetchAll(db, stmt_, shape, &hint);
        }
        entry_->shape.textColumns = &entry_->tr.textColumns;
        return fetchAll(db, stmt_, entry_->shape, &entry_->lastRows);
    }

public:
    Lease(sqlite3* db, CachedStmt* e, const std::string& sql) : entry_(e) {
        if (!e->stmt) e->stmt = prepare(db, QByteArray::fromStdString(sql), SQLITE_PREPARE_PERSISTENT);
        if (e->busy) {
            stmt_ = prepare(db, QByteArray::fromStdString(sql), 0);
            owned_ = true;
        } else {
            stmt_ = e->stmt;
            e->busy = true;
        }
    }
    ~Lease() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            entry_->busy = false;
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    sqlite3_stmt* stmt() const { return stmt_; }

private:
    CachedStmt* entry_;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = false;
};

long runToEnd(sqlite3* db, sqlite3_stmt* st, bool deleting) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) throwDb(db, rc, deleting);
    return sqlite3_stmt_readonly(st) ? 0 : static_cast<long>(sqlite3_changes64(db));
}

// ------------------------------------------------ small SQL functions

void asciiUpperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const auto* s = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    std::string out(reinterpret_cast<const char*>(s), n);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// Oracle's DATA_TYPE / DATA_LENGTH of a declared SQLite type.
void oracleTypeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!decl || !*decl) return sqlite3_result_text(ctx, "VARCHAR2", -1, SQLITE_STATIC);
    std::string base(decl);
    if (auto p = base.find('('); p != std::string::npos) base.resize(p);
    while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    const char* name = base.c_str();
    switch (classify(decl)) {
    case ColClass::Date: name = "DATE"; break;
    case ColClass::Text: if (base.find("VARCHAR") != std::string::npos) name = "VARCHAR2"; break;
    case ColClass::Number: name = "NUMBER"; break;
    case ColClass::Double: name = "FLOAT"; break;
    default: break;
    }
    sqlite3_result_text(ctx, name, -1, SQLITE_TRANSIENT);
}

void oracleLengthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    switch (classify(decl)) {
    case ColClass::Date: return sqlite3_result_int(ctx, 7);
    case ColClass::Number: case ColClass::Double: return sqlite3_result_int(ctx, 22);
    default: break;
    }
    const int n = declaredSize(decl);
    sqlite3_result_int(ctx, n > 0 ? n : 4000);
}

std::mutex& initializersMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void(SqliteConnection&)>>& initializers() {
    static std::vector<std::function<void(SqliteConnection&)>> list;
    return list;
}

// The wait for another connection's lock.  The engine's own busy wait
// sleeps in steps that grow to 100 ms, long beside the desks' writes of a
// few milliseconds: a desk slept on after the lock was free.  This one looks
// again after a quarter of a millisecond (most of the desks' units hold
// the lock for less than a millisecond), its steps growing slowly to a
// few, and gives up
// (the statement fails with the lock's error) once the connection's busy
// time-out has passed since it began to wait, as the engine's does.
// Among the desks of this layer it is the second wait: a connection first
// queues at the file's gate (write_gate.h) and this wait goes on from the
// time it began there, so the time-out is counted once.
struct LockWait {
    int timeoutMs = 0;
    std::chrono::steady_clock::time_point since;
    bool begun = false;  // `since` set by the wait at the desks' gate
};

int waitForLock(void* arg, int attempt) {
    auto* wait = static_cast<LockWait*>(arg);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0 && !wait->begun) wait->since = now;
    const auto left = std::chrono::microseconds(std::chrono::milliseconds(wait->timeoutMs)) -
                      std::chrono::duration_cast<std::chrono::microseconds>(now - wait->since);
    if (left.count() <= 0) return 0;
    constexpr long long kFirstStepUs = 1000, kGrowthUs = 100, kLongestStepUs = 4000;
    const std::chrono::microseconds step(std::min(kFirstStepUs + kGrowthUs * attempt, kLongestStepUs));
    std::this_thread::sleep_for(std::min(step, left));
    return 1;
}

}  // namespace

// ================================================================= Impl

struct SqliteConnection::Impl final : oracle::FunctionHost, ProcedureContext, oracle::SchemaLookup {
    SqliteConnection* self = nullptr;
    sqlite3* db = nullptr;
    Options options;
    QString userUpper;
    std::function<QDateTime()> clock;
    ProcedureRegistry* procedures = nullptr;
    int level = 0;
    LockWait lockWait;

    // SYSDATE: one value per statement, or per procedure call while pinned.
    int clockPins = 0;
    bool haveStatementNow = false;
    QDateTime statementNow;
    QString statementNowText;

    StmtCache translated{StatementCacheSize};
    StmtCache native{StatementCacheSize};

    // The desks' gate of the file (null in memory, or when it cannot be
    // had) and whether this connection holds it.
    std::shared_ptr<WriteGate> gate;
    bool gateHeld = false;

    // Before a statement that takes the engine's write lock outside a
    // transaction: wait at the gate, then for the engine's lock within
    // what is left of the same time-out.
    void takeGate() {
        if (!gate || gateHeld) return;
        const auto start = std::chrono::steady_clock::now();
        switch (gate->take(start + std::chrono::milliseconds(lockWait.timeoutMs))) {
        case WriteGate::Taken::Yes: gateHeld = true; break;
        case WriteGate::Taken::TimedOut: break;
        case WriteGate::Taken::Skipped: return;
        }
        lockWait.since = start;
        lockWait.begun = true;
    }
    // A transaction a lock statement began outside one (LOCK TABLE, or a
    // SELECT … FOR UPDATE NOWAIT): as in Oracle, it holds the lock until
    // it ends ("commit", "rollback"), or a BeginTrans takes it as its own.
    bool lockBegun = false;

    // Before such a statement outside a transaction: the gate and the
    // engine's write lock, waiting for them as a unit's begin does, or,
    // with NOWAIT, not at all (ORA-00054 at once when another holds either).
    void beginLockedTransaction(bool wait) {
        if (wait) {
            takeGate();
        } else if (gate && !gateHeld) {
            // A deadline already past: the gate is taken only when free.
            switch (gate->take(std::chrono::steady_clock::now())) {
            case WriteGate::Taken::Yes: gateHeld = true; break;
            case WriteGate::Taken::TimedOut:
                fail(QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"));
            case WriteGate::Taken::Skipped: break;
            }
        }
        const int timeout = lockWait.timeoutMs;
        if (!wait) {
            lockWait.timeoutMs = 0;
            lockWait.begun = false;
        }
        struct Restore {
            LockWait& w;
            int timeout;
            ~Restore() { w.timeoutMs = timeout; }
        } restore{lockWait, timeout};
        execRaw("BEGIN IMMEDIATE");
        lockBegun = true;
    }
    // Whether `statement` begins such a transaction now.
    bool beginsLockedTransaction(const oracle::Translated& tr) const {
        return (tr.kind == oracle::StatementKind::Lock || tr.noWait) && sqlite3_get_autocommit(db);
    }
    // After that statement failed: the transaction it began is undone.
    void undoLockedBegin() {
        if (lockBegun && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        lockBegun = false;
    }

    // Before a statement: the gate when the statement writes outside a
    // transaction (the engine's own transaction of that statement).
    void takeGateToWrite(sqlite3_stmt* statement) {
        if (sqlite3_get_autocommit(db) && !sqlite3_stmt_readonly(statement)) takeGate();
    }
    // Both, before a statement a caller runs: true when the statement began
    // a lock's transaction (undoLockedBegin() if it then fails).
    bool beginLocksFor(const oracle::Translated& tr, sqlite3_stmt* statement) {
        const bool locks = beginsLockedTransaction(tr);
        if (locks) beginLockedTransaction(!tr.noWait);
        takeGateToWrite(statement);
        return locks;
    }
    // After that statement; the gate is let go once no transaction stands.
    void gateDone() {
        lockWait.begun = false;
        if (gateHeld && sqlite3_get_autocommit(db)) {
            gate->release();
            gateHeld = false;
        }
    }
    // Every call that may begin or end a transaction ends with gateDone().
    struct GateScope {
        Impl* d;
        ~GateScope() { d->gateDone(); }
    };

    // After each commit to the write-ahead log, its engine lock already let
    // go: the gate is let go too, before the log is copied back into the
    // file when it has grown long (the engine's own checkpoint, every 1000
    // pages, which holds nothing another desk's write waits for), so the
    // next desk writes while this one copies.
    static int committed(void* self, sqlite3* db, const char* schema, int pages) {
        static_cast<Impl*>(self)->gateDone();
        if (pages >= kCheckpointPages) sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    static constexpr int kCheckpointPages = 1000;

    ~Impl() override {
        translated.clear();
        native.clear();
        if (db) sqlite3_close_v2(db);
        if (gateHeld) gate->release();
    }

    QDateTime readClock() {
        QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        now = asWallClock(now);
        return now.addMSecs(-now.time().msec());
    }

    void beginStatement() {
        if (clockPins == 0) haveStatementNow = false;
    }
    const QDateTime& pinnedNow() {
        if (!haveStatementNow) {
            statementNow = readClock();
            statementNowText = canonicalDateText(statementNow);
            haveStatementNow = true;
        }
        return statementNow;
    }

    // SchemaLookup: the declared types of a table's columns.
    std::vector<oracle::ColumnInfo> columns(const QString& table) override {
        std::vector<oracle::ColumnInfo> out;
        const int dot = int(table.lastIndexOf(QLatin1Char('.')));
        const QString schema = dot < 0 ? QString() : table.left(dot);
        const QByteArray name = table.mid(dot + 1).toUtf8(), sch = schema.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* sql = schema.isEmpty() ? "SELECT name, type FROM pragma_table_info(?1)"
                                           : "SELECT name, type FROM pragma_table_info(?1, ?2)";
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return out;
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (!schema.isEmpty()) sqlite3_bind_text(st, 2, sch.constData(), int(sch.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
        sqlite3_finalize(st);
        return out;
    }

    // The schema changed (a native CREATE/ALTER/DROP): translations that
    // used declared types are made again.
    int schemaGeneration = 0;
    void noteNative(const QString& sql, bool script) {
        int i = 0;
        while (i < sql.size() && sql[i].isSpace()) ++i;
        const QString head = sql.mid(i, 6).toUpper();
        if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
            || head.startsWith(QLatin1String("DROP"))
            || (script && (sql.contains(QLatin1String("CREATE "), Qt::CaseInsensitive)
                           || sql.contains(QLatin1String("ALTER "), Qt::CaseInsensitive)
                           || sql.contains(QLatin1String("DROP "), Qt::CaseInsensitive))))
            ++schemaGeneration;
    }

    // FunctionHost
    QString sysdateText() override {
        pinnedNow();
        return statementNowText;
    }
    QString userName() override { return userUpper; }

    // ProcedureContext
    long exec(const QString& sql, const std::vector<Variant>& binds) override {
        return self->execNative(sql, binds);
    }
    RecordsetPtr query(const QString& sql, const std::vector<Variant>& binds) override {
        return self->queryNative(sql, binds);
    }
    QDateTime now() override { return pinnedNow(); }
    QString user() override { return userUpper; }
    int textColumnBytes(const QString& table, const QString& column) override {
        if (textBytesGeneration != schemaGeneration) {
            textBytes.clear();
            textBytesGeneration = schemaGeneration;
        }
        auto it = textBytes.find(table);
        if (it == textBytes.end()) {
            QHash<QString, int> lengths;
            for (const oracle::ColumnInfo& c : columns(table)) {
                const oracle::DeclaredType t = oracle::parseDeclaredType(c.declaredType);
                if (t.kind == 'T' && t.length > 0) lengths.insert(c.name.toLower(), t.length);
            }
            it = textBytes.insert(table, lengths);
        }
        return it->value(column.toLower(), 0);
    }
    // Text column lengths per table for the procedures' writes, made again
    // when the schema changes.
    QHash<QString, QHash<QString, int>> textBytes;
    int textBytesGeneration = -1;

    void execRaw(const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) throwDb(db, rc);
    }

    // SQLite ends a transaction by itself after some errors; keep the
    // level in step with it.
    void resync() {
        if (sqlite3_get_autocommit(db)) {
            level = 0;
            lockBegun = false;
        }
    }
    // After a failed statement: outside a transaction of the caller the
    // connection is never left inside one (a failed commit of a single
    // statement can leave SQLite's open); a transaction a lock statement
    // began stays, as Oracle's does after a failed statement.
    void recover() {
        resync();
        if (level == 0 && !lockBegun && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // A failed procedure call: back to where the call began.
    void undoCall(bool ownTransaction) {
        if (!sqlite3_get_autocommit(db)) {
            if (ownTransaction)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            else if (sqlite3_exec(db, "ROLLBACK TO kv_call; RELEASE kv_call", nullptr, nullptr, nullptr) != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        recover();
    }

    // A failed COMMIT: Oracle's commit either happens or the work is
    // rolled back; nothing stays pending that a later commit could still
    // write (or lose).
    [[noreturn]] void commitFailed() {
        try {
            throw;
        } catch (...) {
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            level = 0;
            lockBegun = false;
            throw;
        }
    }

    CachedStmt* translatedEntry(const QString& sql) {
        if (CachedStmt* e = translated.find(sql)) {
            if (e->generation == schemaGeneration || e->busy) return e;
            oracle::Translated tr = oracle::translate(sql, this);
            if (tr.sql != e->tr.sql) {
                sqlite3_finalize(e->stmt);
                e->stmt = nullptr;
                e->shape = Shape();
            }
            e->tr = std::move(tr);
            e->generation = schemaGeneration;
            return e;
        }
        CachedStmt entry;
        entry.key = sql;
        entry.tr = oracle::translate(sql, this);
        entry.generation = schemaGeneration;
        return translated.insert(std::move(entry));
    }

    CachedStmt* nativeEntry(const QString& sql) {
        if (CachedStmt* e = native.find(sql)) return e;
        CachedStmt entry;
        entry.key = sql;
        entry.tr.sql = sql.toStdString();
        entry.tr.kind = oracle::StatementKind::Other;
        return native.insert(std::move(entry));
    }

    void endAll(const char* how) {
        const int n = level;
        QString failure;
        if (!sqlite3_get_autocommit(db)) {
            try {
                execRaw(how);
            } catch (const Error& e) {
                failure = e.description();
                if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        level = 0;
        lockBegun = false;
        for (int i = 0; i < n; ++i) self->beginTrans();
        if (!failure.isEmpty()) fail(failure);
    }

    static void bindNative(sqlite3_stmt* st, const std::vector<Variant>& binds) {
        const int want = sqlite3_bind_parameter_count(st);
        if (want != int(binds.size()))
            fail(want > int(binds.size()) ? QStringLiteral("ORA-01008: not all variables bound")
                                          : QStringLiteral("ORA-01006: bind variable does not exist"));
        for (int i = 0; i < want; ++i) bindVariant(st, i + 1, binds[i]);
    }

    static void bindParameters(sqlite3_stmt* st, const oracle::Translated& tr, const std::vector<Parameter>& params) {
        if (tr.markerCount != int(params.size()))
            fail(tr.markerCount > int(params.size()) ? QStringLiteral("ORA-01008: not all variables bound")
                                                     : QStringLiteral("ORA-01006: bind variable does not exist"));
        for (int i = 0; i < int(params.size()); ++i) bindParameter(st, i + 1, params[i]);
    }
};

// =========================================================== connection

SqliteConnection::SqliteConnection(std::unique_ptr<Impl> impl) : d_(std::move(impl)) { d_->self = this; }

SqliteConnection::~SqliteConnection() = default;

std::shared_ptr<SqliteConnection> SqliteConnection::open(const Options& options) {
    // A database file the stand-in creates holds patient data: it is created
    // readable by its owner only (SQLite gives its journal files the same mode).
    createOwnerOnly(options.path);
    createOwnerOnly(options.kvtoolsPath);
    keepFreedMemory();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->userUpper = asciiUpper(options.user);
    impl->clock = options.serverClock;
    impl->procedures = options.procedures ? options.procedures : &ProcedureRegistry::global();

    const QByteArray path = (options.path.isEmpty() ? QStringLiteral(":memory:") : options.path).toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        fail(QStringLiteral("ORA-12154: cannot open the database %1 (%2)").arg(options.path, msg));
    }
    impl->db = db;
    sqlite3_extended_result_codes(db, 1);
    impl->lockWait.timeoutMs = options.busyTimeoutMs;
    sqlite3_busy_handler(db, &waitForLock, &impl->lockWait);
    // "x" is an identifier, never a string (Oracle's rule).
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);

    const bool inMemory = options.path.isEmpty() || options.path == QLatin1String(":memory:");
    if (!inMemory) {
        impl->execRaw("PRAGMA journal_mode=WAL");
        if (const char* file = sqlite3_db_filename(db, "main"); options.writeGate && file && *file)
            impl->gate = WriteGate::forFile(QString::fromUtf8(file));
        sqlite3_wal_hook(db, &Impl::committed, impl.get());
        impl->execRaw("PRAGMA synchronous=NORMAL");
    }
    impl->execRaw("PRAGMA foreign_keys=ON");
    impl->execRaw("PRAGMA temp_store=MEMORY");

    {
        sqlite3_stmt* st = prepare(db, "ATTACH DATABASE ? AS kvtools", 0);
        const QByteArray tools = (options.kvtoolsPath.isEmpty() ? QStringLiteral(":memory:")
                                                                : options.kvtoolsPath).toUtf8();
        sqlite3_bind_text(st, 1, tools.constData(), int(tools.size()), SQLITE_TRANSIENT);
        const int arc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (arc != SQLITE_DONE) throwDb(db, arc);
        if (!options.kvtoolsPath.isEmpty()) impl->execRaw("PRAGMA kvtools.journal_mode=WAL");
    }

    oracle::registerFunctions(db, impl.get());
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "kv_ascii_upper", 1, fnFlags, nullptr, asciiUpperFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kv_oracle_type", 1, fnFlags, nullptr, oracleTypeFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kv_oracle_length", 1, fnFlags, nullptr, oracleLengthFn, nullptr, nullptr,
                               nullptr);

    // The dictionary: every column of every table and view, names as Oracle
    // keeps unquoted ones (ASCII upper-cased).
    QString owner = impl->userUpper;
    owner.replace(u'\'', QStringLiteral("''"));
    const QString dictionary = QStringLiteral(
        "CREATE TEMP VIEW ALL_TAB_COLUMNS AS "
        "SELECT '%1' AS OWNER, kv_ascii_upper(m.name) AS TABLE_NAME, kv_ascii_upper(c.name) AS COLUMN_NAME, "
        "kv_oracle_type(c.type) AS DATA_TYPE, kv_oracle_length(c.type) AS DATA_LENGTH, "
        "CASE WHEN c.\"notnull\" THEN 'N' ELSE 'Y' END AS NULLABLE, c.cid + 1 AS COLUMN_ID "
        "FROM main.sqlite_schema m, pragma_table_info(m.name, 'main') c "
        "WHERE m.type IN ('table', 'view') AND substr(m.name, 1, 7) <> 'sqlite_' "
        "UNION ALL "
        "SELECT 'KVTOOLS', kv_ascii_upper(m.name), kv_ascii_upper(c.name), "
        "kv_oracle_type(c.type), kv_oracle_length(c.type), "
        "CASE WHEN c.\"notnull\" THEN 'N' ELSE 'Y' END, c.cid + 1 "
        "FROM kvtools.sqlite_schema m, pragma_table_info(m.name, 'kvtools') c "
        "WHERE m.type IN ('table', 'view') AND substr(m.name, 1, 7) <> 'sqlite_';"
        "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;").arg(owner);
    impl->execRaw(dictionary.toUtf8().constData());

    std::shared_ptr<SqliteConnection> conn(new SqliteConnection(std::move(impl)));
    std::vector<std::function<void(SqliteConnection&)>> inits;
    {
        std::lock_guard lock(initializersMutex());
        inits = initializers();
    }
    for (auto& init : inits) init(*conn);
    return conn;
}

void SqliteConnection::addInitializer(std::function<void(SqliteConnection&)> init) {
    std::lock_guard lock(initializersMutex());
    initializers().push_back(std::move(init));
}

RecordsetPtr SqliteConnection::openRecordset(const QString& sql, const std::vector<Parameter>& params) {
    CachedStmt* e = d_->translatedEntry(sql);
    switch (e->tr.kind) {
    case oracle::StatementKind::Commit: {
        Impl::GateScope gateScope{d_.get()};
        d_->endAll("COMMIT");
        return Recordset::create();
    }
    case oracle::StatementKind::Rollback: {
        Impl::GateScope gateScope{d_.get()};
        d_->endAll("ROLLBACK");
        return Recordset::create();
    }
    default: break;
    }
    Impl::GateScope gateScope{d_.get()};
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindParameters(lease.stmt(), e->tr, params);
    d_->beginStatement();
    const bool locks = d_->beginLocksFor(e->tr, lease.stmt());
    try {
        return lease.fetch(d_->db);
    } catch (...) {
        if (locks) d_->undoLockedBegin();
        d_->recover();
        throw;
    }
}

long SqliteConnection::execute(const QString& sql, const std::vector<Parameter>& params) {
    CachedStmt* e = d_->translatedEntry(sql);
    switch (e->tr.kind) {
    case oracle::StatementKind::Commit: {
        Impl::GateScope gateScope{d_.get()};
        d_->endAll("COMMIT");
        return 0;
    }
    case oracle::StatementKind::Rollback: {
        Impl::GateScope gateScope{d_.get()};
        d_->endAll("ROLLBACK");
        return 0;
    }
    default: break;
    }
    Impl::GateScope gateScope{d_.get()};
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindParameters(lease.stmt(), e->tr, params);
    d_->beginStatement();
    const bool locks = d_->beginLocksFor(e->tr, lease.stmt());
    try {
        return runToEnd(d_->db, lease.stmt(), e->tr.kind == oracle::StatementKind::Delete);
    } catch (...) {
        if (locks) d_->undoLockedBegin();
        d_->recover();
        throw;
    }
}

void SqliteConnection::executeProcedure(const QString& callText) {
    runProcedure([&] { return parseProcedureCall(callText, [this] { return d_->pinnedNow(); }); });
}

namespace {

// A bound number as the call parser gives it: whole values as Int, values
// that four places hold exactly as Currency, else Double.
Variant procedureNumber(const Variant& v) {
    if (v.type() != VarType::Double) return v;
    const double d = v.asDouble();
    if (!std::isfinite(d)) return v;
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return Variant(static_cast<long long>(d));
    const double scaled = d * 10000.0;
    if (std::fabs(scaled) < 9.0e14 && std::fabs(scaled - std::round(scaled)) < 1e-6)
        return Variant(Currency::fromDouble(d));
    return v;
}

}  // namespace

void SqliteConnection::executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) {
    runProcedure([&] {
        ProcedureCall call;
        call.name = name.trimmed();
        for (const Parameter& p : params) {
            if (p.value.isNothing())
                call.args.push_back(Variant::null());
            else if (p.type == ado::adVarNumeric)
                call.args.push_back(procedureNumber(p.value));
            else
                call.args.push_back(p.value);
        }
        return call;
    });
}

void SqliteConnection::runProcedure(const std::function<ProcedureCall()>& makeCall) {
    // One server time for the whole call (its arguments and its statements).
    d_->beginStatement();
    ++d_->clockPins;
    struct Unpin {
        Impl* d;
        ~Unpin() { --d->clockPins; }
    } unpin{d_.get()};

    const ProcedureCall call = makeCall();
    // Inside a transaction of the caller the call runs in a savepoint of it.
    // Outside one the call is its own transaction, and it takes the write
    // lock before its first read, as a unit of work does: a body reads, then
    // writes, and the engine refuses at once, without its busy wait, to turn
    // a read into a write once another connection has committed or holds
    // the lock.  So the call waits for another desk's lock (the busy wait)
    // and fails only when that runs out.  When its commit fails the call is
    // undone whole and reported failed, and the connection is left outside
    // any transaction (never inside one nobody will end).
    const bool ownTransaction = sqlite3_get_autocommit(d_->db) != 0;
    Impl::GateScope gateScope{d_.get()};
    if (ownTransaction) d_->takeGate();
    d_->execRaw(ownTransaction ? "BEGIN IMMEDIATE" : "SAVEPOINT kv_call");
    d_->lockWait.begun = false;
    try {
        d_->procedures->run(*d_, call);
        d_->execRaw(ownTransaction ? "COMMIT" : "RELEASE kv_call");
    } catch (...) {
        d_->undoCall(ownTransaction);
        throw;
    }
}

int SqliteConnection::beginTrans() {
    d_->resync();
    if (d_->level == 0 && d_->lockBegun) {
        // The transaction a lock statement began, its lock held: this one.
        d_->lockBegun = false;
    } else if (d_->level == 0) {
        Impl::GateScope gateScope{d_.get()};
        d_->takeGate();
        d_->execRaw("BEGIN IMMEDIATE");
    } else
        d_->execRaw(QStringLiteral("SAVEPOINT kv_level_%1").arg(d_->level + 1).toLatin1().constData());
    return ++d_->level;
}

void SqliteConnection::commitTrans() {
    Impl::GateScope gateScope{d_.get()};
    d_->resync();
    if (d_->level == 0) fail(QStringLiteral("No transaction is active"));
    if (d_->level == 1) {
        try {
            d_->execRaw("COMMIT");
        } catch (...) {
            d_->commitFailed();
        }
    } else
        d_->execRaw(QStringLiteral("RELEASE SAVEPOINT kv_level_%1").arg(d_->level).toLatin1().constData());
    --d_->level;
}

void SqliteConnection::rollbackTrans() {
    Impl::GateScope gateScope{d_.get()};
    d_->resync();
    if (d_->level == 0) fail(QStringLiteral("No transaction is active"));
    if (d_->level == 1) {
        d_->execRaw("ROLLBACK");
    } else {
        const QByteArray sql = QStringLiteral("ROLLBACK TO SAVEPOINT kv_level_%1; RELEASE SAVEPOINT kv_level_%1")
                                   .arg(d_->level)
                                   .toLatin1();
        d_->execRaw(sql.constData());
    }
    --d_->level;
}

int SqliteConnection::transactionLevel() const {
    d_->resync();
    return d_->level;
}

bool SqliteConnection::holdsWriteTransaction() const { return d_->db && !sqlite3_get_autocommit(d_->db); }

QString SqliteConnection::user() const { return d_->userUpper; }
bool SqliteConnection::isOpen() const { return d_->db != nullptr; }

Connection::Reach SqliteConnection::reach() const {
    const char* file = d_->db ? sqlite3_db_filename(d_->db, "main") : nullptr;
    if (!file || !*file) return {};
    Options o = d_->options;
    // The machine's clock: a test's clock belongs to the thread that set it.
    o.serverClock = {};
    return Reach{QString::fromUtf8(file), [o] { return ConnectionPtr(SqliteConnection::open(o)); }};
}

long SqliteConnection::execNative(const QString& sql, const std::vector<Variant>& binds) {
    d_->noteNative(sql, false);
    CachedStmt* e = d_->nativeEntry(sql);
    Impl::GateScope gateScope{d_.get()};
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindNative(lease.stmt(), binds);
    d_->beginStatement();
    d_->takeGateToWrite(lease.stmt());
    try {
        return runToEnd(d_->db, lease.stmt(), false);
    } catch (...) {
        d_->recover();
        throw;
    }
}

RecordsetPtr SqliteConnection::queryNative(const QString& sql, const std::vector<Variant>& binds) {
    CachedStmt* e = d_->nativeEntry(sql);
    Impl::GateScope gateScope{d_.get()};
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindNative(lease.stmt(), binds);
    d_->beginStatement();
    d_->takeGateToWrite(lease.stmt());
    try {
        return lease.fetch(d_->db);
    } catch (...) {
        d_->recover();
        throw;
    }
}

void SqliteConnection::execScript(const QString& sql) {
    d_->noteNative(sql, true);
    d_->beginStatement();
    const QByteArray utf8 = sql.toUtf8();
    char* err = nullptr;
    const int rc = sqlite3_exec(d_->db, utf8.constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        d_->resync();
        throwDb(d_->db, rc);
    }
}

void SqliteConnection::setServerClock(std::function<QDateTime()> clock) {
    d_->clock = std::move(clock);
    d_->haveStatementNow = false;
}

QDateTime SqliteConnection::serverNow() { return d_->readClock(); }
sqlite3* SqliteConnection::handle() const { return d_->db; }
std::size_t SqliteConnection::cachedStatementCount() const { return d_->translated.size(); }

}  // namespace kv
