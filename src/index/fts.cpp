// The statements that rewrite full-text rows. Both are prepared for their one use.
#include "index/fts.h"

#include <string_view>

namespace vemra::index {

namespace {

constexpr std::string_view kDeleteRow = "DELETE FROM content_fts WHERE rowid = ?1";

constexpr std::string_view kInsertRow =
    "INSERT INTO content_fts (rowid, name, text, tags)\n"
    "SELECT f.id, f.name, COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM "
    "file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), '')\n"
    "FROM files f LEFT JOIN content c ON c.file_id = f.id WHERE f.id = ?1";

constexpr std::string_view kRefreshTags =
    "UPDATE content_fts SET tags = COALESCE((SELECT group_concat(t.name, ' ') FROM file_tags ft "
    "JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = content_fts.rowid), '')\n"
    "WHERE rowid IN (SELECT file_id FROM file_tags) OR tags <> ''";

DbResult<void> run_for_file(Connection& conn, std::string_view sql, std::int64_t file_id) {
  auto stmt = conn.prepare(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_int64(1, file_id); !bound)
    return bound;
  return stmt->run();
}

} // namespace

DbResult<void> refresh_fts_row(Connection& conn, std::int64_t file_id) {
  if (auto deleted = run_for_file(conn, kDeleteRow, file_id); !deleted)
    return deleted;
  return run_for_file(conn, kInsertRow, file_id);
}

DbResult<void> refresh_fts_tags(Connection& conn) {
  auto stmt = conn.prepare(kRefreshTags);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return stmt->run();
}

} // namespace vemra::index
