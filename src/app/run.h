// The application's spine: the shell configuration, `run` (the program entry's one call), the
// start-up hook `setup`, and the window-event handler that ties the viewer window to the main one.
#pragma once

#include <string>

#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::app {

// Exit code after "unable to create thread with 8MiB stack", a failed context, or "error while
// running Vemra".
inline constexpr int kShellFailureExitCode = 101;

inline constexpr std::string_view kIdentifier = "app.vemra.desktop";

// The fixed shell configuration: product, version, identifier, the "main" window, the policy.
shell::Config vemra_config();

// The configuration with the embedded front end. Fails when the assets lack the entry page.
vemra::expected<shell::Context, std::string> generate_context();

// The application's hooks, registered in order: the scheme, window events, the dialogs, setup and
// the command dispatcher.
shell::Hooks app_hooks();

// Builds the context on a thread with an 8 MiB stack and runs the backend with the application's
// hooks until its event loop ends. Writes the failure lines itself; gives the exit code.
int run(shell::Backend& backend);

// `run` with the hooks given (tests put their own commands in front of the table).
int run_with(shell::Backend& backend, shell::Hooks hooks);

// Start-up: the data folder, the library, the managed state.
vemra::expected<void, std::string> setup(shell::AppHandle app);

// Closing or destroying "main" stops the library's reading (index::Library::stop) and destroys
// "viewer"; every other event is ignored.
void on_window_event(const shell::Window& window, shell::WindowEvent event);

} // namespace vemra::app
