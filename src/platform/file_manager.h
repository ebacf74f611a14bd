// Showing a file selected in the desktop's file manager: the freedesktop file-manager interface
// over the session bus (org.freedesktop.FileManager1.ShowItems with the file's URI), and where no
// file manager answers there, the file's folder opened with its default application. Only D-Bus
// arguments and URIs carry the path: no command line, no shell.
#pragma once

#include <string>

#include "base/expected.h"

namespace vemra::platform {

// The bus name, object path and interface of the file manager.
inline constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
inline constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// How long a call may take before the file manager counts as busy starting: the request has
// reached it, so the call is not repeated and the folder is not opened beside it.
inline constexpr int kFileManagerCallTimeoutMs = 3000;

// Asks the file manager to show the file at `path` (absolute) selected; falls back to opening
// its parent folder. Returns once the hand-off has started, without waiting for the file
// manager; fails only when the path has no URI (or, with no thread to be had, when both ways
// failed, with the fallback's reason).
vemra::expected<void, std::string> reveal_in_file_manager(const std::string& path);

} // namespace vemra::platform
