// The folder registry: the library folders the user added (no library folder may lie inside
// another), their file counts, their removal with everything indexed under them, and the reads
// and the one write that the scanner needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/kinds.h"
#include "index/library.h"

namespace vemra::index {

// One row of `folders`. With `fetch_cloud` the folder's online-only files are read like any
// other (which makes the cloud service download them); without, they are recorded as
// NotDownloaded and not read.
struct Folder {
  std::int64_t id = 0;
  std::string path;
  bool fetch_cloud = true;

  friend bool operator==(const Folder&, const Folder&) = default;
};

// A folder's number of files that are not Missing, and whether any of them is Unavailable.
struct FolderCount {
  std::int64_t folder_id = 0;
  std::uint32_t files = 0;
  bool unavailable = false;

  friend bool operator==(const FolderCount&, const FolderCount&) = default;
};

// The stored facts about one file that the scanner compares with the disk. Only whether the row
// has a hash matters to the comparison, so the hash itself is not read.
struct ExistingFile {
  std::int64_t id = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool hashed = false;
  Availability state = Availability::Ok;
  DocKind kind = DocKind::Other;

  friend bool operator==(const ExistingFile&, const ExistingFile&) = default;
};

// A folder's stored files keyed by their stored path text. A rescan looks up every file of the
// folder once, so the rows sit in one flat table sized for them beforehand, their paths in large
// blocks, found through an open-addressing index: loading ten thousand rows allocates a handful of
// times and touches little more memory than the rows take. Fresh memory is a large part of what a
// rescan costs, so the pages of each allocation are taken in one call.
class ExistingFiles {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Room for `rows` rows without growing (rows beyond it still fit).
  void reserve(std::size_t rows);
  // Adds a row; a path already present keeps its first row (stored paths are unique).
  void add(std::string_view path, const ExistingFile& file);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The position of the row stored for exactly this path text, or npos.
  std::size_t find(std::string_view path) const;
  ExistingFile row(std::size_t at) const {
    const Row& r = rows_[at];
    return ExistingFile{r.id,
                        r.size,
                        r.modified,
                        r.hashed != 0,
                        static_cast<Availability>(r.state),
                        static_cast<DocKind>(r.kind)};
  }
  std::string_view path(std::size_t at) const { return {rows_[at].path, rows_[at].path_size}; }

private:
  // ExistingFile packed: 40 bytes instead of 56 with a path and its hash beside it.
  struct Row {
    std::int64_t id = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    const char* path = nullptr; // in one of path_blocks_
    std::uint32_t path_size = 0;
    std::uint8_t hashed = 0;
    std::uint8_t state = 0;
    std::uint8_t kind = 0;
  };
  // A copy of `path` that stays where it is while rows are added.
  const char* keep_path(std::string_view path);
  // Room in the index for `rows` rows.
  void grow_index(std::size_t rows);
  void index_row(std::uint32_t at);
  // The slot that holds `path` (whose hash is `hash`), or the empty slot where it would go.
  std::size_t probe(std::string_view path, std::size_t hash) const;
  static std::uint64_t slot_entry(std::size_t hash, std::uint32_t row);
  static std::size_t slot_row(std::uint64_t entry);

  std::vector<Row> rows_;
  // The path bytes, in blocks that are never moved, so that no copy is made as rows arrive.
  std::vector<std::unique_ptr<char[]>> path_blocks_;
  char* block_free_ = nullptr;
  std::size_t block_left_ = 0;
  // Per slot 0 when empty, else the row and part of its path's hash (slot_entry); the size is a
  // power of two with at least a third of the slots empty.
  std::vector<std::uint64_t> slots_;
};

// The refusal of a folder id that is not (or no longer) in the library.
inline constexpr std::string_view kFolderGoneText = "That folder is no longer in the library.";

// Adds the folder at `path` (stored as given, not normalized; invalid UTF-8 becomes U+FFFD), or
// updates `fetch_cloud` of the folder stored with exactly this text; returns its id. Refused when
// the path lies inside a library folder or holds one (components compared by the platform's path
// rules, each side with its "." and ".." resolved).
vemra::expected<std::int64_t, AppError> insert_folder(Library& library, std::string_view path,
                                                      bool fetch_cloud);

// Every folder, ordered by path (byte-wise).
vemra::expected<std::vector<Folder>, AppError> all_folders(Library& library);

// One count per folder that has at least one file that is not Missing, in SQLite's order.
vemra::expected<std::vector<FolderCount>, AppError> folder_counts(Library& library);

// Removes the folder and, by cascade, its files with their tags, texts and categories (tags
// themselves stay). Refused with kFolderGoneText when no folder has this id.
vemra::expected<void, AppError> delete_folder(Library& library, std::int64_t folder_id);

// The folder's row, or none when no folder has this id.
vemra::expected<std::optional<Folder>, AppError> find_folder(Library& library,
                                                             std::int64_t folder_id);
// The folder's row; "Query returned no rows" (Database) when there is none.
vemra::expected<Folder, AppError> folder_by_id(Library& library, std::int64_t folder_id);
// The same look-up, as the application's entry calls it.
inline vemra::expected<Folder, AppError> folder_by_id_fwd(Library& library,
                                                          std::int64_t folder_id) {
  return folder_by_id(library, folder_id);
}

// The folder's stored files of every state, Missing included.
vemra::expected<ExistingFiles, AppError> folder_files(Library& library, std::int64_t folder_id);

// Marks the folder's Ok and NotDownloaded files Unavailable (its root cannot be listed).
vemra::expected<void, AppError> mark_folder_unavailable(Library& library, std::int64_t folder_id);

} // namespace vemra::index
