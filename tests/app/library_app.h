// The application's core as the shell runs it, on a real library in a temporary folder: commands
// go through the real table and dispatcher on the shell's command thread (JSON text in, JSON text
// out), and every event that reaches the windows is kept, so a test can wait (bounded) for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/services.h"
#include "app/undo_bridge.h"
#include "index/fts.h"
#include "index/library.h"
#include "index/query_rows.h"
#include "index/search.h"
#include "index/undo.h"
#include "platform/linux_file_system.h"
#include "shell/core.h"
#include "support/file_tree.h"

namespace vemra::app::test_support {

using namespace std::chrono_literals;

struct Event {
  std::string name;
  std::string payload;
  friend bool operator==(const Event&, const Event&) = default;
};

// The windows' side: every event delivered, in order. Events are delivered on the thread that
// sent them, at once.
class EventLog final : public shell::WindowSystem {
public:
  std::weak_ptr<shell::Core> core;

  void wake_main_loop() override {
    if (auto c = core.lock())
      c->run_main_queue();
  }
  void deliver_event(std::string_view event, const std::string& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(Event{std::string(event), payload});
    }
    changed_.notify_all();
  }
  vemra::expected<void, std::string> open_window(const shell::WindowSpec&) override { return {}; }
  void destroy_window(const std::string&) override {}
  void close_window(const std::string&) override {}
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Waits until `done(events)` holds, at most `limit`; whether it held.
  bool wait_until(const std::function<bool(const std::vector<Event>&)>& done,
                  std::chrono::milliseconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(events_); });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

inline std::size_t count_of(const std::vector<Event>& events, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.name == name; }));
}

// A walker that fails in a way the scanner does not foresee.
class ThrowingWalker final : public platform::DirWalker {
public:
  bool can_list(const std::string&) const override { return true; }
  std::unique_ptr<platform::DirWalk> walk(const std::string&) const override {
    throw std::runtime_error("the walker fell over");
  }
};

// The system's services with a file system whose walks throw.
inline BackgroundServices services_with_throwing_walker() {
  struct Owner {
    ThrowingWalker walker;
    platform::FileSystem fs{walker, platform::linux_file_system().metadata,
                            platform::linux_file_system().attributes};
  };
  auto owner = std::make_shared<Owner>();
  BackgroundServices services = system_services();
  services.fs = std::shared_ptr<const platform::FileSystem>(owner, &owner->fs);
  return services;
}

inline constexpr const char* kIdle = R"({"scanning":0,"readDone":0,"readTotal":0,"error":null})";

class LibraryApp {
public:
  // With `manage`, the state is built and handed over as start-up does (undo listener first);
  // without, the test does it (or runs the real start-up through core()).
  explicit LibraryApp(bool manage = true, shell::Hooks hooks = default_hooks())
      : log_(std::make_shared<EventLog>()) {
    core_ = shell::Core::create(shell::Context{}, std::move(hooks), *log_);
    log_->core = core_;
    if (!manage)
      return;
    auto opened = index::open_library(data_.path("vemra.db"));
    if (!opened)
      throw std::runtime_error(opened.error().text);
    install_undo_listener(**opened, app());
    state_ = std::make_shared<AppState>(std::move(*opened), data_.root());
    app().manage(state_);
  }
  ~LibraryApp() {
    if (auto state = app().try_state<AppState>()) {
      std::map<std::int64_t, std::shared_ptr<void>> watchers;
      {
        std::lock_guard lock(state->watchers.mutex);
        watchers.swap(state->watchers.by_folder);
      }
      // The listener holds the application handle, which holds the state: let the cycle go.
      index::set_listener(*state->db->journal, nullptr);
    }
    core_->shutdown();
    // A debounce thread's last rescan may still be sending as the core shuts down: the log
    // stays for the rest of the process.
    static std::mutex kept_mutex;
    static std::vector<std::shared_ptr<EventLog>> kept;
    std::lock_guard lock(kept_mutex);
    kept.push_back(log_);
  }

  static shell::Hooks default_hooks() {
    shell::Hooks hooks;
    hooks.invoke = invoke_handler;
    return hooks;
  }

  shell::AppHandle app() { return core_->handle(); }
  shell::Core& core() { return *core_; }
  AppState& state() { return *app().try_state<AppState>(); }
  index::Library& library() { return *state().db; }
  EventLog& log() { return *log_; }
  const test::FileTree& data() const { return data_; }

  // {"ok":answer} or {"err":error}, as the HTTP shell writes the reply.
  std::string invoke(const std::string& command, const std::string& args) {
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> got = answer->get_future();
    core_->invoke(shell::Invocation{
        command, args, "main", shell::Reply([answer](bool ok, std::string json) {
          answer->set_value(std::string(ok ? "{\"ok\":" : "{\"err\":") + json + "}");
        })});
    if (got.wait_for(60s) != std::future_status::ready)
      return "no answer";
    return got.get();
  }

  // Checks after every event (and every 200 ms, for what changes without one) until `check`
  // holds, at most `limit`; whether it held. The check runs with no lock of the log held.
  bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t seen = log_->events().size();
      if (check())
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      log_->wait_until([&](const std::vector<Event>& events) { return events.size() > seen; },
                       200ms);
    }
  }

  // Waits until `count` "library-changed" events have come since the log was last cleared.
  bool wait_for_reloads(std::size_t count, std::chrono::milliseconds limit = 60s) {
    return log_->wait_until(
        [&](const std::vector<Event>& events) {
          return count_of(events, "library-changed") >= count;
        },
        limit);
  }

  // The paths of the documents the words find, sorted; a document marked missing (it stays in
  // the library until its folder goes) with " (missing)" after it.
  std::vector<std::string> search(const std::string& words) {
    index::Query q;
    q.text = words;
    std::vector<std::string> paths;
    auto hits = index::search_documents(library(), q, 100);
    EXPECT_TRUE(hits) << (hits ? "" : hits.error().text);
    if (hits) {
      for (const auto& hit : *hits) {
        paths.push_back(hit.file.path +
                        (hit.file.state == index::Availability::Missing ? " (missing)" : ""));
      }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  void exec(const std::string& sql) {
    auto conn = library().lock();
    auto done = conn->exec(sql);
    ASSERT_TRUE(done) << sql << ": " << (done ? "" : done.error().text);
  }
  // Every row of a query, its columns joined by '|', NULL as "-".
  std::vector<std::string> rows(const std::string& sql) {
    auto conn = library().lock();
    return vemra::test::query_rows(*conn, sql);
  }

private:
  std::shared_ptr<EventLog> log_;
  test::FileTree data_;
  std::shared_ptr<shell::Core> core_;
  std::shared_ptr<AppState> state_;
};

} // namespace vemra::app::test_support
