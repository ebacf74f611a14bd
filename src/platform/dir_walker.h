// The recursive walk of a folder that the scanner and the folder survey run. The index takes a
// DirWalker as an injected service, so it never depends on how the platform lists directories.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace vemra::platform {

enum class EntryType { Directory, File, Symlink, Other };

// One entry of a walk, or one place where the walk could not go on.
struct WalkEntry {
  // The walk's root as given, joined with the names below it by "/".
  std::string path;
  // What the entry is, without following links (except for the root, which is followed).
  EntryType type = EntryType::Other;
  // Set when the walk could not read `path`: a directory that cannot be listed or an entry that
  // cannot be examined. Such an entry has no type and, for a directory, no contents.
  std::error_code error;
  // The open directory the entry was listed from, valid until the next call of next(); -1 when
  // there is none (the root, a listing already read ahead and closed, a walker that keeps none).
  // With name() it lets a metadata read look the entry up without resolving the whole path again.
  int parent_fd = -1;

  bool is_error() const { return static_cast<bool>(error); }
  // The last component of the path.
  std::string_view name() const {
    std::string_view p = path;
    std::size_t slash = p.find_last_of('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
  }
};

// A walk in progress; destroying it ends the walk and closes what it holds open.
class DirWalk {
public:
  virtual ~DirWalk() = default;
  // Fills `entry` with the next entry and returns true, or returns false when the walk is over.
  virtual bool next(WalkEntry& entry) = 0;
};

class DirWalker {
public:
  virtual ~DirWalker() = default;
  // Whether the folder's listing can be opened (links followed); the listing is closed at once.
  virtual bool can_list(const std::string& path) const = 0;
  // Walks `root`: the root itself first (followed when it is a link), then every entry below it
  // in the order the directory listings give them, a directory before its contents, no depth
  // limit. Links below the root are entries of their own and are never descended.
  virtual std::unique_ptr<DirWalk> walk(const std::string& root) const = 0;
};

} // namespace vemra::platform
