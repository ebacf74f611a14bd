// The schema of "vemra.db" in seven numbered migration steps; PRAGMA user_version counts the steps
// applied.
#pragma once

#include <array>
#include <string_view>

#include "index/sqlite.h"

namespace vemra::index {

// The schema version after every step.
inline constexpr int kSchemaVersion = 7;

// The SQL batch of each step, step 1 first.
extern const std::array<std::string_view, kSchemaVersion> kMigrationSteps;

// Brings the schema up to kSchemaVersion: each missing step in its own "BEGIN DEFERRED"
// transaction together with its user_version. A version of 7 or above is left as it is; a negative
// one is a failure. A failing step is rolled back and returned; the steps before it stay.
DbResult<void> migrate(Connection& conn);

// Adds the indexes that serve lookups without changing what the file holds (the links by tag), to
// a database at kSchemaVersion; one of another version is left as it is.
DbResult<void> add_lookup_indexes(Connection& conn);

// Settings of the connection that change nothing in the file: TEMP tables, their indexes and
// the statement journals of every write are kept in memory, not written through temporary files.
// Runs before any TEMP object is made, since changing the setting drops them.
DbResult<void> configure_temp_store(Connection& conn);

// The PRAGMA user_version of the connection's database.
DbResult<int> schema_version(Connection& conn);

} // namespace vemra::index
