// The loopback HTTP shell, for browser tests only: the same assets, scheme and commands as the
// WebKitGTK shell, served to a browser on 127.0.0.1. It runs the same hooks through the same core,
// so a test drives the real start-up, command table and library.
//
//   GET  /, /index.html, /assets/...      the embedded front end, with the content policy
//   ANY  /vemra/<path>?<query>            the custom scheme: answered as vemra://localhost/<path>
//   POST /__vemra/invoke/<command>        body: the JSON arguments; answer: the reply envelope
//   POST /__vemra/message?window=<label>  body: a bridge message (bridge_message.h)
//   POST /__vemra/messages?window=<label> body: a JSON array of command messages' texts, sent
//                                         together; answer: streamed, one line per command as it
//                                         answers, "<index in the array> <reply envelope>"
//   GET  /__vemra/events?window=<label>   server-sent events: every event as one "data:" JSON
//                                         {"event":...,"payload":...}; window requests as
//                                         {"window":"destroyed"}
//   GET  /__vemra/windows                 [{"label":...,"title":...}] of the open windows
//   GET  /__vemra/menu?window=<label>     {"menu":<the menu bar as built and updated, or null>,
//                                         "builds":n,"updates":n}
//   POST /__vemra/menu/choose?window=<label>&id=<item>   chooses an enabled item, as a user would
//                                         in a native menu bar (409 for a missing or disabled one)
//   GET  /__vemra/popup                   {"window":...,"menu":{"groups":...}} of the open context
//                                         menu, or null
//   POST /__vemra/popup/choose[?id=<item>]  closes it with that item chosen, or with none
//
// Requests are answered only when their Host is "127.0.0.1:<port>" and their Origin, when they
// carry one, is this server's own; others get 403. Scheme answers go out without their
// Access-Control-Allow-Origin.
//
// "Windows" here are labels: the browser opens the pages itself. Destroying a window tells its
// event streams, and the event loop ends when the last window has gone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/core.h"
#include "shell/menu_model.h"
#include "shell/shell.h"

namespace httplib {
class Server;
}

namespace vemra::shell {

struct HttpShellOptions {
  // The port on 127.0.0.1; 0 takes any free one (see wait_until_listening).
  std::uint16_t port = 0;
  // Runs on the main thread after the server listens and before the setup hook: a test holds
  // start-up here to reach the shell while no state is managed.
  std::function<void()> before_setup;
  // Answers the folder dialog: a path, or none for a cancelled dialog.
  std::function<std::optional<std::string>(const std::string& title)> pick_folder;
};

class HttpShell final : public Backend, private WindowSystem {
public:
  explicit HttpShell(HttpShellOptions options);
  ~HttpShell() override;

  vemra::expected<int, std::string> run(const Context& context, Hooks hooks) override;

  // Any thread. The bound port once the server listens; 0 when it could not (or has ended).
  std::uint16_t wait_until_listening();
  // Ends the event loop (as if the last window had gone).
  void stop();

private:
  struct EventClient;

  // WindowSystem
  void wake_main_loop() override;
  void deliver_event(std::string_view event, const std::string& payload_json) override;
  vemra::expected<void, std::string> open_window(const WindowSpec& window_spec) override;
  void destroy_window(const std::string& label) override;
  void close_window(const std::string& label) override;
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string& label, const std::string& title) override;

  void add_routes(httplib::Server& server);
  void add_menu_routes(httplib::Server& server);
  // Menu bar, its updates and context menus from a window's page; false for other messages.
  bool handle_menu_message(const std::string& window, BridgeMessage& message, Reply& reply);
  void send_to_clients(const std::string& data, const std::string* only_window);
  std::string windows_json();

  HttpShellOptions options_;
  std::shared_ptr<Core> core_;
  std::unique_ptr<httplib::Server> server_;
  // "127.0.0.1:<port>", the Host of every request answered; set before the server listens.
  std::string own_host_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool wake_pending_ = false;
  bool stop_ = false;
  bool listening_done_ = false;
  std::uint16_t port_ = 0;
  std::map<std::string, std::string> window_titles_; // main thread
  std::list<std::shared_ptr<EventClient>> clients_;

  struct WindowMenu {
    std::optional<MenuBar> bar;
    int builds = 0;
    int updates = 0;
  };
  struct OpenPopup {
    std::string window;
    std::vector<MenuGroup> groups;
    std::optional<PopupPlace> at;
    std::shared_ptr<Reply> reply;
  };
  std::map<std::string, WindowMenu> menus_; // guarded by mutex_
  std::optional<OpenPopup> popup_;          // guarded by mutex_
};

} // namespace vemra::shell
