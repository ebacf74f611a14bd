// Tag operations. Each recorded one checks first, then runs its row step as one undo step; the
// check, the row step and the step's bookkeeping each take the connection lock on their own. A
// change of links reads its list of files as one set (json_each), so that its statements are the
// same few for one file or a hundred thousand.
#include "index/tags.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf8.h"
#include "index/file_rows.h"
#include "index/fts.h"
#include "index/undo.h"

namespace vemra::index {

using vemra::unexpected;

namespace {

constexpr std::string_view kNeedsName = "A tag needs a name.";
constexpr std::string_view kNameTooLong = "A tag name can be at most 255 characters long.";
constexpr std::string_view kNoSuchTag = "That tag no longer exists.";
constexpr std::string_view kDocumentsGone = "Those documents are no longer in the library.";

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

// The user tag with that name in any ASCII case, on a connection the caller holds.
DbResult<std::optional<std::int64_t>> find_tag(Connection& conn, std::string_view name) {
  auto stmt = conn.prepare("SELECT id FROM tags WHERE name = ?1 COLLATE NOCASE AND auto = 0");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, name); !bound)
    return unexpected(std::move(bound).error());
  return query_row(*stmt, [](Statement& row) { return row.column_int64(0); });
}

// A new tag of that name (its default auto 0 applies); its id.
DbResult<std::int64_t> insert_tag(Connection& conn, std::string_view name) {
  auto stmt = conn.prepare("INSERT INTO tags (name) VALUES (?1)");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, name); !bound)
    return unexpected(std::move(bound).error());
  if (auto done = stmt->run(); !done)
    return unexpected(std::move(done).error());
  return conn.last_insert_rowid();
}

// What a change of links finds among the listed files: how many ids of the list name a file of
// the library (each occurrence counted, as the labels count the ids given), and the distinct files
// among them whose link to the tag the change adds (or takes away).
struct LinkPlan {
  std::size_t documents = 0;
  std::vector<std::int64_t> changing;
};

// `tag` none: the tag is still to be made, so every listed file gets a new link.
DbResult<LinkPlan> plan_links(Connection& conn, const std::string& ids_json,
                              std::optional<std::int64_t> tag, bool attach) {
  auto stmt = conn.prepare(
      "SELECT value, EXISTS (SELECT 1 FROM file_tags WHERE file_id = value AND tag_id = ?2) FROM "
      "json_each(?1) WHERE value IN (SELECT id FROM files)");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, ids_json); !bound)
    return unexpected(std::move(bound).error());
  // No tag yet: a NULL tag id, which no link has.
  if (auto bound = tag ? stmt->bind_int64(2, *tag) : stmt->bind_null(2); !bound)
    return unexpected(std::move(bound).error());
  LinkPlan plan;
  auto walked = for_each_row(*stmt, [&](Statement& row) {
    ++plan.documents;
    if ((row.column_int64(1) != 0) != attach)
      plan.changing.push_back(row.column_int64(0));
  });
  if (!walked)
    return unexpected(std::move(walked).error());
  std::sort(plan.changing.begin(), plan.changing.end());
  plan.changing.erase(std::unique(plan.changing.begin(), plan.changing.end()), plan.changing.end());
  return plan;
}

// Adds (or takes away) the planned links by one statement and rewrites the full-text rows of the
// files whose tags changed, inside the caller's transaction.
DbResult<void> apply_links(Connection& conn, const LinkPlan& plan, std::int64_t tag, bool attach) {
  if (plan.changing.empty())
    return {};
  const std::string ids_json = json_id_array(plan.changing);
  auto stmt = conn.prepare(
      attach ? "INSERT OR IGNORE INTO file_tags (file_id, tag_id) SELECT value, ?2 FROM "
               "json_each(?1)"
             : "DELETE FROM file_tags WHERE tag_id = ?2 AND file_id IN (SELECT value FROM "
               "json_each(?1))");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_all(ids_json, tag); !bound)
    return bound;
  if (auto done = stmt->run(); !done)
    return done;
  return refresh_fts_rows_listed(conn, ids_json);
}

// The link change of tag_attach_rows and tag_detach_rows, in one transaction.
DbResult<std::size_t> change_links(Library& library, std::span<const std::int64_t> file_ids,
                                   std::int64_t tag_id, bool attach) {
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> DbResult<std::size_t> {
    auto plan = plan_links(*conn, json_id_array(file_ids), tag_id, attach);
    if (!plan)
      return unexpected(std::move(plan).error());
    if (auto applied = apply_links(*conn, *plan, tag_id, attach); !applied)
      return unexpected(std::move(applied).error());
    return plan->documents;
  });
}

