// open_file and show_in_folder: the document's path from the library, then the desktop's default
// application or its file manager. They run on the command thread; open_file waits for the
// launcher's report, show_in_folder only starts its hand-off (the file manager may take seconds
// to answer). The path reaches the desktop only as a URI inside a D-Bus or launch request.
#include "app/async_commands.h"
#include "index/file_rows.h"
#include "platform/file_manager.h"
#include "platform/launcher.h"

namespace vemra::app {

namespace {

vemra::expected<std::nullptr_t, CmdError>
hand_to_desktop(AppState& state, std::int64_t id, std::string_view failure_prefix,
                vemra::expected<void, std::string> (*hand_off)(const std::string&)) {
  auto file = index::file_by_id(*state.db, id);
  if (!file)
    return vemra::unexpected(CmdError::from(file.error()));
  if (auto done = hand_off(file->path); !done)
    return vemra::unexpected(
        CmdError{std::string(failure_prefix) + file->path + ": " + done.error()});
  return nullptr;
}

vemra::expected<std::nullptr_t, CmdError> open_file(AppState& state, std::int64_t id) {
  return hand_to_desktop(state, id, "Could not open ", platform::open_with_default_application);
}

vemra::expected<std::nullptr_t, CmdError> show_in_folder(AppState& state, std::int64_t id) {
  return hand_to_desktop(state, id, "Could not show ", platform::reveal_in_file_manager);
}

} // namespace

void register_desktop_commands(CommandTable& t) {
  t.sync("open_file", open_file, kState, key<std::int64_t>("id"));
  t.sync("show_in_folder", show_in_folder, kState, key<std::int64_t>("id"));
}

} // namespace vemra::app
