// Timed lines for finding where the time of a slow step goes: with VEMRA_TRACE set (to anything)
// each call writes "<wall-clock ms> <thread> <what>" to stderr as one write; without it
// a call costs one test of a flag. Off in normal use: the lines name commands and timings only,
// never arguments or document text.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vemra {

inline bool trace_enabled() {
  static const bool enabled = std::getenv("VEMRA_TRACE") != nullptr;
  return enabled;
}

// Wall-clock milliseconds modulo 1,000,000, so that a browser's Date.now() % 1e6 lines up with
// them.
inline double trace_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since_epoch).count();
  return ms - 1e6 * static_cast<double>(static_cast<std::int64_t>(ms / 1e6));
}

inline void trace(std::string_view what) {
  if (!trace_enabled())
    return;
  char head[64];
  const int n = std::snprintf(head, sizeof head, "trace %10.1f t%05zu ", trace_clock_ms(),
                              std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000);
  std::string line(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  line += what;
  line += '\n';
  // One write per line, so that lines of several threads never interleave.
  (void)!::write(2, line.data(), line.size());
}

// Traces "<what><name> begin" and, when it goes, "<what><name> end <ms>", timing a scope; the
// texts are put together only while tracing.
class TraceSpan {
public:
  explicit TraceSpan(std::string_view what, std::string_view name = {}) {
    if (!trace_enabled())
      return;
    what_.append(what).append(name);
    start_ = trace_clock_ms();
    trace(what_ + " begin");
  }
  ~TraceSpan() {
    if (!trace_enabled())
      return;
    char ms[32];
    std::snprintf(ms, sizeof ms, " end %.1f ms", trace_clock_ms() - start_);
    trace(what_ + ms);
  }
  TraceSpan(const TraceSpan&) = delete;
  TraceSpan& operator=(const TraceSpan&) = delete;

private:
  std::string what_;
  double start_ = 0;
};

} // namespace vemra