// The result of a link change given `ids` that found `documents` of them in the library.
vemra::expected<void, AppError> links_changed(const DbResult<std::size_t>& documents,
                                              std::size_t ids) {
  if (!documents)
    return unexpected(documents.error());
  if (ids > 0 && *documents == 0)
    return unexpected(documents_gone_error(ids));
  return {};
}

// The count phrase of a link change's label: the documents it found, or, when it failed, the
// ids it was given.
std::string documents_phrase(const DbResult<std::size_t>& documents, std::size_t ids) {
  return document_count_phrase(documents ? *documents : ids);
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

AppError documents_gone_error(std::size_t ids) {
  return AppError::refused(std::string(ids == 1 ? kDocumentGoneText : kDocumentsGone));
}

std::string document_count_phrase(std::size_t count) {
  if (count == 1)
    return "1 document";
  return std::to_string(count) + " documents";
}

vemra::expected<std::optional<std::int64_t>, AppError> tag_find(Library& library,
                                                                std::string_view name) {
  auto conn = library.lock();
  return find_tag(*conn, name);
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
  auto documents = record_action_labelled(
      library, false, [&] { return tag_attach_rows(library, file_ids, tag_id); },
      [&](const DbResult<std::size_t>& found) {
        return "Tagged " + documents_phrase(found, file_ids.size()) + " as " +
               shown_tag_name(*name);
      });
  return links_changed(documents, file_ids.size());
}

vemra::expected<void, AppError> tag_detach(Library& library, std::span<const std::int64_t> file_ids,
                                           std::int64_t tag_id) {
  auto name = tag_name(library, tag_id);
  if (!name)
    return unexpected(std::move(name).error());
  auto documents = record_action_labelled(
      library, false, [&] { return tag_detach_rows(library, file_ids, tag_id); },
      [&](const DbResult<std::size_t>& found) {
        return "Took " + shown_tag_name(*name) + " off " + documents_phrase(found, file_ids.size());
      });
  return links_changed(documents, file_ids.size());
}

vemra::expected<TaggedFiles, AppError>
tag_files(Library& library, std::span<const std::int64_t> file_ids, std::string_view name) {
  auto normalized = normalize_tag_name(name);
  if (!normalized)
    return unexpected(std::move(normalized).error());
  auto tagged = record_action_labelled(
      library, false, [&] { return tag_files_rows(library, file_ids, *normalized); },
      [&](const DbResult<TaggedFiles>& done) {
        return "Tagged " + document_count_phrase(done ? done->documents : file_ids.size()) +
               " as " + shown_tag_name(*normalized);
      });
  if (tagged && !file_ids.empty() && tagged->documents == 0)
    return unexpected(documents_gone_error(file_ids.size()));
  return tagged;
}

vemra::expected<std::int64_t, AppError> tag_create_row(Library& library, std::string_view name) {
  auto conn = library.lock();
  return insert_tag(*conn, name);
}

vemra::expected<void, AppError> tag_rename_row(Library& library, std::int64_t tag_id,
                                               std::string_view name) {
  return change_tag_then_refresh(library, "UPDATE tags SET name = ?2 WHERE id = ?1 AND auto = 0",
                                 tag_id, name);
}

vemra::expected<void, AppError> tag_delete_row(Library& library, std::int64_t tag_id) {
  return change_tag_then_refresh(library, "DELETE FROM tags WHERE id = ?1", tag_id, std::nullopt);
}

vemra::expected<std::size_t, AppError>
tag_attach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id) {
  return change_links(library, file_ids, tag_id, true);
}

vemra::expected<std::size_t, AppError>
tag_detach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id) {
  return change_links(library, file_ids, tag_id, false);
}

vemra::expected<TaggedFiles, AppError>
tag_files_rows(Library& library, std::span<const std::int64_t> file_ids, std::string_view name) {
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> DbResult<TaggedFiles> {
    auto tag = find_tag(*conn, name);
    if (!tag)
      return unexpected(std::move(tag).error());
    auto plan = plan_links(*conn, json_id_array(file_ids), *tag, true);
    if (!plan)
      return unexpected(std::move(plan).error());
    if (!file_ids.empty() && plan->documents == 0)
      return TaggedFiles{}; // nothing left to tag: no tag is made either
    std::int64_t tag_id = 0;
    if (*tag) {
      tag_id = **tag;
    } else {
      auto made = insert_tag(*conn, name);
      if (!made)
        return unexpected(std::move(made).error());
      tag_id = *made;
    }
    if (auto applied = apply_links(*conn, *plan, tag_id, true); !applied)
      return unexpected(std::move(applied).error());
    return TaggedFiles{tag_id, plan->documents};
  });
}

} // namespace vemra::index
