// The deadline of the reader thread that runs the current extraction or render. A reader thread
// that its caller has given up on is abandoned, not killed; every reader polls this in its loops
// and gives up soon after the limit, so an abandoned thread ends on its own instead of piling up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vemra {

namespace detail {
inline thread_local std::optional<std::chrono::steady_clock::time_point> reader_deadline;
}

// Sets the calling thread's deadline (the reader thread does this before it starts reading).
inline void set_reader_deadline(std::chrono::steady_clock::time_point when) {
  detail::reader_deadline = when;
}
inline void clear_reader_deadline() { detail::reader_deadline.reset(); }

// True once the calling thread's deadline has passed; false on a thread without one.
inline bool reader_deadline_passed() {
  return detail::reader_deadline && std::chrono::steady_clock::now() >= *detail::reader_deadline;
}

// For tight loops: reads the clock only every `stride` calls.
class DeadlinePoll {
 public:
  explicit DeadlinePoll(std::uint32_t stride = 4096) : stride_(stride) {}
  bool passed() {
    if (++count_ < stride_) return false;
    count_ = 0;
    return reader_deadline_passed();
  }

 private:
  std::uint32_t stride_;
  std::uint32_t count_ = 0;
};

// Sets a deadline for one scope and restores the previous one when it ends.
class ScopedReaderDeadline {
 public:
  explicit ScopedReaderDeadline(std::chrono::steady_clock::time_point when)
      : previous_(detail::reader_deadline) {
    detail::reader_deadline = when;
  }
  ~ScopedReaderDeadline() { detail::reader_deadline = previous_; }
  ScopedReaderDeadline(const ScopedReaderDeadline&) = delete;
  ScopedReaderDeadline& operator=(const ScopedReaderDeadline&) = delete;

 private:
  std::optional<std::chrono::steady_clock::time_point> previous_;
};

}  // namespace vemra
