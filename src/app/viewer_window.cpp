// open_viewer_window: brings up the second window that follows the main window's selection. An
// open viewer is shown and focused; otherwise a new one is made, in the same web context as the
// main window (one scheme, one bridge, one local storage). Its failure is the shell's own text.
#include "app/async_commands.h"
#include "shell/context.h"

namespace vemra::app {

namespace {

const shell::WindowSpec kViewerWindow{
    "viewer", "index.html?viewer=1", "Vemra viewer", 1000, 760, 420, 320,
};

vemra::expected<std::nullptr_t, std::string> open_viewer_window(const shell::AppHandle& app) {
  if (auto viewer = app.get_window(kViewerWindow.label)) {
    // Neither request can fail the command; a window that went meanwhile ignores them.
    viewer->show();
    viewer->set_focus();
    return nullptr;
  }
  if (auto made = app.create_window(kViewerWindow); !made)
    return vemra::unexpected(made.error());
  return nullptr;
}

} // namespace

void register_viewer_window_command(CommandTable& t) {
  t.async("open_viewer_window", open_viewer_window, kApp);
}

} // namespace vemra::app
