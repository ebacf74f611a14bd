// Opening a file with the desktop's default application for its type, through GIO. The file goes
// to the application as a file:// URI: it never enters a command line of ours or a shell.
#pragma once

#include <string>

#include "base/expected.h"

namespace vemra::platform {

// Launches the default application of the file at `path` (absolute) and waits until the launch
// has been handed over; on failure GIO's description ("No application is registered as handling
// this file", ...).
vemra::expected<void, std::string> open_with_default_application(const std::string& path);

// The same for a URI that is already made.
vemra::expected<void, std::string> open_uri_with_default_application(const std::string& uri);

// The file:// URI of an absolute path, every byte that needs it percent-escaped; GIO's reason
// when the path is not absolute.
vemra::expected<std::string, std::string> file_uri(const std::string& path);

} // namespace vemra::platform
