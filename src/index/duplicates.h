// Duplicate groups: files with the same content hash are copies of one document. Finds the groups,
// lists the copies of one file, and removes chosen copies (into the user's trash, through a
// remover the caller injects) after checking that another copy of each stays on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/file_rows.h"
#include "index/library.h"
#include "platform/file_identity.h"

namespace vemra::index {

// One set of identical files. JSON: {"hash", "files", "suggestedKeeper"} in this order.
struct DupGroup {
  std::string hash;
  // Oldest modification first, then shorter path (in characters), then path; each member's
  // copies is the number of members.
  std::vector<FileRow> files;
  // The id of the first member, the copy the system proposes to keep.
  std::int64_t suggested_keeper = 0;

  friend bool operator==(const DupGroup&, const DupGroup&) = default;
};

// Takes a file's path away (into the trash); nothing on success, else the reason as text.
using Remover = std::function<vemra::expected<void, std::string>(const std::string& path)>;

// The refusals of a removal, each a whole sentence (the path goes between prefix and suffix).
inline constexpr std::string_view kNotDuplicateSuffix =
    " is not a duplicate, so Vemra will not remove it.";
inline constexpr std::string_view kKeepOneText =
    "Vemra keeps at least one copy of every document. Leave one copy marked Keep.";
inline constexpr std::string_view kNoOtherCopyPrefix = "Vemra could not find another copy of ";
inline constexpr std::string_view kNoOtherCopySuffix =
    " on disk, so it will not remove this one. Check the folder and try again.";
inline constexpr std::string_view kChangedOnDiskSuffix =
    " has changed on disk since the last scan, so Vemra will not remove it. Scan the folder and "
    "try again.";

// Every group of two or more copies: larger groups first, then by hash text.
vemra::expected<std::vector<DupGroup>, AppError> find_duplicates(Library& library);

// The present, non-empty copies of the file's content (the file itself among them when it
// qualifies), each with copies set to their number; when there are none, the file's own row
// alone (copies 1), or file_by_id's error for an id not in the library.
vemra::expected<std::vector<FileRow>, AppError> copies_of(Library& library, std::int64_t file_id);

// Removes the files `ids` (repeats dropped, ids no longer in the library left out; refused with
// kDocumentGoneText when that leaves none) with `remover` and marks their rows Missing. Nothing
// is removed until every id has passed every check: each is a duplicate, at least one copy of
// each document is left out of the request, and for each file the file on disk still matches its
// row while another copy (a different physical file, read through `files`) still has its size.
// A remover failure stops there: files removed before it are marked Missing, and the error is
// AppError::Io with the file's path and the remover's text.
vemra::expected<void, AppError> delete_duplicates_with(Library& library,
                                                       const std::vector<std::int64_t>& ids,
                                                       const Remover& remover,
                                                       const platform::FileIdentityReader& files);

} // namespace vemra::index
