#include "index/folders.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "base/fresh_pages.h"
#include "index/browse_statement.h"
#include "index/sqlite.h"
#include "platform/path_rules.h"

namespace vemra::index {
namespace {

// The refusal when the new folder (`path`, split into `components`) lies inside `folder` or
// holds it; none when neither, or when it is `folder` itself. Both sides are compared as the
// folders they name: a stored "/data/old/.." holds "/data/new" as surely as "/data" does.
std::optional<std::string> nesting_refusal(std::string_view path,
                                           const std::vector<std::string>& components,
                                           const Folder& folder) {
  std::vector<std::string> stored = platform::resolved_path_components(folder.path);
  if (components.size() == stored.size() && platform::components_start_with(components, stored))
    return std::nullopt; // the same folder again
  if (platform::components_start_with(components, stored))
    return std::string(path) + " is already inside " + folder.path + ", which Vemra watches.";
  if (platform::components_start_with(stored, components))
    return folder.path + " is already watched, and it is inside " + std::string(path) +
           ". Remove it first to watch the bigger folder.";
  return std::nullopt;
}

// The column's text as SQLite holds it, valid until the statement steps again; empty for NULL.
std::string_view text_view(const Statement& stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt.raw(), index);
  if (text == nullptr)
    return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt.raw(), index))};
}

} // namespace

vemra::expected<std::int64_t, AppError> insert_folder(Library& library, std::string_view raw_path,
                                                      bool fetch_cloud) {
  // Stored and compared as text, as every path of the library is.
  std::string path = path_text(raw_path);
  std::vector<std::string> components = platform::resolved_path_components(path);
  auto folders = all_folders(library);
  if (!folders)
    return vemra::unexpected(std::move(folders).error());
  // Compared without the lock: a folder added by another thread meanwhile is not seen.
  for (const Folder& folder : *folders) {
    if (auto refusal = nesting_refusal(path, components, folder))
      return vemra::unexpected(AppError::refused(std::move(*refusal)));
  }

  auto conn = library.lock();
  auto insert = conn->prepare("INSERT INTO folders (path, fetch_cloud) VALUES (?1, ?2) "
                              "ON CONFLICT(path) DO UPDATE SET fetch_cloud = ?2");
  if (!insert)
    return vemra::unexpected(std::move(insert).error());
  if (auto r = insert->bind_all(path, fetch_cloud ? 1 : 0); !r)
    return vemra::unexpected(r.error());
  if (auto r = insert->run(); !r)
    return vemra::unexpected(r.error());

  auto select = conn->prepare("SELECT id FROM folders WHERE path = ?1");
  if (!select)
    return vemra::unexpected(std::move(select).error());
  if (auto r = select->bind_all(path); !r)
    return vemra::unexpected(r.error());
  if (auto r = select->expect_row(); !r)
    return vemra::unexpected(r.error());
  return select->column_int64(0);
}

vemra::expected<std::vector<Folder>, AppError> all_folders(Library& library) {
  auto conn = library.lock();
  auto stmt = conn->prepare("SELECT id, path, fetch_cloud FROM folders ORDER BY path");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  std::vector<Folder> out;
  auto walked = for_each_row(*stmt, [&](Statement&) {
    out.push_back(Folder{stmt->column_int64(0), stmt->column_text(1), stmt->column_int64(2) != 0});
  });
  if (!walked)
    return vemra::unexpected(std::move(walked).error());
  return out;
}

vemra::expected<std::vector<FolderCount>, AppError> folder_counts(Library& library) {
  // Through a reader: the count reads every file's row, which the readers' larger caches hold,
  // and the library's connection (which the synchronous commands wait for) stays free meanwhile.
  // A page's reader: it runs on the commands' own thread, which must not wait behind the counts.
  std::vector<FolderCount> out;
  auto read = [&out](const Statement& s) -> vemra::expected<void, AppError> {
    out.push_back(FolderCount{s.column_int64(0), static_cast<std::uint32_t>(s.column_int64(1)),
                              s.column_int64(2) > 0});
    return {};
  };
  if (auto ran = run_browse_statement(
          library,
          "SELECT folder_id, COUNT(*), COALESCE(SUM(state = 'unavailable'), 0) FROM files "
          "WHERE state <> 'missing' GROUP BY folder_id",
          {}, read, ReaderUse::Page);
      !ran)
    return vemra::unexpected(std::move(ran).error());
  return out;
}

