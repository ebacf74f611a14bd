// Duplicate groups, the copies of one file, and the removal of chosen copies.
#include "index/duplicates.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "index/browse_statement.h"
#include "index/scan_batch.h"
#include "index/sqlite.h"

namespace vemra::index {
namespace {

// The members of every hash that more than one present, non-empty file shares, in group order.
// The window is ordered as the files_copies index is, so the members are counted straight off the
// index, with no sort of their own.
std::string duplicates_sql() {
  std::string sql = "SELECT ";
  sql += kFileColumns;
  sql += " FROM (SELECT *, COUNT(*) OVER (PARTITION BY hash ORDER BY modified, length(path), path "
         "RANGE BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS n FROM files WHERE hash "
         "IS NOT NULL AND size > 0 AND state <> 'missing') WHERE n > 1 ORDER BY hash, modified, "
         "length(path), path";
  return sql;
}

std::string copies_sql() {
  std::string sql = "SELECT ";
  sql += kFileColumns;
  sql += " FROM files WHERE state <> 'missing' AND size > 0 AND hash = (SELECT hash FROM files "
         "WHERE id = ?1) ORDER BY modified, length(path), path";
  return sql;
}

// Runs `sql` (binding `id` to ?1 when given) under the connection lock and reads every row.
vemra::expected<std::vector<FileRow>, AppError>
read_file_rows(Library& library, const std::string& sql, std::optional<std::int64_t> id) {
  std::vector<FileRow> rows;
  auto conn = library.lock();
  auto stmt = conn->prepare_cached(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  Statement& s = **stmt;
  if (id) {
    if (auto bound = s.bind_int64(1, *id); !bound)
      return vemra::unexpected(std::move(bound).error());
  }
  if (auto walked = for_each_row(s, append_file_rows(rows)); !walked)
    return vemra::unexpected(std::move(walked).error());
  return rows;
}

std::uint32_t count_of(std::size_t n) {
  return static_cast<std::uint32_t>(n);
}

bool has_size(const platform::FileIdentity& on_disk, std::int64_t stored) {
  return stored >= 0 && on_disk.size == static_cast<std::uint64_t>(stored);
}

AppError refusal(std::string_view prefix, const std::string& path, std::string_view suffix) {
  std::string text(prefix);
  text += path;
  text += suffix;
  return AppError::refused(std::move(text));
}

// The on-disk checks for removing `file`: the file at its path must still be the one its row
// describes, and some keeper must be another physical file that still has the group's size.
// Device and inode matter because one file can be reached under two paths: through a bind mount
// or two library folders joined by a link, "keeping" the second path keeps nothing once the first
// is trashed, and a hard link is one file with two names, not a second copy.
vemra::expected<void, AppError> check_on_disk(const FileRow& file,
                                              const std::vector<const FileRow*>& keepers,
                                              const platform::FileIdentityReader& files) {
  // Not following links: the remover takes the entry at this path, whatever it points to.
  auto removed = files.identify(file.path, platform::FollowLinks::No);
  if (!removed || removed->type != platform::EntryType::File || !has_size(*removed, file.size) ||
      removed->modified != file.modified) {
    return vemra::unexpected(refusal("", file.path, kChangedOnDiskSuffix));
  }
  for (const FileRow* keeper : keepers) {
    auto kept = files.identify(keeper->path, platform::FollowLinks::Yes);
    if (!kept || kept->type != platform::EntryType::File)
      continue;
    if (!has_size(*kept, keeper->size) || keeper->size != file.size)
      continue;
    if (kept->same_file_as(*removed))
      continue;
    return {};
  }
  return vemra::unexpected(refusal(kNoOtherCopyPrefix, file.path, kNoOtherCopySuffix));
}

} // namespace

vemra::expected<std::vector<DupGroup>, AppError> find_duplicates(Library& library) {
  static const std::string sql = duplicates_sql();
  // A browse read: through a free reader, whose larger page cache keeps this whole-table walk
  // steady, and without holding the library's connection for its length.
  std::vector<FileRow> rows;
  if (auto ran = run_browse_statement(library, sql, {}, append_file_rows(rows)); !ran)
    return vemra::unexpected(std::move(ran).error());

  std::vector<DupGroup> groups;
  for (FileRow& row : rows) {
    // The statement's condition leaves out rows without a hash.
    const std::string& hash = *row.hash;
    if (groups.empty() || groups.back().hash != hash) {
      DupGroup group;
      group.hash = hash;
      group.suggested_keeper = row.id;
      groups.push_back(std::move(group));
    }
    groups.back().files.push_back(std::move(row));
  }
  for (DupGroup& group : groups) {
    for (FileRow& member : group.files)
      member.copies = count_of(group.files.size());
  }
  std::sort(groups.begin(), groups.end(), [](const DupGroup& a, const DupGroup& b) {
    if (a.files.size() != b.files.size())
      return a.files.size() > b.files.size();
    return a.hash < b.hash;
  });
  return groups;
}

vemra::expected<std::vector<FileRow>, AppError> copies_of(Library& library, std::int64_t file_id) {
  static const std::string sql = copies_sql();
  auto rows = read_file_rows(library, sql, file_id);
  if (!rows)
    return vemra::unexpected(std::move(rows).error());
  if (!rows->empty()) {
    for (FileRow& row : *rows)
      row.copies = count_of(rows->size());
    return rows;
  }
  auto self = file_by_id(library, file_id);
  if (!self)
    return vemra::unexpected(std::move(self).error());
  return std::vector<FileRow>{std::move(*self)};
}

vemra::expected<void, AppError> delete_duplicates_with(Library& library,
                                                       const std::vector<std::int64_t>& ids,
                                                       const Remover& remover,
                                                       const platform::FileIdentityReader& files) {
  std::vector<std::int64_t> remove_ids;
  std::unordered_set<std::int64_t> remove_set;
  for (std::int64_t id : ids) {
    if (remove_set.insert(id).second)
      remove_ids.push_back(id);
  }

  // Every check, on the library and on disk, before anything moves.
  std::vector<FileRow> removal;
  for (std::int64_t id : remove_ids) {
    auto found = find_file(library, id);
    if (!found)
      return vemra::unexpected(std::move(found).error());
    // A file that went away since the user chose it (the watcher removed its row) is no error of
    // the user's: it is left out, and the others are removed.
    if (!*found)
      continue;
    std::optional<FileRow>& file = *found;
    auto copies = copies_of(library, id);
    if (!copies)
      return vemra::unexpected(std::move(copies).error());
    if (copies->size() < 2)
      return vemra::unexpected(refusal("", file->path, kNotDuplicateSuffix));
    std::vector<const FileRow*> keepers;
    for (const FileRow& copy : *copies) {
      if (remove_set.count(copy.id) == 0)
        keepers.push_back(&copy);
    }
    if (keepers.empty())
      return vemra::unexpected(AppError::refused(std::string(kKeepOneText)));
    if (auto checked = check_on_disk(*file, keepers, files); !checked)
      return checked;
    removal.push_back(std::move(*file));
  }
  if (removal.empty() && !remove_ids.empty())
    return vemra::unexpected(AppError::refused(std::string(kDocumentGoneText)));

  std::vector<ScanChange> batch;
  for (const FileRow& file : removal) {
    auto removed = remover(file.path);
    if (!removed) {
      // What was removed so far is recorded before the failure is reported.
      if (auto written = apply_scan_batch(library, std::move(batch)); !written)
        return written;
      return vemra::unexpected(AppError::io(file.path, std::move(removed).error()));
    }
    batch.push_back(ScanChange{ScanChange::SetState{file.id, Availability::Missing}});
  }
  return apply_scan_batch(library, std::move(batch));
}

} // namespace vemra::index
