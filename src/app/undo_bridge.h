// The bridge from the library's undo journal to the front end: every step recorded, undone,
// redone or failed reaches every window as "undo-event". And the one-step tagging action: create
// a tag when needed and put it on documents, taken back by one undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmd_error.h"
#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::index {
class Library;
struct UndoResult;
} // namespace vemra::index

namespace vemra::app {

class AppState;

// Puts the listener in the journal's slot (replacing an earlier one). Start-up calls it once,
// right after opening the library.
void install_undo_listener(index::Library& library, const shell::AppHandle& app);

// Sends "undo-event" with the result; a failure to send is dropped.
void emit_undo_event(const shell::AppHandle& app, const index::UndoResult& result);

// "Tagged 1 document as <name>" or "Tagged <n> documents as <name>", the name with Unicode white
// space taken off both ends and cut as messages show tag names.
std::string tagging_label(std::size_t documents, std::string_view name);

// Creates or finds the tag and attaches it to the documents that are still in the library, in one
// transaction and as one undo step labelled by tagging_label with their number; the tag's id.
// When ids were given and none is in the library, nothing is made or recorded and the answer says
// so.
vemra::expected<std::int64_t, CmdError>
tag_files_as(AppState& state, const std::vector<std::int64_t>& ids, const std::string& name);

} // namespace vemra::app
