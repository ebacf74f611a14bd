#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/embedded_assets.h"
#include "app/freed_memory.h"
#include "app/pdf_server.h"
#include "app/scheme.h"
#include "app/services.h"
#include "app/thread_start.h"
#include "app/undo_bridge.h"
#include "base/app_error.h"
#include "index/library.h"
#include "shell/known_folders.h"

namespace vemra::app {

shell::Config vemra_config() {
  shell::Config config;
  config.product_name = "Vemra";
  config.version = "0.1.1";
  config.identifier = std::string(kIdentifier);
  config.windows = {shell::WindowSpec{"main", "index.html", "Vemra", 1200, 800, 900, 500}};
  // Frames from the preview scheme (as the scheme itself and as its http origin) and from the
  // loopback PDF server on any port; scripts and fonts only from the application itself.
  config.content_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "frame-src http://vemra.localhost vemra: http://127.0.0.1:*; "
      "connect-src 'self' http://vemra.localhost vemra:";
  config.scheme = "vemra";
  return config;
}

vemra::expected<shell::Context, std::string> generate_context() {
  shell::Context context{vemra_config(), embedded_assets()};
  if (!shell::find_asset(context, "index.html"))
    return vemra::unexpected(std::string("the front end has no index.html"));
  return context;
}

shell::Hooks app_hooks() {
  return shell::Builder()
      .register_scheme(protocol_handler)
      .on_window_event(on_window_event)
      .dialogs()
      .setup(setup)
      .invoke_handler(invoke_handler)
      .build();
}

int run(shell::Backend& backend) {
  return run_with(backend, app_hooks());
}

int run_with(shell::Backend& backend, shell::Hooks hooks) {
  keep_freed_memory();
  std::optional<vemra::expected<shell::Context, std::string>> context;
  auto started = run_on_thread(kContextThreadStack, [&context] { context = generate_context(); });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().c_str());
    return kShellFailureExitCode;
  }
  if (!context || !*context) {
    std::fprintf(stderr, "the generated shell context failed during creation: %s\n",
                 context ? context->error().c_str() : "it did not finish");
    return kShellFailureExitCode;
  }

  auto result = backend.run(**context, std::move(hooks));
  if (!result) {
    std::fprintf(stderr, "error while running Vemra: %s\n", result.error().c_str());
    return kShellFailureExitCode;
  }
  return *result;
}

namespace {

// How often the readers' warmer looks for a pause in the commits.
constexpr auto kWarmEvery = std::chrono::milliseconds(250);

// Brings the library's readers up to its commits whenever the commits pause, for as long as the
// library lives. Nothing to report when the thread cannot start: each step then builds what it
// needs itself, as it always can.
void keep_readers_warm(const std::shared_ptr<index::Library>& library) {
  (void)start_detached(kWorkerThreadStack, [weak = std::weak_ptr<index::Library>(library)] {
    // The first round at once: the first page of the window is asked for within a moment.
    for (;; std::this_thread::sleep_for(kWarmEvery)) {
      auto held = weak.lock();
      if (!held)
        return;
      try {
        held->warm_readers();
      } catch (...) {
        // Out of memory, at worst: the steps build their caches themselves.
      }
    }
  });
}

} // namespace

vemra::expected<void, std::string> setup(shell::AppHandle app) {
  // 1. Any value counts as set, the empty string included, and is used as it stands.
  std::optional<std::string> from_env;
  if (const char* value = std::getenv("VEMRA_DATA_DIR"))
    from_env = value;

  // 2. Resolved even when the variable is set: a platform without one cannot start.
  auto app_data = shell::app_local_data_dir(kIdentifier);
  if (!app_data)
    return vemra::unexpected(app_data.error());

  // 3, 4. The empty path names the working directory, which exists: nothing is created.
  std::filesystem::path data_dir = from_env ? std::filesystem::path(*from_env) : *app_data;
  if (!data_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) {
      return vemra::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    }
  }

  // 5.
  auto library = index::open_library(data_dir / "vemra.db");
  if (!library)
    return vemra::unexpected(app_error_display(library.error()));

  // 6. Every recorded, undone or redone tag change reaches the front end.
  install_undo_listener(**library, app);

  // 7, 8. The watchers, the first scan and the folder monitor start before the state is handed
  // over; they hold the shared parts they need.
  auto state = std::make_shared<AppState>(std::move(*library), data_dir);
  start_services(*state, app);

  // The readers' caches are built ahead of the browse steps, off the user's path.
  keep_readers_warm(state->db);

  // 9. From now on commands and scheme requests find the state.
  app.manage(std::move(state));

  // 10. Without a server, PDFs go through the scheme and "pdf_url" answers null.
  if (auto server = start_pdf_server(app))
    app.manage(std::make_shared<PdfServer>(std::move(*server)));
  return {};
}

void on_window_event(const shell::Window& window, shell::WindowEvent event) {
  if (window.label() != "main")
    return;
  if (event != shell::WindowEvent::CloseRequested && event != shell::WindowEvent::Destroyed)
    return;
  // The process ends with the main window, once the shell's threads have ended; a search or
  // listing still running on one of them is cut short rather than waited for.
  if (auto state = window.app().try_state<AppState>())
    state->db->stop();
  // The viewer goes at once, without a close request of its own; the main window's own close is
  // never held up.
  if (auto viewer = window.app().get_window("viewer"))
    viewer->destroy();
}

} // namespace vemra::app
