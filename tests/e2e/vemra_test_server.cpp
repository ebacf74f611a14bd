// The whole application on the loopback HTTP shell, for browser tests and the front-end benchmark:
// the real start-up, library, commands and events, with the data folder and the port given on the
// command line. It prints "listening on 127.0.0.1:<port>" once a browser can connect, and ends on
// SIGTERM or SIGINT as the desktop application ends when its last window closes.
//
//   vemra_test_server --data <folder> [--port <n>] [--pick-folder <path>]
//
// --pick-folder answers the front end's folder dialog with that path (without it the dialog is
// cancelled).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/run.h"
#include "base/trace.h"
#include "shell/http_shell.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vemra_test_server --data <folder> [--port <n>] [--pick-folder <path>]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::optional<std::string> data;
  std::optional<std::string> pick;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc)
      return usage();
    if (arg == "--data") {
      data = argv[++i];
    } else if (arg == "--port") {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535)
        return usage();
    } else if (arg == "--pick-folder") {
      pick = argv[++i];
    } else {
      return usage();
    }
  }
  if (!data)
    return usage();
  // Start-up reads the data folder from the environment, as the desktop application does.
  ::setenv("VEMRA_DATA_DIR", data->c_str(), 1);

  // The signals are taken by one thread, so that none interrupts the shell's own threads.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  vemra::shell::HttpShellOptions options;
  options.port = static_cast<std::uint16_t>(port);
  options.pick_folder = [pick](const std::string&) { return pick; };
  vemra::shell::HttpShell shell(std::move(options));

  std::thread announcer([&shell] {
    if (auto bound = shell.wait_until_listening()) {
      std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(bound));
      std::fflush(stdout);
    }
  });
  // A signal closes the main window, as a user ends the desktop application: the application
  // lets go of its work, and the shell ends once its last window has gone. Before start-up has
  // reached the shell, and at a second signal, the shell is stopped as it stands.
  std::mutex app_mutex;
  std::optional<vemra::shell::AppHandle> app;
  std::thread stopper([&shell, &app_mutex, &app, stop_signals] {
    for (bool closed = false;; closed = true) {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      std::optional<vemra::shell::Window> main;
      {
        std::lock_guard lock(app_mutex);
        if (app && !closed)
          main = app->get_window("main");
      }
      if (main)
        main->close();
      else
        shell.stop();
    }
  });
  stopper.detach(); // it waits for a signal that may never come; it ends with the process

  vemra::shell::Hooks hooks = vemra::app::app_hooks();
  hooks.setup = [setup = std::move(hooks.setup), &app_mutex, &app](vemra::shell::AppHandle handle) {
    {
      std::lock_guard lock(app_mutex);
      app = handle;
    }
    return setup(std::move(handle));
  };
  // With VEMRA_TRACE set, each command's turn on the command thread is traced too.
  if (vemra::trace_enabled()) {
    hooks.invoke = [invoke = std::move(hooks.invoke)](vemra::shell::AppHandle app,
                                                      vemra::shell::Invocation& invocation) {
      vemra::TraceSpan span("dispatch ", invocation.command);
      return invoke(std::move(app), invocation);
    };
  }
  int code = vemra::app::run_with(shell, std::move(hooks));
  announcer.join();
  return code;
}
