// The shell that users run: GTK 3 windows, each with a WebKitGTK 4.1 web view, all sharing one web
// context. The front end is served from the embedded assets under the application's own scheme
// "vemra-app://localhost/"; the custom scheme (Config::scheme) is answered by the scheme hook from
// its worker threads, the answer handed back to the GTK main loop. Commands and the other bridge
// messages arrive through the script message handler "vemra", answered with its reply; events
// reach every window by evaluating the bridge's receiver in it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/core.h"
#include "shell/shell.h"

typedef struct _GMainLoop GMainLoop;
typedef struct _WebKitWebContext WebKitWebContext;

namespace vemra::shell {

// The origin of the embedded front end.
inline constexpr std::string_view kAppScheme = "vemra-app";
inline constexpr std::string_view kAppOrigin = "vemra-app://localhost";

class WebKitShell final : public Backend, private WindowSystem {
public:
  WebKitShell();
  ~WebKitShell() override;

  vemra::expected<int, std::string> run(const Context& context, Hooks hooks) override;

  struct NativeWindow;

private:
  // WindowSystem
  void wake_main_loop() override;
  void deliver_event(std::string_view event, const std::string& payload_json) override;
  vemra::expected<void, std::string> open_window(const WindowSpec& window_spec) override;
  void destroy_window(const std::string& label) override;
  void close_window(const std::string& label) override;
  void show_window(const std::string& label) override;
  void focus_window(const std::string& label) override;
  void set_window_title(const std::string& label, const std::string& title) override;

  void register_schemes();
  void load_page(NativeWindow& window);
  void finish_run();

  friend struct WebKitShellCallbacks;

  std::shared_ptr<Core> core_;
  WebKitWebContext* web_context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool pages_may_load_ = false;
  std::map<std::string, std::unique_ptr<NativeWindow>> windows_; // main thread

  std::mutex wake_mutex_;
  unsigned wake_source_ = 0; // the pending idle source, 0 when none
};

} // namespace vemra::shell
