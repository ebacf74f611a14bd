// `extract_file`: the size check, the "vemra-extract" reader thread, and the bounded wait for its
// one result.
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <future>
#include <optional>
#include <thread>

#include "base/deadline.h"
#include "extract/document_file.h"
#include "extract/extract.h"

namespace vemra::extract {
namespace {

using Clock = std::chrono::steady_clock;

// The thread's name, as the system's tools show it (at most 15 characters on this platform).
constexpr const char* kReaderThreadName = "vemra-extract";

// When the wait for the reader ends; none when the limit reaches past what the clock can hold.
std::optional<Clock::time_point> deadline_after(std::chrono::nanoseconds limit) {
  const Clock::time_point now = Clock::now();
  if (limit <= std::chrono::nanoseconds::zero())
    return now;
  if (limit >= Clock::time_point::max() - now)
    return std::nullopt;
  return now + std::chrono::duration_cast<Clock::duration>(limit);
}

// The body of the reader thread. It owns the sending end of the one-result channel and a copy of
// the path. An exception that escapes the reader (bad_alloc included) ends this reading only: the
// sender is released without a value, which the caller reports as an unexpected stop.
void extract_worker(std::promise<Extraction> sender, std::filesystem::path path,
                    ExtractLimits limits, ReaderBody body,
                    std::optional<Clock::time_point> deadline) {
  pthread_setname_np(pthread_self(), kReaderThreadName);
  // Every reader polls this deadline in its loops, so a thread the caller has given up on ends
  // soon after the limit instead of running on.
  if (deadline)
    set_reader_deadline(*deadline);
  try {
    Extraction result = body(path, limits);
    // A reader that gave up at the deadline returns what it had; that is no result. The caller
    // has stopped waiting or is about to, and answers TooLarge for it.
    if (reader_deadline_passed())
      result = Extraction::failed(Outcome::too_large());
    sender.set_value(std::move(result));
  } catch (...) {
    // Dropping the sender without a value is how the caller learns of the failure.
  }
}

Extraction open_failure(int error_number) {
  return Extraction::failed(
      Outcome::corrupt("the file could not be opened (" + file_failure_reason(error_number) + ")"));
}

} // namespace

Extraction extract_file(const std::filesystem::path& path, ExtractLimits limits) {
  return extract_file_with(path, limits,
                           [](const std::filesystem::path& p, const ExtractLimits& l) {
                             return sniff_and_extract(p, l.max_chars, l.max_bytes);
                           });
}

Extraction extract_file_with(const std::filesystem::path& path, ExtractLimits limits,
                             ReaderBody body) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return open_failure(errno);
  if (static_cast<std::uint64_t>(info.st_size) > limits.max_bytes) {
    return Extraction::failed(Outcome::too_large());
  }

  std::promise<Extraction> sender;
  std::future<Extraction> receiver = sender.get_future();
  const std::optional<Clock::time_point> deadline = deadline_after(limits.time_limit);
  try {
    std::thread reader(extract_worker, std::move(sender), path, limits, std::move(body), deadline);
    // Never joined: a reader that outlives the wait finishes on its own and its result is dropped.
    reader.detach();
  } catch (const std::exception&) {
    return Extraction::failed(Outcome::corrupt("Vemra could not start reading the file"));
  }

  if (deadline) {
    if (receiver.wait_until(*deadline) == std::future_status::timeout) {
      // A document that takes too long is treated like one that is too large.
      return Extraction::failed(Outcome::too_large());
    }
  } else {
    receiver.wait();
  }
  try {
    return receiver.get();
  } catch (const std::future_error&) {
    return Extraction::failed(Outcome::corrupt("the reader stopped unexpectedly on this file"));
  }
}

} // namespace vemra::extract
