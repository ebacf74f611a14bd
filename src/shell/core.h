// The part of a shell that both backends share: the managed state, the command thread and the
// pool, the queue of work for the main loop, the labels of the open windows, and the calls into the
// application's hooks. A backend supplies the window system and runs the main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "base/expected.h"
#include "shell/bridge_message.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace vemra::shell {

// What a backend does on its main thread. Core calls these only on the main thread and only
// before shutdown, except wake_main_loop, which any thread may call.
class WindowSystem {
public:
  virtual ~WindowSystem() = default;
  // Makes the main loop call Core::run_main_queue soon; never blocks.
  virtual void wake_main_loop() = 0;
  virtual void deliver_event(std::string_view event, const std::string& payload_json) = 0;
  virtual vemra::expected<void, std::string> open_window(const WindowSpec& window_spec) = 0;
  virtual void destroy_window(const std::string& label) = 0;
  virtual void close_window(const std::string& label) = 0;
  virtual void show_window(const std::string& label) = 0;
  virtual void focus_window(const std::string& label) = 0;
  virtual void set_window_title(const std::string& label, const std::string& title) = 0;
};

class Core : public std::enable_shared_from_this<Core> {
public:
  // Threads of the pool of asynchronous work.
  static constexpr std::size_t kPoolThreads = 8;
  // Threads of the pool for blocking work: two per processor, at least 4 and at most 32. Jobs
  // mostly wait (on the library's connection lock, the disk, the desktop), so more threads than
  // processors keep a slow walk from holding up a quick query.
  static std::size_t blocking_threads();

  // Made on the main thread, which it remembers.
  static std::shared_ptr<Core> create(const Context& context, Hooks hooks, WindowSystem& windows);

  AppHandle handle() { return AppHandle(shared_from_this()); }
  ManagedStore& store() { return store_; }
  const Context& context() const { return context_; }
  bool dialogs_enabled() const { return hooks_.dialogs; }
  // The port of 127.0.0.1 whose pages frames may load; 0 while there is none. Any thread.
  void allow_loopback_frames(std::uint16_t port) { loopback_frames_.store(port); }
  std::uint16_t loopback_frames() const { return loopback_frames_.load(); }

  // Any thread.
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  bool post(std::function<void()> task);
  bool emit(std::string_view event, std::string payload_json);
  void invoke(Invocation invocation);
  void scheme_request(WebRequest request, Responder responder);
  bool spawn(std::function<void()> task);
  bool spawn_blocking(std::function<void()> task);
  bool has_window(std::string_view label) const;
  vemra::expected<void, std::string> create_window(const WindowSpec& window_spec);
  void destroy_window(std::string label);
  void close_window(std::string label);
  void show_window(std::string label);
  void focus_window(std::string label);
  void set_window_title(std::string label, std::string title);

  // A bridge message from the window `window` (any thread). Folder dialogs are the backend's: it
  // handles PickFolder itself and hands every other message here.
  void handle_message(const std::string& window, BridgeMessage message, Reply reply);

  // Main thread, called by the backend.
  void run_main_queue();
  // Calls the setup hook; on failure writes "Failed to setup app: " and the text to standard
  // error. Gives the exit code to end with, or none to go on.
  std::optional<int> run_setup();
  void window_opened(const std::string& label);
  void window_event(const std::string& label, WindowEvent event);
  // Forgets the window; true when it was the last one.
  bool window_gone(const std::string& label);
  // After the main loop has ended: drops queued main-loop work, refuses new work, stops the
  // command thread and the pool.
  void shutdown();

private:
  Core(const Context& context, Hooks hooks, WindowSystem& windows);
  void post_window_request(std::function<void(WindowSystem&)> request);

  const Context context_;
  const Hooks hooks_;
  const std::thread::id main_thread_;
  ManagedStore store_;
  std::atomic<std::uint16_t> loopback_frames_{0};

  mutable std::mutex mutex_;
  WindowSystem* windows_; // null after shutdown
  std::deque<std::function<void()>> main_queue_;
  std::set<std::string, std::less<>> labels_;

  WorkerPool command_thread_{1};
  WorkerPool pool_{kPoolThreads};
  WorkerPool blocking_pool_{blocking_threads()};
};

} // namespace vemra::shell
