// The entry header of the shell: what the application registers with it (the custom scheme, the
// window-event handler, the dialogs, the start-up hook and the command dispatcher), the handle
// through which the application reaches the running shell from any thread, and the two backends
// that run it: WebKitGTK windows (webkit_shell.h) and the loopback HTTP shell (http_shell.h).
//
// Threads: the hooks for setup and window events run on the shell's main thread; commands are
// delivered one at a time on one dedicated command thread; tasks spawned through the handle run on
// a pool. Emitting an event, replying and responding may be done from any thread and never block:
// the shell hands them to its main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/managed_state.h"
#include "shell/web_request.h"

namespace vemra::shell {

class Core;
class Window;

enum class WindowEvent { CloseRequested, Destroyed, Focused, Unfocused };

// The application handle. Copies are cheap and all reach the same shell. After the shell's event
// loop has ended, events and window requests are dropped; the managed state stays readable.
class AppHandle {
public:
  explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  // Sends the event with its JSON payload to every window. False when it cannot be delivered (the
  // shell has ended); never blocks.
  bool emit(std::string_view event, std::string payload_json) const;

  // Hands a value to the managed-state store; false when one of its type is already there.
  template <class T> bool manage(std::shared_ptr<T> value) const {
    return store().manage(std::move(value));
  }
  // The managed value of type T, or null while none is managed.
  template <class T> std::shared_ptr<T> try_state() const { return store().get<T>(); }

  // The open window with this label.
  std::optional<Window> get_window(std::string_view label) const;
  // Opens a window (waits for the main loop unless called on it). Fails for a label in use.
  vemra::expected<void, std::string> create_window(const WindowSpec& window_spec) const;

  // Runs the task on the pool of asynchronous work. False when the shell has ended.
  bool spawn(std::function<void()> task) const;
  // Runs the task on the pool for blocking work (the slow jobs that asynchronous tasks hand off:
  // queries, folder walks, waits on the desktop). False when the shell has ended.
  bool spawn_blocking(std::function<void()> task) const;
  // Runs the task on the shell's main loop (the GTK main thread of the window shell), for the
  // desktop services that live there (the clipboard). False when the shell has ended; a task
  // queued when the loop ends is dropped without running.
  bool run_on_main_loop(std::function<void()> task) const;

  const Config& config() const;

  // Lets the windows' frames load pages from this port of 127.0.0.1 (the PDF server's, once it
  // listens); a page of any other local port is refused. Any thread.
  void allow_loopback_frames(std::uint16_t port) const;

private:
  ManagedStore& store() const;
  std::shared_ptr<Core> core_;
};

// One window by its label. Requests go to the main loop; a window that has gone ignores them.
class Window {
public:
  Window(std::shared_ptr<Core> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  AppHandle app() const { return AppHandle(core_); }
  // Destroys it at once: no close request, nothing asked of the page.
  void destroy() const;
  // Asks it to close, as the user would.
  void close() const;
  void show() const;
  void set_focus() const;
  void set_title(std::string title) const;

private:
  std::shared_ptr<Core> core_;
  std::string label_;
};

// The hooks, in the order the application registers them.
using SchemeHook = std::function<void(AppHandle app, WebRequest request, Responder responder)>;
using WindowEventHook = std::function<void(const Window& window, WindowEvent event)>;
using SetupHook = std::function<vemra::expected<void, std::string>(AppHandle app)>;
// Handles the invocation and answers its reply (now or later), or returns false to leave it
// unhandled: the shell then refuses it as a command it does not know.
using InvokeHook = std::function<bool(AppHandle app, Invocation& invocation)>;

struct Hooks {
  SchemeHook scheme;
  WindowEventHook window_event;
  bool dialogs = false; // the native dialogs for the front end
  SetupHook setup;
  InvokeHook invoke;
};

// Builds the hooks in registration order.
class Builder {
public:
  Builder& register_scheme(SchemeHook hook) {
    hooks_.scheme = std::move(hook);
    return *this;
  }
  Builder& on_window_event(WindowEventHook hook) {
    hooks_.window_event = std::move(hook);
    return *this;
  }
  Builder& dialogs() {
    hooks_.dialogs = true;
    return *this;
  }
  Builder& setup(SetupHook hook) {
    hooks_.setup = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(InvokeHook hook) {
    hooks_.invoke = std::move(hook);
    return *this;
  }
  Hooks build() { return std::move(hooks_); }

private:
  Hooks hooks_;
};

// Exit code of a run whose setup hook failed (after "Failed to setup app: " and its text).
inline constexpr int kSetupFailedExitCode = 1;

class Backend {
public:
  virtual ~Backend() = default;
  // Builds the shell from the context, opens its windows, calls the setup hook and runs the event
  // loop until it ends. The value is the process's exit code; the error is the shell's own failure
  // (it could not be built or run).
  virtual vemra::expected<int, std::string> run(const Context& context, Hooks hooks) = 0;
};

} // namespace vemra::shell
