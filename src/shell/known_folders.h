// The shell's answer to "where does this application keep its local data": the XDG data home
// ($XDG_DATA_HOME, or $HOME/.local/share) joined with the application's identifier.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace vemra::shell {

// Fails with the shell's path error when neither XDG_DATA_HOME nor HOME gives an absolute path
// (a relative XDG_DATA_HOME is ignored, as the XDG rules say).
vemra::expected<std::filesystem::path, std::string> app_local_data_dir(std::string_view identifier);

} // namespace vemra::shell
