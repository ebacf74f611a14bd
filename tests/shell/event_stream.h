// A reader of the HTTP shell's event stream for tests: connects on its own thread, keeps every
// "data:" line it receives, and lets the test wait (bounded) for the ones it expects.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemra::test {

class EventStream {
public:
  EventStream(int port, std::string window) : client_("127.0.0.1", port) {
    reader_ = std::thread([this, window] {
      httplib::Client& client = client_;
      client.set_read_timeout(1, 0);
      std::string pending;
      for (int attempt = 0; attempt < 100 && !stopped(); ++attempt) {
        client.Get(("/__vemra/events?window=" + window).c_str(),
                   [&](const char* data, std::size_t size) {
                     pending.append(data, size);
                     take_lines(pending);
                     return !stopped();
                   });
      }
    });
    // The stream greets with a comment once it is live.
    wait_until([this] { return live_; });
  }
  ~EventStream() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    client_.stop();
    reader_.join();
  }

  // The "data:" lines so far, after waiting until there are at least `count` (or 10 seconds).
  std::vector<std::string> wait_for(std::size_t count) {
    wait_until([&] { return events_.size() >= count; });
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  template <class Pred> void wait_until(Pred pred) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), pred);
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stop_;
  }
  void take_lines(std::string& pending) {
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (line.rfind("data: ", 0) == 0)
        events_.push_back(line.substr(6));
      if (line.rfind(":", 0) == 0)
        live_ = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool live_ = false;
  bool stop_ = false;
  httplib::Client client_;
  std::thread reader_;
};

} // namespace vemra::test
