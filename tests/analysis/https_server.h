// A small HTTPS server on 127.0.0.1 for the download tests, with the certificate of the committed
// test CA (tests/fixtures/analysis/make_test_ca.sh). Routes are added before start().
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vemra::test {

inline std::filesystem::path analysis_fixture(const std::string& name) {
  return std::filesystem::path(VEMRA_FIXTURES_DIR) / "analysis" / name;
}

class HttpsServer {
public:
  HttpsServer()
      : server_(analysis_fixture("test_server.pem").c_str(),
                analysis_fixture("test_server.key").c_str()) {}
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  ~HttpsServer() { stop(); }

  httplib::SSLServer& routes() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    stopping.store(true);
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  static std::string ca_file() { return analysis_fixture("test_ca.pem").string(); }

  // Set when the server stops: handlers that stall end their wait.
  std::atomic<bool> stopping{false};

private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

} // namespace vemra::test
