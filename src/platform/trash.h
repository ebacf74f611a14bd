// The user's trash: files removed by Vemra go where the desktop's own file manager would put them
// (the freedesktop Trash, through GIO), so the user can take them back. Lives in its own library,
// vemra-platform-gio, so that only the application links GLib.
#pragma once

#include <string>

#include "base/expected.h"

namespace vemra::platform {

// Moves the file at `path` into the trash; on failure, GIO's description of what went wrong.
vemra::expected<void, std::string> trash_file(const std::string& path);

} // namespace vemra::platform