vemra::expected<void, AppError> delete_folder(Library& library, std::int64_t folder_id) {
  auto conn = library.lock();
  return in_transaction(*conn, [&]() -> DbResult<void> {
    auto fts = conn->prepare(
        "DELETE FROM content_fts WHERE rowid IN (SELECT id FROM files WHERE folder_id = ?1)");
    if (!fts)
      return vemra::unexpected(std::move(fts).error());
    if (auto r = fts->bind_all(folder_id); !r)
      return r;
    if (auto r = fts->run(); !r)
      return r;

    auto folder = conn->prepare("DELETE FROM folders WHERE id = ?1");
    if (!folder)
      return vemra::unexpected(std::move(folder).error());
    if (auto r = folder->bind_all(folder_id); !r)
      return r;
    if (auto r = folder->run(); !r)
      return r;
    // Nothing deleted: the guard rolls the full-text deletion back too.
    if (conn->changes() == 0)
      return vemra::unexpected(AppError::refused(std::string(kFolderGoneText)));
    return {};
  });
}

vemra::expected<std::optional<Folder>, AppError> find_folder(Library& library,
                                                             std::int64_t folder_id) {
  auto conn = library.lock();
  auto stmt = conn->prepare("SELECT path, fetch_cloud FROM folders WHERE id = ?1");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto r = stmt->bind_all(folder_id); !r)
    return vemra::unexpected(r.error());
  auto row = stmt->step();
  if (!row)
    return vemra::unexpected(std::move(row).error());
  if (!*row)
    return std::optional<Folder>();
  return Folder{folder_id, stmt->column_text(0), stmt->column_int64(1) != 0};
}

vemra::expected<Folder, AppError> folder_by_id(Library& library, std::int64_t folder_id) {
  auto folder = find_folder(library, folder_id);
  if (!folder)
    return vemra::unexpected(std::move(folder).error());
  if (!*folder)
    return vemra::unexpected(AppError::database(std::string(kNoRowsText)));
  return std::move(**folder);
}

namespace {

// Path bytes per block: most folders' paths fit in a few blocks.
constexpr std::size_t kPathBlockBytes = 64 * 1024;

std::size_t path_hash(std::string_view path) {
  return std::hash<std::string_view>{}(path);
}

// The page cache of the rows' read, in KiB.
constexpr int kRowsReadCacheKib = 256;

// Holds the connection's page cache small while the stored rows are read, when it holds no more
// than that so far (a library just opened): the rows are read once, in order, and a cache that
// grows takes fresh memory for each page of the table (about 450 pages for 10,000 files), whose
// first touch costs more than reading the page again would. A cache that holds more is left as it
// is, so that its pages are not dropped. The connection's own size comes back afterwards; where
// the pragmas fail, the rows are read with the cache as it is.
class SmallCacheWhileRowsLoad {
public:
  explicit SmallCacheWhileRowsLoad(Connection& conn) : conn_(conn) {
    int used = 0;
    int highest = 0;
    if (sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) !=
            SQLITE_OK ||
        used > kRowsReadCacheKib * 1024)
      return;
    auto size = conn.prepare("PRAGMA cache_size");
    if (!size || !size->expect_row())
      return;
    const std::int64_t own = size->column_int64(0);
    if (conn.exec("PRAGMA cache_size = -" + std::to_string(kRowsReadCacheKib)))
      own_ = own;
  }
  ~SmallCacheWhileRowsLoad() {
    if (own_)
      (void)conn_.exec("PRAGMA cache_size = " + std::to_string(*own_));
  }
  SmallCacheWhileRowsLoad(const SmallCacheWhileRowsLoad&) = delete;
  SmallCacheWhileRowsLoad& operator=(const SmallCacheWhileRowsLoad&) = delete;

private:
  Connection& conn_;
  std::optional<std::int64_t> own_;
};

} // namespace

void ExistingFiles::reserve(std::size_t rows) {
  rows_.reserve(rows);
  // The rows will fill it: its pages are taken in one call rather than one fault each.
  populate_pages(rows_.data(), rows_.capacity() * sizeof(Row));
  grow_index(rows);
}

void ExistingFiles::add(std::string_view path, const ExistingFile& file) {
  if (path.size() > UINT32_MAX || rows_.size() >= UINT32_MAX - 1)
    return; // beyond any folder's size; the row then counts as never stored
  if (slots_.size() < rows_.size() + 1 + (rows_.size() + 1) / 2)
    grow_index(rows_.size() + 1);
  const std::size_t hash = path_hash(path);
  const std::size_t slot = probe(path, hash);
  if (slots_[slot] != 0)
    return;
  slots_[slot] = slot_entry(hash, static_cast<std::uint32_t>(rows_.size()));
  rows_.push_back(Row{file.id, file.size, file.modified, keep_path(path),
                      static_cast<std::uint32_t>(path.size()),
                      static_cast<std::uint8_t>(file.hashed ? 1 : 0),
                      static_cast<std::uint8_t>(file.state), static_cast<std::uint8_t>(file.kind)});
}

const char* ExistingFiles::keep_path(std::string_view path) {
  if (path.size() > block_left_) {
    const std::size_t bytes = std::max(kPathBlockBytes, path.size());
    path_blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    populate_pages(path_blocks_.back().get(), bytes);
    block_free_ = path_blocks_.back().get();
    block_left_ = bytes;
  }
  char* kept = block_free_;
  if (!path.empty())
    std::memcpy(kept, path.data(), path.size());
  block_free_ += path.size();
  block_left_ -= path.size();
  return kept;
}

