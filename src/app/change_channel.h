// The channel between a folder's watcher and its debounce thread. Its messages carry nothing: each
// says only that something changed, so the channel keeps a count. It closes when its sender goes
// (the watcher was dropped); the receiver still takes what was sent before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace vemra::app {

class ChangeChannel {
public:
  enum class Received { Message, Timeout, Closed };

  void send() {
    {
      std::lock_guard lock(mutex_);
      if (closed_)
        return;
      ++pending_;
    }
    ready_.notify_one();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Waits without a limit. Every message waiting is taken at once: they all say the same.
  Received receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return pending_ > 0 || closed_; });
    return take();
  }

  // Waits until the deadline at most.
  Received receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return pending_ > 0 || closed_; }))
      return Received::Timeout;
    return take();
  }

private:
  Received take() {
    if (pending_ > 0) {
      pending_ = 0;
      return Received::Message;
    }
    return Received::Closed;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t pending_ = 0;
  bool closed_ = false;
};

// The sending end: closes the channel when the last copy of it goes.
class ChangeSender {
public:
  explicit ChangeSender(std::shared_ptr<ChangeChannel> channel) : channel_(std::move(channel)) {}
  ChangeSender(const ChangeSender&) = delete;
  ChangeSender& operator=(const ChangeSender&) = delete;
  ~ChangeSender() { channel_->close(); }

  void send() const { channel_->send(); }

private:
  std::shared_ptr<ChangeChannel> channel_;
};

} // namespace vemra::app
