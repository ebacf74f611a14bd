// What the browse statements keep on the library's connection between calls, because working it
// out again per call would scan every file: the files that collapsing copies hides (the TEMP table
// later_copies, which the collapse condition names) and the file names in memory for the name
// condition of a search. Each is rebuilt only when what it describes has changed: TEMP triggers
// on files count this connection's changes, and "PRAGMA data_version" tells of commits made by
// any other connection.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/app_error.h"
#include "index/name_index.h"
#include "index/row_sizes.h"
#include "index/sqlite.h"

namespace vemra::index {

struct BrowseCaches {
  // Bumped by the triggers: inserts and deletes of files bump both, updates of the columns that
  // decide which copy is kept (hash, size, state, modified, path) bump the first, updates of the
  // name the second. A change rolled back still counts, which only costs a rebuild.
  std::uint64_t copies_generation = 0;
  std::uint64_t names_generation = 0;
  // Whether the triggers are there; without them everything is worked out again per call.
  bool watched = false;

  NameIndex names;
  // The names generation and data version the name index was built at, when it was built.
  std::optional<std::uint64_t> names_built_generation;
  std::int64_t names_built_data_version = 0;

  // Set on a reader's caches: the connection never writes, so its data version changes with
  // every change of the library, the full-text rows' included, which no trigger here watches.
  bool read_only = false;
  // What row_bm25 reads, and whether it could be registered.
  RankSizes rank;
  bool row_bm25 = false;
  // The full-text rows' sizes and the data version they were read at, when they were read.
  RowSizes sizes;
  std::optional<std::int64_t> sizes_built_data_version;
};

// The table of the files that collapsing copies hides: every present, non-empty, hashed file that
// has an earlier file with the same content (earlier by modification time, then shorter path, then
// smaller path).
inline constexpr std::string_view kLaterCopiesTable = "temp.later_copies";

// Creates the TEMP tables and triggers and registers the function the triggers call. The result
// must outlive the connection's use of it: the Library holds both.
DbResult<std::shared_ptr<BrowseCaches>> install_browse_caches(Connection& conn);

// Brings later_copies up to date when `sql` names it. Its contents and the generation they were
// built at live in TEMP tables, so a rollback takes both back together.
DbResult<void> refresh_for_statement(Connection& conn, BrowseCaches& caches, std::string_view sql);

// The name index as the connection sees the library now, or null inside a transaction (where a
// later rollback could leave the index describing rows that are gone); the caller then uses LIKE.
DbResult<const NameIndex*> current_name_index(Connection& conn, BrowseCaches& caches);

// The full-text rows' sizes as a reader sees the library now; null on a connection that writes
// (see read_only), where row_bm25 is missing, or where they cannot be read. The caller checks
// that no commit came between this and the statement it lends them to.
DbResult<const RowSizes*> current_row_sizes(Connection& conn, BrowseCaches& caches);

// The connection's PRAGMA data_version: it changes when another connection commits.
DbResult<std::int64_t> data_version(Connection& conn);

} // namespace vemra::index