std::size_t ExistingFiles::find(std::string_view path) const {
  if (slots_.empty())
    return npos;
  const std::uint64_t entry = slots_[probe(path, path_hash(path))];
  return entry == 0 ? npos : slot_row(entry);
}

// A slot holds the row's position + 1 in its low half and the top half of the path's hash in its
// high half: a probe compares the halves first and reads a row's path only when they agree, so
// it seldom touches the rows and paths of the paths it passes over.
constexpr std::uint64_t kSlotHashHalf = 0xFFFF'FFFF'0000'0000ULL;

std::uint64_t ExistingFiles::slot_entry(std::size_t hash, std::uint32_t row) {
  return (static_cast<std::uint64_t>(hash) & kSlotHashHalf) | (row + 1ULL);
}

std::size_t ExistingFiles::slot_row(std::uint64_t entry) {
  return static_cast<std::size_t>((entry & ~kSlotHashHalf) - 1);
}

std::size_t ExistingFiles::probe(std::string_view path, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t half = static_cast<std::uint64_t>(hash) & kSlotHashHalf;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == 0 || ((entry & kSlotHashHalf) == half && this->path(slot_row(entry)) == path))
      return slot;
  }
}

void ExistingFiles::grow_index(std::size_t rows) {
  std::size_t size = 16;
  while (size < rows + rows / 2 + 1)
    size *= 2;
  if (size <= slots_.size())
    return;
  // Zeroed whole at once, so its pages are taken in one call before.
  std::vector<std::uint64_t> fresh;
  fresh.reserve(size);
  populate_pages(fresh.data(), size * sizeof(std::uint64_t));
  fresh.assign(size, 0);
  slots_.swap(fresh);
  for (std::size_t at = 0; at < rows_.size(); ++at)
    index_row(static_cast<std::uint32_t>(at));
}

void ExistingFiles::index_row(std::uint32_t at) {
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = path_hash(path(at));
  std::size_t slot = hash & mask;
  while (slots_[slot] != 0)
    slot = (slot + 1) & mask;
  slots_[slot] = slot_entry(hash, at);
}

vemra::expected<ExistingFiles, AppError> folder_files(Library& library, std::int64_t folder_id) {
  auto conn = library.lock();
  const SmallCacheWhileRowsLoad small_cache(*conn);
  auto stmt = conn->prepare_cached(
      "SELECT path, id, size, modified, hash, state, kind FROM files WHERE folder_id = ?1");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  Statement& rows = **stmt;
  if (auto r = rows.bind_all(folder_id); !r)
    return vemra::unexpected(r.error());
  ExistingFiles out;
  // The count comes from the folder index alone, which the rows' query reads anyway: with it the
  // table is made at its size at once instead of growing through copies of itself. It counts the
  // states (never null) so that SQLite picks the index that query picks, the one with the state
  // where there is one, and the count's pages are not read for nothing.
  {
    auto count = conn->prepare_kept("SELECT COUNT(state) FROM files WHERE folder_id = ?1");
    if (!count)
      return vemra::unexpected(std::move(count).error());
    if (auto r = (*count)->bind_all(folder_id); !r)
      return vemra::unexpected(r.error());
    if (auto r = (*count)->expect_row(); !r)
      return vemra::unexpected(r.error());
    // Beyond the cap the table grows as rows come, as it would without a count.
    constexpr std::int64_t kReserveCap = std::int64_t{1} << 22;
    out.reserve(static_cast<std::size_t>(
        std::clamp<std::int64_t>((*count)->column_int64(0), 0, kReserveCap)));
  }
  auto walked = for_each_row(rows, [&](Statement&) {
    ExistingFile file;
    file.id = rows.column_int64(1);
    file.size = rows.column_int64(2);
    file.modified = rows.column_int64(3);
    // Only the hash's presence matters to the comparison: its digits are not copied out.
    file.hashed = !rows.column_is_null(4);
    file.state = availability_from_name(text_view(rows, 5));
    file.kind = kind_from_name(text_view(rows, 6));
    out.add(text_view(rows, 0), file);
  });
  if (!walked)
    return vemra::unexpected(std::move(walked).error());
  return out;
}

vemra::expected<void, AppError> mark_folder_unavailable(Library& library, std::int64_t folder_id) {
  auto conn = library.lock();
  auto stmt = conn->prepare("UPDATE files SET state = 'unavailable' WHERE folder_id = ?1 "
                            "AND state IN ('ok', 'not_downloaded')");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto r = stmt->bind_all(folder_id); !r)
    return vemra::unexpected(r.error());
  return stmt->run();
}

} // namespace vemra::index
