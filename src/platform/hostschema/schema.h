#pragma once
// The host database: its schema, the emulated stored procedures and host
// functions, the seed data every installation needs and the demo data.
#include <QString>

struct sqlite3;

namespace kv {
class SqliteConnection;
class ProcedureRegistry;
}

namespace kv::hostschema {

// Native SQL of the main schema and of the attached kvtools schema.
const char* mainSchemaSql();
const char* kvtoolsSchemaSql();
// Tables added since the first schema (created when missing).
const char* addedSchemaSql();

// Registers every kv_… procedure in ProcedureRegistry::global() and the host
// functions (Kv_Getyears, kvSpellCode) as an initializer of every newly
// opened SqliteConnection.  Safe to call any number of times; call it once
// before opening connections (the host's and the tests' start-up do).
void registerAll();

// The procedures alone, into a given registry.
void registerProcedures(ProcedureRegistry& registry);

// The host functions on one open handle (registerAll() arranges this for
// every new connection).
void registerFunctions(sqlite3* db);

// Host versions: "10.20", "10.19", "9" (also "10" = 10.20, or a full dotted
// version such as "10.19.0").  Returns the kvSystems.版本号 text, or an empty
// text for an unknown version.
QString versionText(const QString& hostVersion);

// Creates the schema and the seed data on an empty database and presents the
// given host version; with demo, adds the demo data.  On a database that
// already holds the schema only the host version is set (and the demo data
// added when asked for and not present yet).  Throws kv::Error.
void createDatabase(SqliteConnection& db, const QString& hostVersion, bool demo);

// Rewrites the kvSystems row of the host's main system.
void setHostVersion(SqliteConnection& db, const QString& hostVersion);

// Seed and demo data on a database that has the schema.
void insertSeedData(SqliteConnection& db);
void insertDemoData(SqliteConnection& db);

// Kv_Getyears: the leading number of an age text ("32岁" → "32"), the text
// itself when it holds no number.
QString leadingYears(const QString& ageText);

// Upper-case pinyin initials of the Chinese characters of a text (GB2312
// level 1 by code ranges, frequent level-2 characters by table); ASCII
// letters and digits are kept (letters upper-cased), anything else dropped.
QString spellCode(const QString& text);

}  // namespace kv::hostschema
