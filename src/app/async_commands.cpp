/*
 * Fills the command table by handing the same table to each command group in turn.
 */
#include "app/async_commands.h"

namespace vemra::app {

void register_async_commands(CommandTable& t) {
  register_browse_commands(t);
  register_cloud_commands(t);
  register_folder_suggestion_commands(t);
  register_viewer_window_command(t);
  register_desktop_commands(t);
}

} // namespace vemra::app
