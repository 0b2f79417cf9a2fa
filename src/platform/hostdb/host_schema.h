#pragma once
// Creation of the host's schema (and demo data) in an embedded database, as
// `kvhost sql --init` asks for it.  The schema library installs the real
// creator at start-up with setInitializer(); until one is installed,
// initialize() creates nothing.
#include <QString>
#include <functional>

namespace kv {
class SqliteConnection;
}

namespace kv::hostschema {

// hostVersion: "9", "10.19" or "10" (10.20 and later).
using Initializer = std::function<void(SqliteConnection&, const QString& hostVersion, bool demo)>;

// Installs the creator (a later call replaces the earlier one).
void setInitializer(Initializer init);
bool hasInitializer();

// Runs the installed creator; no-op when none is installed.
void initialize(SqliteConnection& db, const QString& hostVersion, bool demo);

// For a static object of the schema library:
//   static kv::hostschema::Registrar reg{&createSchema};
struct Registrar {
    explicit Registrar(Initializer init) { setInitializer(std::move(init)); }
};

}  // namespace kv::hostschema
