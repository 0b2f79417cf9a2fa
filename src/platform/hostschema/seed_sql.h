#pragma once
// Native SQL scripts of the seed and demo data (with date placeholders).
namespace kv::hostschema {
const char* seedSql();
const char* demoSql();
}  // namespace kv::hostschema
