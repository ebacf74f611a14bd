/*
 * Places a user folder by scanning the text of user-dirs.dirs for its key. The home folder has to
 * be found first, because the default configuration path, "$HOME" entries and the fallback names
 * build on it. The scan has three outcomes that user_folder keeps apart: no entry falls back to
 * the default name, an empty text means no folder, and other text is the path.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vemra::platform {

namespace {

bool is_absolute(const char* value) {
  return value && value[0] == '/';
}

struct FolderName {
  UserFolder folder;
  std::string_view key;
  std::string_view fallback; // the name xdg-user-dirs gives it by default
};

constexpr FolderName kFolderNames[] = {
    {UserFolder::Documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {UserFolder::Desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {UserFolder::Downloads, "XDG_DOWNLOAD_DIR", "Downloads"},
};

// The quoted value after `=`, unescaped; none when it is not one quoted text.
std::optional<std::string> quoted_value(std::string_view rest) {
  if (rest.empty() || rest.front() != '"')
    return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '\\' && i + 1 < rest.size()) {
      // Steps over the escaped character, so an escaped quote joins the value instead of ending
      // it.
      out += rest[++i];
    } else if (c == '"') {
      return out;
    } else {
      out += c;
    }
  }
  return std::nullopt; // no closing quote
}

std::string without_trailing_slashes(std::string path) {
  // Stops at one character, so the root "/" never shrinks to the empty text.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

} // namespace

std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); is_absolute(home))
    return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A result of 0 with found still null means the user has no entry. pw_dir points into buffer, so
  // it is copied before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      is_absolute(found->pw_dir))
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           const std::string& home) {
  std::optional<std::string> found;
  std::istringstream lines{std::string(file_text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
      l.remove_prefix(1);
    if (l.empty() || l.front() == '#' || l.substr(0, key.size()) != key)
      continue;
    l.remove_prefix(key.size());
    // Requiring "=" right after the key rejects longer names that merely begin with it.
    if (l.empty() || l.front() != '=')
      continue;
    auto value = quoted_value(l.substr(1));
    if (!value)
      continue;
    std::string path;
    // "$HOME" must be a whole name: with home "/home/u", "$HOME/Docs" gives "/home/u/Docs", while
    // "$HOMES/x" is skipped and leaves an earlier match in place.
    if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
      path = home + value->substr(5);
    } else if (!value->empty() && value->front() == '/') {
      path = *value;
    } else {
      continue;
    }
    // The last entry of a key counts, as in a shell script that sets it twice.
    path = without_trailing_slashes(path);
    // Both sides are trimmed, so "$HOME/" also counts as the home folder.
    found = path == without_trailing_slashes(home) ? std::string() : path;
  }
  return found;
}

std::optional<std::string> user_folder(UserFolder folder) {
  auto home = home_folder();
  if (!home)
    return std::nullopt;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); is_absolute(xdg)) {
    config = xdg;
  } else {
    config = *home + "/.config";
  }
  std::string text;
  // A file that cannot be opened leaves the text empty, which leads to the default name.
  if (std::ifstream in(config + "/user-dirs.dirs"); in) {
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  for (const FolderName& name : kFolderNames) {
    if (name.folder != folder)
      continue;
    auto entry = user_dirs_entry(text, name.key, *home);
    if (!entry)
      return without_trailing_slashes(*home) + "/" + std::string(name.fallback);
    if (entry->empty())
      return std::nullopt;
    return entry;
  }
  return std::nullopt;
}

} // namespace vemra::platform
