#include "index/scan_batch.h"

#include "index/fts.h"
#include "index/sqlite.h"

namespace vemra::index {
namespace {

// Every statement here runs once per change, thousands of times in one scan: each is prepared
// once for the connection and reused.
DbResult<void> run_with(Connection& conn, std::string_view sql, auto&&... values) {
  auto stmt = conn.prepare_kept(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto r = (*stmt)->bind_all(values...); !r)
    return r;
  return (*stmt)->run();
}

DbResult<void> apply(Connection& conn, const ScanChange::SetState& change,
                     std::vector<std::int64_t>&) {
  return run_with(conn, "UPDATE files SET state = ?2 WHERE id = ?1", change.id,
                  stored_word(change.state));
}

// The full-text refresh of the file is left to the end of the batch (see apply_scan_batch); its id
// joins `refresh`.
DbResult<void> apply(Connection& conn, const ScanChange::Upsert& change,
                     std::vector<std::int64_t>& refresh) {
  if (auto r = run_with(
          conn,
          "INSERT INTO files (folder_id, path, name, size, kind, created, modified, hash, state)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
          "ON CONFLICT(path) DO UPDATE SET folder_id = ?1, name = ?3, size = ?4, kind = ?5, "
          "created = ?6,\n"
          "modified = ?7, hash = ?8, state = ?9, extract = NULL, title = NULL, pages = NULL, "
          "autotagged = 0",
          change.folder_id, change.path, change.name, change.size, stored_word(change.kind),
          change.created, change.modified, change.hash, stored_word(change.state));
      !r)
    return r;
  if (auto r = run_with(
          conn, "DELETE FROM content WHERE file_id = (SELECT id FROM files WHERE path = ?1)",
          change.path);
      !r)
    return r;

  std::int64_t id = 0;
  {
    auto select = conn.prepare_kept("SELECT id FROM files WHERE path = ?1");
    if (!select)
      return vemra::unexpected(std::move(select).error());
    if (auto r = (*select)->bind_all(change.path); !r)
      return r;
    if (auto r = (*select)->expect_row(); !r)
      return r;
    id = (*select)->column_int64(0);
  }

  if (auto r = run_with(conn, "DELETE FROM auto_tags WHERE file_id = ?1", id); !r)
    return r;
  refresh.push_back(id);
  return {};
}

} // namespace

vemra::expected<void, AppError> apply_scan_batch(Library& library, std::vector<ScanChange> batch) {
  if (batch.empty())
    return {};
  std::vector<std::int64_t> refresh;
  refresh.reserve(batch.size());
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> DbResult<void> {
    for (const ScanChange& change : batch) {
      auto r = std::visit([&](const auto& c) { return apply(*conn, c, refresh); }, change.change);
      if (!r)
        return r;
    }
    // After every other change of the batch, so that FTS5 holds the batch's rows until the commit
    // (any statement with a journal in between would make it write them out file by file). No
    // change of the batch alters what a refreshed row holds, so each ends as it would have.
    return refresh_fts_rows(*conn, refresh);
  });
}

} // namespace vemra::index
