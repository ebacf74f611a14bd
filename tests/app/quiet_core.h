// A shell core whose windows do nothing, for suites that need only the managed state and the
// application handle (the PDF lookup, the scheme's worker before start-up): made without hooks
// and shut down with the test. A suite that records what reaches the windows can derive from
// QuietWindows and override only that.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core.h"

namespace vemra::app::test_support {

class QuietWindows : public shell::WindowSystem {
public:
  void wake_main_loop() override {}
  void deliver_event(std::string_view, const std::string&) override {}
  vemra::expected<void, std::string> open_window(const shell::WindowSpec&) override { return {}; }
  void destroy_window(const std::string&) override {}
  void close_window(const std::string&) override {}
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}
};

class QuietCore {
public:
  QuietCore() : core_(shell::Core::create(shell::Context{}, shell::Hooks{}, windows_)) {}
  ~QuietCore() { core_->shutdown(); }
  QuietCore(const QuietCore&) = delete;
  QuietCore& operator=(const QuietCore&) = delete;

  shell::AppHandle app() const { return core_->handle(); }

private:
  QuietWindows windows_; // before the core, which keeps a reference to it
  std::shared_ptr<shell::Core> core_;
};

} // namespace vemra::app::test_support
