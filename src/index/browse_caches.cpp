// Keeping later_copies and the name index current with the files table.
#include "index/browse_caches.h"

#include <sqlite3.h>

#include <string>

#include "base/trace.h"

namespace vemra::index {
namespace {

constexpr std::string_view kTablesSql =
    "CREATE TEMP TABLE IF NOT EXISTS later_copies (id INTEGER PRIMARY KEY);"
    "CREATE TEMP TABLE IF NOT EXISTS browse_cache_state (name TEXT PRIMARY KEY, generation "
    "INTEGER NOT NULL, data_version INTEGER NOT NULL);";

constexpr std::string_view kTriggersSql =
    "CREATE TEMP TRIGGER IF NOT EXISTS files_watch_insert AFTER INSERT ON main.files BEGIN "
    "SELECT files_changed(3); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS files_watch_delete AFTER DELETE ON main.files BEGIN "
    "SELECT files_changed(3); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS files_watch_copies AFTER UPDATE OF hash, size, state, "
    "modified, path ON main.files BEGIN SELECT files_changed(1); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS files_watch_name AFTER UPDATE OF name ON main.files BEGIN "
    "SELECT files_changed(2); END;";

DbResult<bool> has_files_table(Connection& conn) {
  auto stmt =
      conn.prepare("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'files'");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return stmt->step();
}

// files_changed(mask): bit 1 bumps the copies generation, bit 2 the names generation.
void files_changed_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* caches = static_cast<BrowseCaches*>(sqlite3_user_data(ctx));
  const int mask = sqlite3_value_int(argv[0]);
  if (mask & 1)
    ++caches->copies_generation;
  if (mask & 2)
    ++caches->names_generation;
  sqlite3_result_null(ctx);
}

// Whether later_copies was built at this generation and data version.
DbResult<bool> later_copies_current(Connection& conn, std::uint64_t generation,
                                    std::int64_t version) {
  auto stmt = conn.prepare_cached("SELECT generation, data_version FROM temp.browse_cache_state "
                                  "WHERE name = 'later_copies'");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  auto current = query_row(**stmt, [&](Statement& s) {
    return s.column_int64(0) == static_cast<std::int64_t>(generation) &&
           s.column_int64(1) == version;
  });
  if (!current)
    return vemra::unexpected(std::move(current).error());
  return current->value_or(false);
}

// One pass over the copies index in keeper order: within a run of equal hashes every file after
// the first is a later copy.
DbResult<void> rebuild_later_copies(Connection& conn, std::uint64_t generation,
                                    std::int64_t version) {
  if (auto done = conn.exec("DELETE FROM temp.later_copies"); !done)
    return done;
  auto scan = conn.prepare_cached(
      "SELECT id, hash FROM files WHERE hash IS NOT NULL AND size > 0 AND state <> 'missing' "
      "ORDER BY hash, modified, length(path), path");
  if (!scan)
    return vemra::unexpected(std::move(scan).error());
  auto insert = conn.prepare_cached("INSERT INTO temp.later_copies (id) VALUES (?)");
  if (!insert)
    return vemra::unexpected(std::move(insert).error());
  std::string previous;
  bool first = true;
  auto walked = for_each_row(**scan, [&](Statement& row) -> DbResult<void> {
    std::string hash = row.column_text(1);
    if (first || hash != previous) {
      previous = std::move(hash);
      first = false;
      return {};
    }
    if (auto bound = (*insert)->bind_int64(1, row.column_int64(0)); !bound)
      return bound;
    auto ran = (*insert)->run();
    (*insert)->reset();
    return ran;
  });
  if (!walked)
    return walked;
  auto state = conn.prepare_cached(
      "INSERT OR REPLACE INTO temp.browse_cache_state (name, generation, data_version) VALUES "
      "('later_copies', ?, ?)");
  if (!state)
    return vemra::unexpected(std::move(state).error());
  if (auto bound = (*state)->bind_all(static_cast<std::int64_t>(generation), version); !bound)
    return bound;
  return (*state)->run();
}

} // namespace

