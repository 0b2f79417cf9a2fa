#include "store.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvsim {
namespace {

constexpr const char* SchemaVersion = "2";

std::mutex pathMutex;
std::string configuredPath;

// The centre's file holds persons' data: missing folders and the file are
// created readable by their owner only.
void makeParents(const std::string& path) {
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        mkdir(path.substr(0, pos).c_str(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace


namespace {

// The centre's file stays open in the process, from one call to the next:
// opening it afresh per call read its layout again and, closing the last
// connection, folded the write-ahead log back into the file every time.
// One connection serves every thread of the process, one store (one
// transaction) at a time: calls of several threads take turns anyway (the
// centre's state changes under one write lock), and a connection of each
// thread lost everything it had read whenever another thread's call
// committed.  Opened again when the path or the file it leads to changes
// (another file put in its place), and in a child process, which leaves the
// connection it inherited alone: SQLite's locks are the process's own.
struct OpenFile {
    std::string path;
    sqlite3* db = nullptr;
    pid_t pid = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // Its statements, prepared once and kept: a call runs the same few
    // statements for each of its lines.
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    std::unordered_map<std::string, Kept> statements;

    ~OpenFile() { forget(); }
    void forget() {
        if (db && pid == ::getpid()) {
            for (auto& [sql, kept] : statements) sqlite3_finalize(kept.stmt);
            sqlite3_close(db);
        }
        statements.clear();
        db = nullptr;
    }
    // The connection to `path`, opened when it has none of that file.
    sqlite3* of(const std::string& wanted) {
        struct stat st {};
        bool known = ::stat(wanted.c_str(), &st) == 0;
        if (db && (pid != ::getpid() || wanted != path || !known || st.st_dev != device || st.st_ino != inode)) {
            if (pid != ::getpid()) {  // the parent's
                db = nullptr;
                statements.clear();
            }
            forget();
        }
        if (db) return db;
        makeParents(wanted);
        known = ::stat(wanted.c_str(), &st) == 0;
        if (sqlite3_open(wanted.c_str(), &db) != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw StoreError("cannot open " + wanted + ": " + why);
        }
        path = wanted;
        pid = ::getpid();
        device = known ? st.st_dev : 0;
        inode = known ? st.st_ino : 0;
        sqlite3_busy_timeout(db, 10000);
        // A simulation: durable enough across processes, without a disk flush per call.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        return db;
    }
};

OpenFile openFile;  // guarded by fileLock()

// The lock a store holds on the process's connection from its start until
// it commits or ends.  A child process makes its own: the thread that held
// the parent's is not in the child.
std::mutex& fileLock() {
    static std::mutex* lock = new std::mutex;
    static pid_t owner = ::getpid();
    if (owner != ::getpid()) {  // only the forking thread runs in the child
        lock = new std::mutex;
        owner = ::getpid();
    }
    return *lock;
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (db == openFile.db) {
        OpenFile::Kept& kept = openFile.statements[sql];
        if (!kept.inUse) {
            if (!kept.stmt && sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &kept.stmt, nullptr) != SQLITE_OK) {
                kept.stmt = nullptr;
                openFile.statements.erase(sql);
                throw StoreError(sqlite3_errmsg(db));
            }
            kept.inUse = true;
            stmt_ = kept.stmt;
            kept_ = &kept;
            return;
        }
    }
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(db));
}
Statement::~Statement() {
    if (kept_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        static_cast<OpenFile::Kept*>(kept_)->inUse = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

Statement& Statement::bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}
Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(sqlite3_errmsg(db_));
}
void Statement::run() {
    while (step()) {}
}
std::string Statement::text(int col) const {
    const auto* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }


Store::Store(const std::string& path) : held_(fileLock()) {
    db_ = openFile.of(path);
    // A transaction a failed call left open is not carried into this one.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    try {
        exec("BEGIN IMMEDIATE");
    } catch (const StoreError&) {
        openFile.forget();  // opened afresh by the next call
        throw;
    }
    open_ = true;
    try {
        checkLayout();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Store::checkLayout() {
    std::string version;
    try {
        version = meta("schema");
    } catch (const StoreError&) {  // a new file: no tables yet
    }
    if (version != SchemaVersion) {
        // A new file, or one of an older layout: start afresh.
        exec("drop table if exists meta; drop table if exists person; drop table if exists approval;"
             "drop table if exists visit; drop table if exists line; drop table if exists settlement;"
             "drop table if exists knob; drop table if exists item;");
        createSchema();
        setMeta("schema", SchemaVersion);
        seed(*this);
    }
}

Store::~Store() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "sqlite error";
        sqlite3_free(err);
        throw StoreError(why);
    }
}

void Store::commit() {
    exec("COMMIT");
    open_ = false;
    held_.unlock();  // the connection is another store's from here
}

std::string Store::meta(const std::string& key, const std::string& fallback) {
    Statement q(db_, "select value from meta where key=?");
    q.bind(1, key);
    return q.step() ? q.text(0) : fallback;
}

void Store::setMeta(const std::string& key, const std::string& value) {
    Statement q(db_, "insert or replace into meta(key, value) values (?, ?)");
    q.bind(1, key).bind(2, value).run();
}

std::int64_t Store::nextNumber(const std::string& key) {
    const std::int64_t n = std::atoll(meta(key, "0").c_str()) + 1;
    setMeta(key, std::to_string(n));
    return n;
}

void Store::createSchema() {
    exec(R"(
create table meta(key text primary key, value text);
create table person(
  no text primary key, idno text not null, name text not null, unit text not null,
  category text not null, balance integer not null, region text not null,
  frozen integer not null default 0);
create table approval(
  no text not null, code text not null, name text not null,
  approval_no text not null, approved text not null);
create table visit(
  serial text primary key, hospital text not null, no text not null, type integer not null,
  treatment text, diag_code text, diag_name text, dept text, doctor text,
  reg_date text, operator text, state text not null,
  admit_date text, discharge_date text, disease_id text, disease_name text,
  discharge_dept text, bed text, seq integer not null);
create table line(
  id integer primary key autoincrement, serial text not null, code text, name text,
  type_code integer, price text, quantity text, amount integer not null, text text not null,
  line_key text);
create index line_by_key on line(serial, line_key);
create table settlement(
  serial text primary key, total integer, pooled integer, account integer, civil integer,
  serious integer, cash integer, balance_after integer, reversed integer not null default 0);
create table knob(
  call text not null, kind text not null, value text, times integer not null);
create table item(
  code text primary key, name text, type_code integer, unit text, packing text, price integer,
  changed text, drug integer);
)");
}

void Store::reset() {
    exec("delete from approval; delete from visit; delete from line; delete from settlement;"
         "delete from knob; delete from item; delete from person; delete from meta;");
    setMeta("schema", SchemaVersion);
    seed(*this);
}

std::string storePath() {
    {
        std::lock_guard lock(pathMutex);
        if (!configuredPath.empty()) return configuredPath;
    }
    if (const char* env = std::getenv("KV_SIMCENTRE_DB"); env && *env) return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = "/tmp";
    return base + "/kvinsure/simcentre.db";
}

void setStorePath(const std::string& path) {
    std::lock_guard lock(pathMutex);
    configuredPath = path;
}

}  // namespace kvsim
