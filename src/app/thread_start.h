// Starting a detached or joinable thread with a chosen stack size: the shell context is built on a
// thread of 8 MiB, and each custom-scheme request runs on a thread of 2 MiB.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/expected.h"

namespace vemra::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr std::size_t kRequestThreadStack = 2 * 1024 * 1024;

// Runs `body` on a new detached thread; fails with the system's error text when none can start.
vemra::expected<void, std::string> start_detached(std::size_t stack_bytes,
                                                  std::function<void()> body);

// Runs `body` on a new thread and waits for it to end.
vemra::expected<void, std::string> run_on_thread(std::size_t stack_bytes,
                                                 std::function<void()> body);

} // namespace vemra::app