DbResult<std::shared_ptr<BrowseCaches>> install_browse_caches(Connection& conn) {
  auto caches = std::make_shared<BrowseCaches>();
  // Not deterministic and with a side effect: it must run once per changed row.
  int rc = sqlite3_create_function_v2(conn.raw(), "files_changed", 1, SQLITE_UTF8, caches.get(),
                                      &files_changed_sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return vemra::unexpected(sqlite_error(conn.raw(), rc));
  if (auto done = conn.exec(kTablesSql); !done)
    return vemra::unexpected(std::move(done).error());
  // A database of a later version, left as it is, may have no files table to watch; nothing is
  // then kept between calls.
  auto watchable = has_files_table(conn);
  if (!watchable)
    return vemra::unexpected(std::move(watchable).error());
  if (*watchable) {
    if (auto done = conn.exec(kTriggersSql); !done)
      return vemra::unexpected(std::move(done).error());
    caches->watched = true;
  }
  // Without it a search ranks with bm25 itself, which gives the same order more slowly.
  caches->row_bm25 = install_row_bm25(conn, caches->rank).has_value();
  return caches;
}

DbResult<void> refresh_for_statement(Connection& conn, BrowseCaches& caches, std::string_view sql) {
  if (sql.find(kLaterCopiesTable) == std::string_view::npos)
    return {};
  auto version = data_version(conn);
  if (!version)
    return vemra::unexpected(std::move(version).error());
  const std::uint64_t generation = caches.copies_generation;
  auto current = later_copies_current(conn, generation, *version);
  if (!current)
    return vemra::unexpected(std::move(current).error());
  if (*current && caches.watched)
    return {};
  TraceSpan span("later copies build");
  // One savepoint, so that the rebuild is one write of the TEMP database and a failure leaves the
  // old contents and their generation.
  if (auto done = conn.exec("SAVEPOINT later_copies"); !done)
    return done;
  auto rebuilt = rebuild_later_copies(conn, generation, *version);
  if (!rebuilt) {
    (void)conn.exec("ROLLBACK TO later_copies; RELEASE later_copies");
    return rebuilt;
  }
  return conn.exec("RELEASE later_copies");
}

DbResult<const NameIndex*> current_name_index(Connection& conn, BrowseCaches& caches) {
  if (!conn.autocommit() || !caches.watched)
    return nullptr;
  auto version = data_version(conn);
  if (!version)
    return vemra::unexpected(std::move(version).error());
  const std::uint64_t generation = caches.names_generation;
  if (caches.names_built_generation == generation && caches.names_built_data_version == *version)
    return &caches.names;
  TraceSpan span("name index build");
  caches.names_built_generation.reset();
  caches.names.clear();
  auto scan = conn.prepare_cached("SELECT id, name FROM files");
  if (!scan)
    return vemra::unexpected(std::move(scan).error());
  auto walked = for_each_row(**scan, [&](Statement& row) {
    sqlite3_stmt* raw = row.raw();
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
    caches.names.add(
        sqlite3_column_int64(raw, 0),
        std::string_view(name ? name : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, 1))));
  });
  if (!walked) {
    caches.names.clear();
    return vemra::unexpected(std::move(walked).error());
  }
  caches.names.finish();
  caches.names_built_generation = generation;
  caches.names_built_data_version = *version;
  return &caches.names;
}

DbResult<const RowSizes*> current_row_sizes(Connection& conn, BrowseCaches& caches) {
  if (!caches.read_only || !caches.row_bm25 || !conn.autocommit())
    return nullptr;
  auto version = data_version(conn);
  if (!version)
    return vemra::unexpected(std::move(version).error());
  if (caches.sizes_built_data_version == *version)
    return &caches.sizes;
  caches.sizes_built_data_version.reset();
  // Only speed depends on them: without them the search ranks with bm25 itself.
  if (!caches.sizes.load(conn))
    return nullptr;
  // Read after the version: a commit in between makes the next call read them again.
  caches.sizes_built_data_version = *version;
  return &caches.sizes;
}

DbResult<std::int64_t> data_version(Connection& conn) {
  auto stmt = conn.prepare_cached("PRAGMA data_version");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  auto version = query_row(**stmt, [](Statement& s) { return s.column_int64(0); });
  if (!version)
    return vemra::unexpected(std::move(version).error());
  return version->value_or(0);
}

} // namespace vemra::index
