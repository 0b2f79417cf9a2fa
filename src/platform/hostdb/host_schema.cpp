/*
 * Holds one process-wide schema creator in a function-local static, so a Registrar in another
 * library's static initialisation can install it whatever the initialisation order.
 */
#include "host_schema.h"

#include "sqlite_connection.h"

namespace kv::hostschema {

namespace {
Initializer& installed() {
    static Initializer init;
    return init;
}
}  // namespace

void setInitializer(Initializer init) { installed() = std::move(init); }
bool hasInitializer() { return static_cast<bool>(installed()); }

void initialize(SqliteConnection& db, const QString& hostVersion, bool demo) {
    if (installed()) installed()(db, hostVersion, demo);
}

}  // namespace kv::hostschema
