// Tag operations. Each recorded one checks first, then runs its row step as one undo step; the
// check, the row step and the step's bookkeeping each take the connection lock on their own.
#include "index/tags.h"

#include <limits>
#include <utility>

#include "base/utf8.h"
#include "index/fts.h"
#include "index/undo.h"

namespace vemra::index {

using vemra::unexpected;

namespace {

constexpr std::string_view kNeedsName = "A tag needs a name.";
constexpr std::string_view kNameTooLong = "A tag name can be at most 255 characters long.";
constexpr std::string_view kNoSuchTag = "That tag no longer exists.";

static_assert(kMaxTagNameCharacters == 255, "kNameTooLong names the bound");

vemra::expected<std::vector<TagCount>, AppError> read_tag_counts(Statement& stmt) {
  std::vector<TagCount> tags;
  auto walked = for_each_row(stmt, [&](Statement&) -> DbResult<void> {
    const std::int64_t count = stmt.column_int64(2);
    if (count < 0 || count > std::numeric_limits<std::uint32_t>::max()) {
      return unexpected(AppError::database("tag count out of range: " + std::to_string(count)));
    }
    tags.push_back(
        TagCount{stmt.column_int64(0), stmt.column_text(1), static_cast<std::uint32_t>(count)});
    return {};
  });
  if (!walked)
    return unexpected(std::move(walked).error());
  return tags;
}

// Runs `sql` with (file id, tag id) for every listed file, each followed by that file's full-text
// row refresh, in one transaction.
vemra::expected<void, AppError> change_links(Library& library, std::string_view sql,
                                             std::span<const std::int64_t> file_ids,
                                             std::int64_t tag_id) {
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> vemra::expected<void, AppError> {
    auto stmt = conn->prepare(sql);
    if (!stmt)
      return unexpected(std::move(stmt).error());
    for (std::int64_t file_id : file_ids) {
      stmt->reset();
      if (auto bound = stmt->bind_all(file_id, tag_id); !bound)
        return bound;
      if (auto done = stmt->run(); !done)
        return done;
      if (auto done = refresh_fts_row(*conn, file_id); !done)
        return done;
    }
    return {};
  });
}

// The one-statement change, then the tags column of every file, in one transaction: a failed
// refresh takes the change back, so the full-text tags never disagree with the tags.
vemra::expected<void, AppError> change_tag_then_refresh(Library& library, std::string_view sql,
                                                        std::int64_t tag_id,
                                                        std::optional<std::string_view> name) {
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> vemra::expected<void, AppError> {
    auto stmt = conn->prepare(sql);
    if (!stmt)
      return unexpected(std::move(stmt).error());
    if (auto bound = stmt->bind_int64(1, tag_id); !bound)
      return bound;
    if (name) {
      if (auto bound = stmt->bind_text(2, *name); !bound)
        return bound;
    }
    if (auto done = stmt->run(); !done)
      return done;
    return refresh_fts_tags(*conn);
  });
}

} // namespace

vemra::expected<std::string, AppError> normalize_tag_name(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  bool pending_space = false;
  for (std::size_t at = 0; at < name.size();) {
    char32_t c = 0;
    const std::size_t length = decode_utf8_at(name, at, c);
    if (length > 0 && is_white_space(c)) {
      pending_space = !out.empty();
      at += length;
      continue;
    }
    // A byte that starts no character is kept as it is, and counts as one.
    const std::size_t taken = length > 0 ? length : 1;
    characters += pending_space ? 2 : 1;
    // Stops at once, so that a pasted text is not copied whole only to be refused.
    if (characters > kMaxTagNameCharacters)
      return unexpected(AppError::refused(std::string(kNameTooLong)));
    if (pending_space)
      out += ' ';
    pending_space = false;
    out.append(name.substr(at, taken));
    at += taken;
  }
  if (out.empty())
    return unexpected(AppError::refused(std::string(kNeedsName)));
  return out;
}

std::string shown_tag_name(std::string_view name) {
  return cut_to_characters(name, kShownTagNameCharacters);
}

std::string document_count_phrase(std::size_t count) {
  if (count == 1)
    return "1 document";
  return std::to_string(count) + " documents";
}

vemra::expected<std::optional<std::int64_t>, AppError> tag_find(Library& library,
                                                                std::string_view name) {
  auto conn = library.lock();
  auto stmt = conn->prepare("SELECT id FROM tags WHERE name = ?1 COLLATE NOCASE AND auto = 0");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, name); !bound)
    return unexpected(std::move(bound).error());
  return query_row(*stmt, [](Statement& row) { return row.column_int64(0); });
}

vemra::expected<std::string, AppError> tag_name(Library& library, std::int64_t tag_id) {
  auto conn = library.lock();
  auto stmt = conn->prepare("SELECT name FROM tags WHERE id = ?1 AND auto = 0");
  if (stmt && stmt->bind_int64(1, tag_id)) {
    if (auto name = query_row(*stmt, [](Statement& row) { return row.column_text(0); });
        name && *name)
      return std::move(**name);
  }
  return unexpected(AppError::refused(std::string(kNoSuchTag)));
}

