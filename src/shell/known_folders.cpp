/*
 * Builds the path from the environment alone, first XDG_DATA_HOME, then HOME, without looking at
 * the disk or creating the folder.
 */
#include "shell/known_folders.h"

#include <cstdlib>

namespace vemra::shell {

namespace {

// An unset variable (null) and an empty one both count as not absolute, so the caller moves on.
bool is_absolute(const char* value) {
  return value && value[0] == '/';
}

} // namespace

vemra::expected<std::filesystem::path, std::string>
app_local_data_dir(std::string_view identifier) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); is_absolute(xdg)) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); is_absolute(home)) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return vemra::unexpected(std::string(
        "unknown path: the local data folder cannot be found (neither XDG_DATA_HOME nor HOME "
        "is set to an absolute path)"));
  }
  return base / std::string(identifier);
}

} // namespace vemra::shell
