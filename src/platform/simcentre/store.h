#pragma once
// The simulated centre's own SQLite file: persons, cards, visits, uploaded
// lines, settlements and failure knobs.  Never the host's database.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvsim {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement& bindNull(int index);
    bool step();   // true while a row is available
    void run();    // steps to the end
    std::string text(int col) const;
    std::int64_t integer(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    void* kept_ = nullptr;  // the open file's kept statement, reset instead of finalized
};

class Store {
public:
    // Opens (and on first use creates and seeds) the file; begins a write
    // transaction that commit() ends and the destructor otherwise rolls back.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    sqlite3* db() const { return db_; }
    void exec(const std::string& sql);
    void commit();

    std::string meta(const std::string& key, const std::string& fallback = {});
    void setMeta(const std::string& key, const std::string& value);
    std::int64_t nextNumber(const std::string& key);

    // Empties every table and loads the seed again.
    void reset();

private:
    void checkLayout();
    void createSchema();
    std::unique_lock<std::mutex> held_;  // the process's connection, until commit() or the end
    sqlite3* db_ = nullptr;
    bool open_ = false;
};

// Path of the centre's file: the one set by the control command "db", else
// $KV_SIMCENTRE_DB, else $XDG_DATA_HOME (or ~/.local/share)/kvinsure/simcentre.db.
std::string storePath();
void setStorePath(const std::string& path);

// Loads the demonstration persons, cards, approvals and catalogue (seed.cpp).
void seed(Store& store);

}  // namespace kvsim
