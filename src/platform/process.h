// Child processes: a program run with its arguments exactly as given (no shell in between, so no
// argument is ever read as shell syntax), its output captured, and waited for. The index takes a
// ProcessRunner as an injected service, so tests can stand in for programs this machine lacks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/expected.h"

namespace vemra::platform {

// How a child process ended and what it wrote.
struct ProcessExit {
  // The exit code; none when a signal ended the process.
  std::optional<int> code;
  // The signal that ended it; 0 when it exited.
  int signal = 0;
  // Standard output and standard error, as bytes, each cut at kMaxCapturedBytes.
  std::string output;
  std::string errors;

  bool succeeded() const { return code == 0; }
};

class ProcessRunner {
public:
  virtual ~ProcessRunner() = default;
  // Runs the program `argv[0]` (looked up on PATH when it holds no "/") with `argv` as its
  // arguments, standard input empty, and waits for it to end, without a time limit. Fails with
  // the system's error when the program cannot be started (an empty `argv` included).
  virtual vemra::expected<ProcessExit, std::error_code>
  run(const std::vector<std::string>& argv) const = 0;
};

// Output beyond this much per stream is read and dropped, so that a chatty program can neither
// block on a full pipe nor fill our memory; error texts are far shorter.
inline constexpr std::size_t kMaxCapturedBytes = 1 << 20;

// posix_spawn with pipes for both output streams; the child inherits no other descriptor.
class LinuxProcessRunner final : public ProcessRunner {
public:
  vemra::expected<ProcessExit, std::error_code>
  run(const std::vector<std::string>& argv) const override;
};

} // namespace vemra::platform
