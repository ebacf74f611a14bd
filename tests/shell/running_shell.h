// The loopback HTTP shell run on a thread of its own for one test, with the hooks the test gives,
// and a client for it.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <thread>

#include "shell/http_shell.h"

namespace vemra::test {

class RunningShell {
public:
  RunningShell(shell::Context context, shell::Hooks hooks, shell::HttpShellOptions options = {})
      : context_(std::move(context)), shell_(std::move(options)) {
    thread_ = std::thread([this, hooks = std::move(hooks)]() mutable {
      auto result = shell_.run(context_, std::move(hooks));
      exit_ = result ? *result : -1;
      error_ = result ? std::string() : result.error();
    });
    port_ = shell_.wait_until_listening();
  }
  ~RunningShell() { finish(); }

  int port() const { return port_; }

  // Ends the shell (if it has not ended itself) and gives the run's exit code.
  int finish() {
    if (thread_.joinable()) {
      shell_.stop();
      thread_.join();
    }
    return exit_;
  }
  // Waits for the shell to end by itself.
  int join() {
    if (thread_.joinable())
      thread_.join();
    return exit_;
  }
  const std::string& error() const { return error_; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    c.set_url_encode(false); // requests go out exactly as the test wrote them
    return c;
  }

  // The body of a POST; "" when the request failed.
  std::string post(const std::string& path, const std::string& body) const {
    auto c = client();
    auto res = c.Post(path.c_str(), body, "application/json");
    return res ? res->body : std::string();
  }
  std::string invoke(const std::string& command, const std::string& args) const {
    return post("/__vemra/invoke/" + command, args);
  }

private:
  shell::Context context_;
  shell::HttpShell shell_;
  std::thread thread_;
  int port_ = 0;
  int exit_ = -1;
  std::string error_;
};

} // namespace vemra::test
