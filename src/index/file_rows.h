// FileRow, the one record by which a file reaches the front end (listing, search hits, duplicate
// groups), the fixed column list it is read from, and the read operations built on it: the browse
// listing, the lookup of one file, the copy counts and the path lookup for a list of ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/kinds.h"
#include "index/query.h"

namespace vemra::index {

class Connection;
class Library;
class Statement;

// One file as the front end sees it. JSON: an object with these names as keys, in this order,
// every key written, null for an absent optional value.
struct FileRow {
  std::int64_t id = 0;
  std::string path; // absolute path, as stored
  std::int64_t size = 0;
  DocKind kind = DocKind::Other;
  std::optional<std::int64_t> created; // Unix seconds; none when the file system gave none
  std::int64_t modified = 0;           // Unix seconds
  std::optional<std::string> hash;     // 64 lower-case hex digits; none while not hashed
  Availability state = Availability::Ok;
  std::optional<ExtractStatus> extract; // none while not read
  std::optional<std::string> title;
  std::optional<std::uint32_t> pages;
  std::uint32_t copies = 1; // present copies of the content; 1 unless an operation fills it

  friend bool operator==(const FileRow&, const FileRow&) = default;
};

// The files columns of every statement that produces file rows, in FileRow's field order.
inline constexpr std::string_view kFileColumns =
    "id, path, size, kind, created, modified, hash, state, extract, title, pages";
inline constexpr int kFileColumnCount = 11;

// The row under `stmt`'s cursor, read from column `first` on (the eleven columns of
// kFileColumns), with copies 1; AppError::Database naming the first column that cannot be read.
vemra::expected<FileRow, AppError> file_row_from_sql(const Statement& stmt, int first);

// A row reader for the statement runners: appends each row's FileRow (from column 0) to `rows`,
// and ends the walk with the first row that cannot be read.
inline auto append_file_rows(std::vector<FileRow>& rows) {
  return [&rows](const Statement& s) -> vemra::expected<void, AppError> {
    auto row = file_row_from_sql(s, 0);
    if (!row)
      return vemra::unexpected(std::move(row).error());
    rows.push_back(std::move(*row));
    return {};
  };
}

// The browse listing: the files passing `query` in its sort order, paged by its limit and
// offset; with "collapse", each row carries the number of present copies of its content.
vemra::expected<std::vector<FileRow>, AppError> query_files(Library& library, const Query& query);

// The refusal of a document id that is not (or no longer) in the library.
inline constexpr std::string_view kDocumentGoneText = "That document is no longer in the library.";

// The row of one file, whatever its state, or none when no file has this id.
vemra::expected<std::optional<FileRow>, AppError> find_file(Library& library, std::int64_t id);
// The row of one file, whatever its state; refused with kDocumentGoneText when there is none.
vemra::expected<FileRow, AppError> file_by_id(Library& library, std::int64_t id);

// Sets the copies of every row whose hash has present, non-empty files to their number. Runs no
// statement when no row has a usable hash.
vemra::expected<void, AppError> copy_counts(Library& library, std::vector<FileRow>& rows);
// The same through a connection the caller holds for it.
vemra::expected<void, AppError> copy_counts(Connection& conn, std::vector<FileRow>& rows);

// (id, path) for each id that names a file, in the order SQLite yields them.
vemra::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError>
paths_by_ids(Library& library, const std::vector<std::int64_t>& ids);

} // namespace vemra::index
