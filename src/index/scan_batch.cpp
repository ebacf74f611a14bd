#include "index/scan_batch.h"

#include <optional>

#include "index/fts.h"
#include "index/sqlite.h"

namespace vemra::index {
namespace {

constexpr std::string_view kSetState = "UPDATE files SET state = ?2 WHERE id = ?1";

constexpr std::string_view kUpsert =
    "INSERT INTO files (folder_id, path, name, size, kind, created, modified, hash, state)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
    "ON CONFLICT(path) DO UPDATE SET folder_id = ?1, name = ?3, size = ?4, kind = ?5, "
    "created = ?6,\n"
    "modified = ?7, hash = ?8, state = ?9, extract = NULL, title = NULL, pages = NULL, "
    "autotagged = 0";

constexpr std::string_view kDeleteContent =
    "DELETE FROM content WHERE file_id = (SELECT id FROM files WHERE path = ?1)";

constexpr std::string_view kSelectId = "SELECT id FROM files WHERE path = ?1";

constexpr std::string_view kDeleteAutoTags = "DELETE FROM auto_tags WHERE file_id = ?1";

// Every statement here runs once per change, thousands of times in one scan: each is prepared
// once for the connection, and taken from the connection once per batch rather than once per
// change (a loan looks the statement up by its text and hands it back).
class BatchStatements {
public:
  explicit BatchStatements(Connection& conn) : conn_(conn) {}

  DbResult<Statement*> set_state() { return get(set_state_, kSetState); }
  DbResult<Statement*> upsert() { return get(upsert_, kUpsert); }
  DbResult<Statement*> delete_content() { return get(delete_content_, kDeleteContent); }
  DbResult<Statement*> select_id() { return get(select_id_, kSelectId); }
  DbResult<Statement*> delete_auto_tags() { return get(delete_auto_tags_, kDeleteAutoTags); }

private:
  DbResult<Statement*> get(std::optional<CachedStatement>& slot, std::string_view sql) {
    if (!slot) {
      auto stmt = conn_.prepare_kept(sql);
      if (!stmt)
        return vemra::unexpected(std::move(stmt).error());
      slot.emplace(std::move(*stmt));
    }
    return &**slot;
  }

  Connection& conn_;
  std::optional<CachedStatement> set_state_;
  std::optional<CachedStatement> upsert_;
  std::optional<CachedStatement> delete_content_;
  std::optional<CachedStatement> select_id_;
  std::optional<CachedStatement> delete_auto_tags_;
};

// Binds `values`, steps to the end and resets, so the statement is ready for the next change.
DbResult<void> run_with(DbResult<Statement*> stmt, auto&&... values) {
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  Statement& s = **stmt;
  auto r = s.bind_all(values...);
  if (r)
    r = s.run();
  s.reset();
  return r;
}

DbResult<void> apply(BatchStatements& stmts, const ScanChange::SetState& change,
                     std::vector<std::int64_t>&) {
  return run_with(stmts.set_state(), change.id, stored_word(change.state));
}

// The full-text refresh of the file is left to the end of the batch (see apply_scan_batch); its id
// joins `refresh`.
DbResult<void> apply(BatchStatements& stmts, const ScanChange::Upsert& change,
                     std::vector<std::int64_t>& refresh) {
  if (auto r = run_with(stmts.upsert(), change.folder_id, change.path, change.name, change.size,
                        stored_word(change.kind), change.created, change.modified, change.hash,
                        stored_word(change.state));
      !r)
    return r;
  if (auto r = run_with(stmts.delete_content(), change.path); !r)
    return r;

  std::int64_t id = 0;
  {
    auto select = stmts.select_id();
    if (!select)
      return vemra::unexpected(std::move(select).error());
    Statement& s = **select;
    auto r = s.bind_all(change.path);
    if (r)
      r = s.expect_row();
    if (r)
      id = s.column_int64(0);
    s.reset();
    if (!r)
      return r;
  }

  if (auto r = run_with(stmts.delete_auto_tags(), id); !r)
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
    // Handed back before the commit, reset, as each statement is after its change.
    BatchStatements stmts(*conn);
    for (const ScanChange& change : batch) {
      auto r = std::visit([&](const auto& c) { return apply(stmts, c, refresh); }, change.change);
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
