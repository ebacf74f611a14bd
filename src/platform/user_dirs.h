// The user's own folders on a freedesktop system: the home folder, and the Documents, Desktop and
// Downloads folders as the XDG user directories name them ("user-dirs.dirs" in the configuration
// folder, written by xdg-user-dirs). Read afresh on every call: nothing is cached, so a test or a
// changed setting is seen at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::platform {

enum class UserFolder { Documents, Desktop, Downloads };

// $HOME when it is an absolute path, else the home of the user's password entry; none when
// neither gives one.
std::optional<std::string> home_folder();

// The folder's path: its entry in user-dirs.dirs ($XDG_CONFIG_HOME, or $HOME/.config); without an
// entry, the home folder joined with the folder's English name ("Documents"), as xdg-user-dirs
// makes it. An entry that names the home folder itself switches the folder off (none). The path
// is not checked on disk.
std::optional<std::string> user_folder(UserFolder folder);

// The value of `key` ("XDG_DOCUMENTS_DIR") in the text of a user-dirs.dirs file: "$HOME/..." or
// an absolute path in double quotes, backslash escaping the next character. Unset (none) when the
// key is absent or its value is neither form; the home folder itself gives the empty text.
std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           const std::string& home);

} // namespace vemra::platform
