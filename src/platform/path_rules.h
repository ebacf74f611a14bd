// How this platform spells paths: which characters separate components and how components
// compare. Every part of the system that splits or compares paths (folder nesting, the subfolder
// filter, the folder tree) asks here, so a platform with other rules changes only this file.
// Header-only so that the index can use it without linking the platform layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemra::platform {

// Linux: "/" alone separates, and names compare byte for byte (two folders whose names differ
// only in letter case are different folders).
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr bool kPathsIgnoreCase = false;

inline bool is_path_separator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// The components of a path: the root as "/" for an absolute path, then each name. Repeated
// separators, a trailing separator and "." give no component; ".." is a component of its own.
inline std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> out;
  if (!path.empty() && is_path_separator(path.front())) out.emplace_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_path_separator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !is_path_separator(path[i])) ++i;
    std::string_view name = path.substr(start, i - start);
    if (!name.empty() && name != ".") out.emplace_back(name);
  }
  return out;
}

// The components of the folder a path names, with "." and ".." resolved on the text alone: ".."
// takes away the name before it, and at the root it stays there ("/.." is "/", "/a/b/.." is
// "/a"). Links are not looked at, as every other spelling rule here works on the text; a ".."
// that a relative path cannot resolve stays a component.
inline std::vector<std::string> resolved_path_components(std::string_view path) {
  std::vector<std::string> out;
  for (std::string& name : path_components(path)) {
    if (name == ".." && !out.empty() && out.back() != "..") {
      if (out.back() != "/")
        out.pop_back();
      continue;
    }
    out.push_back(std::move(name));
  }
  return out;
}

// The longest path the platform takes, in bytes: Linux's PATH_MAX. A longer one names no file
// that a system call could reach.
inline constexpr std::size_t kMaxPathBytes = 4096;

// Whether two components name the same thing. Here byte for byte; a platform whose names
// ignore letter case folds both sides here.
inline bool same_path_component(std::string_view a, std::string_view b) { return a == b; }

// Whether the components of `path` begin with all of `prefix` (equal lists included): the path is
// the prefix's folder itself or lies below it.
inline bool components_start_with(const std::vector<std::string>& path,
                                  const std::vector<std::string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!same_path_component(path[i], prefix[i])) return false;
  return true;
}

// The path without its trailing separators ("/docs//" gives "/docs"; "/" gives "").
inline std::string_view trim_trailing_separators(std::string_view path) {
  while (!path.empty() && is_path_separator(path.back())) path.remove_suffix(1);
  return path;
}

// The SQL list of separator characters, for conditions such as "substr(path, n + 1, 1) IN (...)".
inline std::string path_separators_sql_list() {
  std::string out = "(";
  for (std::size_t i = 0; i < kPathSeparators.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'';
    out += kPathSeparators[i];
    out += '\'';
  }
  out += ")";
  return out;
}

}  // namespace vemra::platform
