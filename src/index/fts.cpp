// The statements that rewrite full-text rows. Those of one file's refresh run once per file
// written, so they stay prepared on the connection; the tags rewrite and the rewrite of a list of
// files are prepared for their one use.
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

// refresh_fts_rows: kInsertRow's values read first, then written as one row.
constexpr std::string_view kRowValues =
    "SELECT f.name, COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM "
    "file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), '')\n"
    "FROM files f LEFT JOIN content c ON c.file_id = f.id WHERE f.id = ?1";

// refresh_fts_row_with_text: the row's values other than the text.
constexpr std::string_view kRowNameTags =
    "SELECT f.name, COALESCE((SELECT group_concat(t.name, ' ') FROM file_tags ft JOIN tags t ON "
    "t.id = ft.tag_id WHERE ft.file_id = f.id), '')\n"
    "FROM files f WHERE f.id = ?1";

constexpr std::string_view kInsertValues =
    "INSERT INTO content_fts (rowid, name, text, tags) VALUES (?1, ?2, ?3, ?4)";

// refresh_fts_rows_listed: kDeleteRow and kInsertRow over the listed ids.
constexpr std::string_view kDeleteListed =
    "DELETE FROM content_fts WHERE rowid IN (SELECT value FROM json_each(?1))";

constexpr std::string_view kInsertListed =
    "INSERT INTO content_fts (rowid, name, text, tags)\n"
    "SELECT f.id, f.name, COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM "
    "file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), '')\n"
    "FROM files f LEFT JOIN content c ON c.file_id = f.id WHERE f.id IN (SELECT value FROM "
    "json_each(?1))";

constexpr std::string_view kRefreshTags =
    "UPDATE content_fts SET tags = COALESCE((SELECT group_concat(t.name, ' ') FROM file_tags ft "
    "JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = content_fts.rowid), '')\n"
    "WHERE rowid IN (SELECT file_id FROM file_tags) OR tags <> ''";

DbResult<void> run_for_file(Connection& conn, std::string_view sql, std::int64_t file_id) {
  auto stmt = conn.prepare_kept(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto bound = (*stmt)->bind_int64(1, file_id); !bound)
    return bound;
  return (*stmt)->run();
}

} // namespace

DbResult<void> refresh_fts_row(Connection& conn, std::int64_t file_id) {
  if (auto deleted = run_for_file(conn, kDeleteRow, file_id); !deleted)
    return deleted;
  return run_for_file(conn, kInsertRow, file_id);
}

DbResult<void> refresh_fts_row_with_text(Connection& conn, std::int64_t file_id,
                                         std::string_view text) {
  if (auto deleted = run_for_file(conn, kDeleteRow, file_id); !deleted)
    return deleted;
  auto values = conn.prepare_kept(kRowNameTags);
  if (!values)
    return vemra::unexpected(std::move(values).error());
  if (auto bound = (*values)->bind_int64(1, file_id); !bound)
    return bound;
  auto row = (*values)->step();
  if (!row)
    return vemra::unexpected(std::move(row).error());
  if (!*row)
    return {}; // a file without a files row gets no row
  auto insert = conn.prepare_kept(kInsertValues);
  if (!insert)
    return vemra::unexpected(std::move(insert).error());
  Statement& from = **values;
  if (auto bound = (*insert)->bind_all(file_id, from.column_text(0), text, from.column_text(1));
      !bound)
    return bound;
  return (*insert)->run();
}

DbResult<void> refresh_fts_rows(Connection& conn, std::span<const std::int64_t> file_ids) {
  if (file_ids.empty())
    return {};
  // Taken once for all the rows (a loan looks the statement up by its text) and reset after each.
  auto deletes = conn.prepare_kept(kDeleteRow);
  if (!deletes)
    return vemra::unexpected(std::move(deletes).error());
  auto values = conn.prepare_kept(kRowValues);
  if (!values)
    return vemra::unexpected(std::move(values).error());
  auto insert = conn.prepare_kept(kInsertValues);
  if (!insert)
    return vemra::unexpected(std::move(insert).error());
  Statement& remove = **deletes;
  Statement& from = **values;
  Statement& into = **insert;
  for (std::int64_t id : file_ids) {
    auto done = remove.bind_int64(1, id);
    if (done)
      done = remove.run();
    remove.reset();
    if (!done)
      return done;
    if (done = from.bind_int64(1, id); !done)
      return done;
    auto row = from.step();
    if (!row || !*row) {
      from.reset();
      if (!row)
        return vemra::unexpected(std::move(row).error());
      continue; // a file without a files row gets no row
    }
    done = into.bind_all(id, from.column_text(0), from.column_text(1), from.column_text(2));
    from.reset();
    if (done)
      done = into.run();
    into.reset();
    if (!done)
      return done;
  }
  return {};
}

DbResult<void> refresh_fts_rows_listed(Connection& conn, std::string_view json_ids) {
  for (std::string_view sql : {kDeleteListed, kInsertListed}) {
    auto stmt = conn.prepare(sql);
    if (!stmt)
      return vemra::unexpected(std::move(stmt).error());
    if (auto bound = stmt->bind_text(1, json_ids); !bound)
      return bound;
    if (auto done = stmt->run(); !done)
      return done;
  }
  return {};
}

DbResult<void> refresh_fts_tags(Connection& conn) {
  auto stmt = conn.prepare(kRefreshTags);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return stmt->run();
}

} // namespace vemra::index
