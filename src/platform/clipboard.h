// The desktop clipboard, through GTK: a file as "text/uri-list" and "x-special/gnome-copied-files"
// (what file managers paste), a path as UTF-8 text. GTK's clipboard lives on its main thread, so
// these must be called there; the shell runs them on its main loop. Holding the clipboard means
// answering other programs' requests for it until another owner takes it.
#pragma once

#include <string>

#include "base/expected.h"

namespace vemra::platform {

// Puts the file at `path` (absolute) on the clipboard, as a copy for pasting into a folder.
vemra::expected<void, std::string> put_file_on_clipboard(const std::string& path);

// Puts the text of `path` on the clipboard.
vemra::expected<void, std::string> put_path_on_clipboard(const std::string& path);

// The text of the reason when no display is open (the loopback HTTP shell has none).
inline constexpr const char* kNoClipboardText = "there is no display whose clipboard could hold it";

} // namespace vemra::platform