vemra::expected<std::vector<TagCount>, AppError> tag_list(Library& library) {
  auto conn = library.lock();
  auto stmt = conn->prepare_cached(
      "SELECT t.id, t.name, COUNT(ft.file_id) FROM tags t LEFT JOIN file_tags ft ON ft.tag_id = "
      "t.id WHERE t.auto = 0 GROUP BY t.id ORDER BY t.name COLLATE NOCASE");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  return read_tag_counts(**stmt);
}

vemra::expected<std::vector<TagCount>, AppError> tags_of_file(Library& library,
                                                              std::int64_t file_id) {
  static constexpr std::string_view kSql =
      "SELECT t.id, t.name, 1 FROM tags t JOIN file_tags ft ON ft.tag_id = t.id WHERE ft.file_id "
      "= ?1 AND t.auto = 0 ORDER BY t.name COLLATE NOCASE";
  auto read = [file_id](Connection& conn) -> vemra::expected<std::vector<TagCount>, AppError> {
    auto stmt = conn.prepare_cached(kSql);
    if (!stmt)
      return unexpected(std::move(stmt).error());
    if (auto bound = (*stmt)->bind_int64(1, file_id); !bound)
      return unexpected(std::move(bound).error());
    return read_tag_counts(**stmt);
  };
  // A selection asks this once per document: a free reader answers without waiting for a scan's
  // or a tagging's write to let the connection go (it sees what was last committed).
  if (auto lease = library.reader())
    return read(lease->conn());
  auto conn = library.lock();
  return read(*conn);
}

vemra::expected<std::int64_t, AppError> tag_create(Library& library, std::string_view name) {
  auto normalized = normalize_tag_name(name);
  if (!normalized)
    return unexpected(std::move(normalized).error());
  auto found = tag_find(library, *normalized);
  if (!found)
    return unexpected(std::move(found).error());
  if (*found)
    return **found;
  return record_action(library, "Made the tag " + shown_tag_name(*normalized), false,
                       [&] { return tag_create_row(library, *normalized); });
}

vemra::expected<void, AppError> tag_rename(Library& library, std::int64_t tag_id,
                                           std::string_view name) {
  auto normalized = normalize_tag_name(name);
  if (!normalized)
    return unexpected(std::move(normalized).error());
  auto found = tag_find(library, *normalized);
  if (!found)
    return unexpected(std::move(found).error());
  if (*found && **found != tag_id) {
    return unexpected(
        AppError::refused("There is already a tag called " + shown_tag_name(*normalized) + "."));
  }
  // After the name check, so that a missing tag given a taken name reports the conflict.
  if (auto existing = tag_name(library, tag_id); !existing) {
    return unexpected(std::move(existing).error());
  }
  return record_action(library, "Renamed a tag to " + shown_tag_name(*normalized), false,
                       [&] { return tag_rename_row(library, tag_id, *normalized); });
}

vemra::expected<void, AppError> tag_delete(Library& library, std::int64_t tag_id) {
  auto name = tag_name(library, tag_id);
  if (!name)
    return unexpected(std::move(name).error());
  return record_action(library, "Deleted the tag " + shown_tag_name(*name), false,
                       [&] { return tag_delete_row(library, tag_id); });
}

vemra::expected<void, AppError> tag_attach(Library& library, std::span<const std::int64_t> file_ids,
                                           std::int64_t tag_id) {
  auto name = tag_name(library, tag_id);
  if (!name)
    return unexpected(std::move(name).error());
  return record_action(
      library, "Tagged " + document_count_phrase(file_ids.size()) + " as " + shown_tag_name(*name),
      false, [&] { return tag_attach_rows(library, file_ids, tag_id); });
}

vemra::expected<void, AppError> tag_detach(Library& library, std::span<const std::int64_t> file_ids,
                                           std::int64_t tag_id) {
  auto name = tag_name(library, tag_id);
  if (!name)
    return unexpected(std::move(name).error());
  return record_action(
      library, "Took " + shown_tag_name(*name) + " off " + document_count_phrase(file_ids.size()),
      false, [&] { return tag_detach_rows(library, file_ids, tag_id); });
}

vemra::expected<std::int64_t, AppError> tag_create_row(Library& library, std::string_view name) {
  auto conn = library.lock();
  auto stmt = conn->prepare("INSERT INTO tags (name) VALUES (?1)");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, name); !bound)
    return unexpected(std::move(bound).error());
  if (auto done = stmt->run(); !done)
    return unexpected(std::move(done).error());
  return conn->last_insert_rowid();
}

vemra::expected<void, AppError> tag_rename_row(Library& library, std::int64_t tag_id,
                                               std::string_view name) {
  return change_tag_then_refresh(library, "UPDATE tags SET name = ?2 WHERE id = ?1 AND auto = 0",
                                 tag_id, name);
}

vemra::expected<void, AppError> tag_delete_row(Library& library, std::int64_t tag_id) {
  return change_tag_then_refresh(library, "DELETE FROM tags WHERE id = ?1", tag_id, std::nullopt);
}

vemra::expected<void, AppError>
tag_attach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id) {
  return change_links(library, "INSERT OR IGNORE INTO file_tags (file_id, tag_id) VALUES (?1, ?2)",
                      file_ids, tag_id);
}

vemra::expected<void, AppError>
tag_detach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id) {
  return change_links(library, "DELETE FROM file_tags WHERE file_id = ?1 AND tag_id = ?2", file_ids,
                      tag_id);
}

} // namespace vemra::index
