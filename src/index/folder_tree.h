// The folder navigation: every library folder with the folders below it that hold files passing
// the filter, each with its number of such files at or below it. The structure comes from the
// stored paths alone; "folder" and "subdir" are left out so the whole tree stays visible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/query.h"

namespace vemra::index {

class Library;

// A folder below a library folder that holds at least one passing file, directly or further down.
// JSON: {"name", "path", "count", "children"}.
struct FolderNode {
  std::string name;
  std::string path;
  std::uint32_t count = 0;
  std::vector<FolderNode> children; // by name, code point order

  friend bool operator==(const FolderNode&, const FolderNode&) = default;
};

// A library folder, present also when no file passes. JSON: {"folderId", "path", "count",
// "children"}.
struct FolderRoot {
  std::int64_t folder_id = 0;
  std::string path;
  std::uint32_t count = 0;
  std::vector<FolderNode> children; // by name, code point order

  friend bool operator==(const FolderRoot&, const FolderRoot&) = default;
};

// One root per library folder, in the order of the folder listing (by path).
vemra::expected<std::vector<FolderRoot>, AppError> build_folder_tree(Library& library,
                                                                     const Query& query);

} // namespace vemra::index
