// The user's own tags on documents: listing, creating, renaming, deleting, attaching and
// detaching. Every change is one labelled undo step (undo.h) and keeps the tags column of the
// full-text table current. Only user tags (auto = 0) are seen or changed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/library.h"

namespace vemra::index {

// A tag with its number of files (1 for each tag in tags_of_file).
struct TagCount {
  std::int64_t id = 0;
  std::string name;
  std::uint32_t count = 0;

  friend bool operator==(const TagCount&, const TagCount&) = default;
};

// The longest tag name kept, in characters: a tag is a label, and every listing of tags answers
// every name in full.
inline constexpr std::size_t kMaxTagNameCharacters = 255;
// How much of a tag name a message or an undo label shows, in characters (with "…" where it was
// cut): enough to tell tags apart, short enough for a notice or a menu line.
inline constexpr std::size_t kShownTagNameCharacters = 40;

// The name with every run of Unicode white space made one space and none at either end; Refused
// "A tag needs a name." when nothing is left, and "A tag name can be at most 255 characters long."
// when more than kMaxTagNameCharacters are left. Case is kept.
vemra::expected<std::string, AppError> normalize_tag_name(std::string_view name);

// The name as messages and undo labels show it, cut to kShownTagNameCharacters.
std::string shown_tag_name(std::string_view name);

// Refused "That document is no longer in the library." for one id, "Those documents are no longer
// in the library." for several: a change whose documents have all gone from the library (a file
// removed between the listing and the click) changes nothing.
AppError documents_gone_error(std::size_t ids);

// "1 document" for one, otherwise the number and " documents" (also "0 documents").
std::string document_count_phrase(std::size_t count);

// The id of the user tag with that name, compared without ASCII case; none when there is none.
vemra::expected<std::optional<std::int64_t>, AppError> tag_find(Library& library,
                                                                std::string_view name);
// The user tag's name; Refused "That tag no longer exists." when there is none (or SQLite fails).
vemra::expected<std::string, AppError> tag_name(Library& library, std::int64_t tag_id);

// Every user tag with its number of linked files, by name without ASCII case.
vemra::expected<std::vector<TagCount>, AppError> tag_list(Library& library);
// The file's user tags, by name without ASCII case; an unknown file has none.
vemra::expected<std::vector<TagCount>, AppError> tags_of_file(Library& library,
                                                              std::int64_t file_id);

// The id of the tag with that (normalized) name: an existing one in any ASCII case, or a new one,
// recorded as "Made the tag <name>".
vemra::expected<std::int64_t, AppError> tag_create(Library& library, std::string_view name);
// Recorded as "Renamed a tag to <name>"; Refused when another tag has the name or the tag is gone.
vemra::expected<void, AppError> tag_rename(Library& library, std::int64_t tag_id,
                                           std::string_view name);
// Deletes the tag and its links, recorded as "Deleted the tag <name>".
vemra::expected<void, AppError> tag_delete(Library& library, std::int64_t tag_id);

// Attaching and detaching leave out the ids that name no file of the library and change the links
// of the others in one transaction; the "n documents" of their labels counts the ids that name a
// file. When ids were given and none names a file, nothing changes and the result is
// documents_gone_error.

// Links the listed files, recorded as "Tagged <n documents> as <name>".
vemra::expected<void, AppError> tag_attach(Library& library, std::span<const std::int64_t> file_ids,
                                           std::int64_t tag_id);
// Unlinks the listed files, recorded as "Took <name> off <n documents>".
vemra::expected<void, AppError> tag_detach(Library& library, std::span<const std::int64_t> file_ids,
                                           std::int64_t tag_id);

// What tag_files did: the tag's id and how many of the ids given name a file of the library.
struct TaggedFiles {
  std::int64_t tag = 0;
  std::size_t documents = 0;

  friend bool operator==(const TaggedFiles&, const TaggedFiles&) = default;
};

// Finds the user tag of that name (normalized, in any ASCII case) or makes it, and links the listed
// files to it, in one transaction: the tag is made only together with links to files of the
// library (or for an empty list), so a tagging whose documents have all gone leaves no tag behind.
// Recorded as "Tagged <n documents> as <name>"; inside an open action (the application's one-step
// tagging) it joins that action.
vemra::expected<TaggedFiles, AppError>
tag_files(Library& library, std::span<const std::int64_t> file_ids, std::string_view name);

// The row steps the recorded operations run inside their undo step: no checks of their own, each
// takes the connection lock for its statements. The link steps answer how many of the ids given
// name a file of the library; tag_files_rows makes nothing (tag 0) when ids were given and none
// names a file.
vemra::expected<std::int64_t, AppError> tag_create_row(Library& library, std::string_view name);
vemra::expected<void, AppError> tag_rename_row(Library& library, std::int64_t tag_id,
                                               std::string_view name);
vemra::expected<void, AppError> tag_delete_row(Library& library, std::int64_t tag_id);
vemra::expected<std::size_t, AppError>
tag_attach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id);
vemra::expected<std::size_t, AppError>
tag_detach_rows(Library& library, std::span<const std::int64_t> file_ids, std::int64_t tag_id);
vemra::expected<TaggedFiles, AppError>
tag_files_rows(Library& library, std::span<const std::int64_t> file_ids, std::string_view name);

} // namespace vemra::index
