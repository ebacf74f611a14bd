// The synchronous library commands: folders (list, add, the cloud setting, remove), a document's
// copies, the PDF address, the development-only commands, tags, and undo and redo. Each reads its
// arguments through the table, calls the library or the background work, and answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmd_error.h"
#include "app/commands.h"
#include "app/ipc_records.h"
#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::app {

class AppState;

// The refusals of a folder path that names no folder on its own. The path is not repeated in the
// two texts for bytes no path can hold: a NUL would cut the sentence, and a path past the limit
// is too long to read.
inline constexpr std::string_view kEmptyFolderPathText = "A library folder needs a path.";
inline constexpr std::string_view kRelativeFolderPathPrefix =
    "Vemra needs the full path of a folder, and ";
inline constexpr std::string_view kRelativeFolderPathSuffix = " is not one.";
inline constexpr std::string_view kNulInFolderPathText =
    "Vemra cannot use this folder path: it holds a NUL character, which no path can hold.";
inline constexpr std::string_view kLongFolderPathText =
    "Vemra cannot use this folder path: it is longer than the 4096 bytes a path can have.";

// What the development-only commands answer.
inline constexpr std::string_view kDebugOnlyText = "This is only available in debug builds.";

// The folders in path order with their document counts.
vemra::expected<std::vector<LibraryFolder>, CmdError> list_folders(AppState& state);

// The components of the folder that `path` names, its "." and ".." resolved ("/.." is "/",
// "/data/Docs/sub/.." is "/data/Docs"); refused when the path is empty, holds a NUL, is longer
// than the platform's limit or is relative.
vemra::expected<std::vector<std::string>, CmdError> folder_path_components(std::string_view path);

// The spelling under which `path` is stored: the stored text of the library folder whose
// resolved components equal the path's (so "/data/Docs/" and "/data/Docs/sub/.." are
// "/data/Docs"), otherwise the path's resolved root and components joined by "/". Refused as
// folder_path_components refuses.
vemra::expected<std::string, CmdError> folder_spelling(index::Library& library,
                                                       std::string_view path);

// Stores the folder (or its new cloud setting), scans it and replaces its watcher; its id.
vemra::expected<std::int64_t, CmdError> add_folder(const shell::AppHandle& app, AppState& state,
                                                   const std::string& path, bool fetch_cloud);

// The folder's new cloud setting, a scan run and a new watcher.
vemra::expected<std::nullptr_t, CmdError>
set_fetch_cloud(const shell::AppHandle& app, AppState& state, std::int64_t id, bool fetch);

// Stops the folder's watcher, then deletes the folder with everything indexed under it.
vemra::expected<std::nullptr_t, CmdError> remove_folder(AppState& state, std::int64_t id);

// Adds every command above, the document, tag and undo commands to the table.
void register_library_commands(CommandTable& table);

} // namespace vemra::app
