// The application started through the loopback HTTP shell on 127.0.0.1 with the real start-up,
// command table and library, for tests that invoke commands through the dispatcher. The test gets
// the managed AppState (to fill its library and to ask the index functions the commands wrap) and
// may hand the shell its own DesktopServices before the first command runs.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/cmd_error.h"
#include "app/desktop_services.h"
#include "app/json_writer.h"
#include "app/run.h"
#include "index/temp_folder.h"
#include "shell/http_shell.h"

namespace vemra::test {

class AppFixture {
public:
  // Points HOME, the XDG folders and VEMRA_DATA_DIR into a fresh temporary folder, then starts
  // the application; `services`, when given, is managed before the state is.
  explicit AppFixture(std::shared_ptr<app::DesktopServices> services = nullptr,
                      shell::HttpShellOptions options = {})
      : shell_(std::move(options)) {
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp_.path() / "xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp_.path() / "xdg-config").c_str(), 1);
    setenv("VEMRA_DATA_DIR", (temp_.path() / "data").c_str(), 1);
    std::filesystem::create_directories(home());
    shell::Hooks hooks = app::app_hooks();
    auto real_setup = hooks.setup;
    handle_ = handle_promise_.get_future();
    // The hooks live in the shell's core: they hold no handle of it, only the fixture's promise.
    hooks.setup = [real_setup, services, handle = &handle_promise_](shell::AppHandle app) {
      handle->set_value(app);
      if (services)
        app.manage(services);
      return real_setup(app);
    };
    ended_ = ended_promise_.get_future();
    thread_ = std::thread([this, hooks = std::move(hooks)]() mutable {
      exit_ = app::run_with(shell_, std::move(hooks));
      ended_promise_.set_value(exit_);
    });
    port_ = shell_.wait_until_listening();
  }
  ~AppFixture() {
    shell_.stop();
    if (thread_.joinable())
      thread_.join();
  }
  AppFixture(const AppFixture&) = delete;
  AppFixture& operator=(const AppFixture&) = delete;

  // The run's exit code once the shell has ended of itself (its last window gone), waiting up to
  // `limit`; none while it still runs.
  std::optional<int> wait_until_ended(std::chrono::milliseconds limit) {
    if (ended_.wait_for(limit) != std::future_status::ready)
      return std::nullopt;
    return ended_.get();
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }
  const std::filesystem::path& temp() const { return temp_.path(); }

  shell::AppHandle app() { return handle_.get(); }
  // Waits (bounded) for start-up to hand the state over.
  std::shared_ptr<app::AppState> state() {
    shell::AppHandle handle = app();
    for (int i = 0; i < 1000; ++i) {
      if (auto state = handle.try_state<app::AppState>())
        return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the state was never handed over";
    return nullptr;
  }
  index::Library& library() { return *state()->db; }

  // The reply envelope of one invocation: {"ok":...} or {"err":...}.
  std::string invoke(const std::string& command, const std::string& args) const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    auto res = c.Post(("/__vemra/invoke/" + command).c_str(), args, "application/json");
    return res ? res->body : std::string("no answer");
  }

  // The body of a GET to the loopback shell.
  std::string get(const std::string& path) const {
    httplib::Client c("127.0.0.1", port_);
    auto res = c.Get(path.c_str());
    return res ? res->body : std::string("no answer");
  }
  // A bridge message from the window `window`.
  std::string message(const std::string& window, const std::string& body) const {
    httplib::Client c("127.0.0.1", port_);
    auto res = c.Post(("/__vemra/message?window=" + window).c_str(), body, "application/json");
    return res ? res->body : std::string("no answer");
  }

private:
  TempFolder temp_;
  shell::HttpShell shell_;
  std::promise<shell::AppHandle> handle_promise_;
  std::shared_future<shell::AppHandle> handle_;
  std::promise<int> ended_promise_;
  std::shared_future<int> ended_;
  std::thread thread_;
  int port_ = 0;
  int exit_ = -1;
};

// The envelope of a successful answer holding `value`'s JSON form.
template <class T> std::string ok_json(const T& value) {
  auto json = app::to_json(value);
  EXPECT_TRUE(json.has_value());
  return "{\"ok\":" + json.value_or("") + "}";
}

// The envelope of a command body's failure.
inline std::string err_message(const std::string& message) {
  return "{\"err\":" + app::cmd_error_json(app::CmdError{message}) + "}";
}

} // namespace vemra::test
