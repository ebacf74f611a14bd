// `render_file`: the size check, the whole-file read (or, for a compound file, the open file its
// reader reads at positions), the "vemra-render" reader thread, the bounded wait for its one
// result, and the count of readers given up on.
#include "render/render.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/deadline.h"
#include "base/fresh_pages.h"
#include "formats/byte_source.h"
#include "formats/file_signature.h"
#include "render/package.h"

namespace vemra::render {
namespace {

using Clock = std::chrono::steady_clock;

// At most 15 characters on this platform.
constexpr const char* kReaderThreadName = "vemra-render";
// Room past the file's size for the last, empty read; a read is never offered less.
constexpr std::size_t kReadChunk = 1u << 20;
// The bytes at the file's start that tell a compound file.
constexpr std::size_t kSignatureBytes = 8;

constexpr std::string_view kReaderCouldNotStart = "the reader could not start";
constexpr std::string_view kReaderStopped = "the reader stopped unexpectedly on this file";

std::atomic<std::size_t> g_abandoned{0};

// Where a render waits while kMaxAbandonedReaders readers still run: each that ends frees a slot.
struct ReaderSlots {
  std::mutex mutex;
  std::condition_variable freed;
};
ReaderSlots& reader_slots() {
  // Never destroyed: a detached reader may end while the process exits.
  static ReaderSlots* slots = new ReaderSlots;
  return *slots;
}

// Where a reader stands, so that exactly one of the two threads counts its abandonment and its
// end: the caller marks it abandoned only while it runs, and the reader takes the mark back off
// the count when it ends.
enum Phase : int { kRunning, kAbandoned, kFinished };
struct ReaderPhase {
  std::atomic<int> phase{kRunning};
};

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// A file's bytes in room that was never zero-filled: the read writes every byte that is used.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  // Room for `room` bytes, of which the first `expected` are about to be read.
  FileBytes(std::size_t room, std::size_t expected)
      : data(std::make_unique_for_overwrite<std::uint8_t[]>(room)), capacity(room) {
    prepare_fresh_pages(data.get(), std::min(expected, room));
  }
  formats::Bytes bytes() const { return {data.get(), size}; }
  // Room for `room` bytes, what was read kept.
  void grow(std::size_t room) {
    FileBytes bigger(room, room);
    std::memcpy(bigger.data.get(), data.get(), size);
    bigger.size = size;
    *this = std::move(bigger);
  }
};

// A regular file opened for reading, with the size it had then.
struct OpenFile {
  Descriptor fd;
  std::uint64_t size = 0;
};

vemra::expected<OpenFile, RenderError> open_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a named pipe that no one writes to must not block.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return vemra::unexpected(RenderError::unreadable(io_error_reason(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return vemra::unexpected(RenderError::unreadable(io_error_reason(errno)));
  // Only regular files are documents; a pipe or a device could be endless.
  if (!S_ISREG(info.st_mode))
    return vemra::unexpected(RenderError::unreadable(io_error_reason(EISDIR)));
  return OpenFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

// A compound file's bytes read at positions on the reader thread: its reader reads only the
// sectors the document needs, so a file of many megabytes is never held whole (nor mapped: a
// file cut short under a mapping would end the process). The size is the one the file had when
// it was opened; a read of what the file no longer holds fails, and the reader takes it as
// damage.
class FileSource final : public formats::RandomAccessSource {
public:
  explicit FileSource(OpenFile file) : file_(std::move(file)) {}
  std::uint64_t size() const override { return file_.size; }
  vemra::expected<void, formats::SourceError>
  read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    if (offset > file_.size || buffer.size() > file_.size - offset)
      return vemra::unexpected(formats::SourceError{});
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = ::pread(file_.fd.get(), buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return vemra::unexpected(formats::SourceError{});
      done += static_cast<std::size_t>(got);
    }
    return {};
  }

private:
  OpenFile file_;
};

// True when the file starts with the compound-file signature. Read at a position, so a whole
// read that follows still starts at the beginning.
bool is_compound_file(const OpenFile& file) {
  std::uint8_t head[kSignatureBytes] = {};
  return ::pread(file.fd.get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         formats::has_compound_file_signature(formats::Bytes(head, sizeof head));
}

// What sniff_and_read gives for a compound file's bytes, from the file read at positions.
RenderResult read_compound_source(const FileSource& source, const RenderOptions& options) {
  auto file = open_ole(source);
  if (!file)
    return vemra::unexpected(file.error());
  return read_compound_file(*file, options);
}

// The whole file; TooLarge when it grew past the limit since its size was looked at.
vemra::expected<FileBytes, RenderError> read_whole(const OpenFile& file, std::uint64_t size_hint,
                                                   std::uint64_t limit) {
  const int fd = file.fd.get();
  // Room for the whole file and the last, empty read, so a file that kept its size is read in
  // place, never moved.
  const std::uint64_t most = limit + kReadChunk;
  const auto expected = static_cast<std::size_t>(std::min(size_hint, limit));
  FileBytes bytes(expected + kReadChunk, expected);
  for (;;) {
    if (bytes.size > limit)
      return vemra::unexpected(RenderError::too_large());
    if (bytes.capacity - bytes.size < kReadChunk) {
      // The file grew while it was read: room for twice as much, never past the limit's.
      bytes.grow(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{bytes.capacity} * 2, most)));
    }
    const ssize_t got = ::read(fd, bytes.data.get() + bytes.size, bytes.capacity - bytes.size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return vemra::unexpected(RenderError::unreadable(io_error_reason(errno)));
    if (got == 0)
      break;
    bytes.size += static_cast<std::size_t>(got);
  }
  return bytes;
}

// When the wait ends; none when the limit reaches past what the clock can hold.
std::optional<Clock::time_point> deadline_after(std::chrono::nanoseconds limit) {
  const Clock::time_point now = Clock::now();
  if (limit <= std::chrono::nanoseconds::zero())
    return now;
  if (limit >= Clock::time_point::max() - now)
    return std::nullopt;
  return now + std::chrono::duration_cast<Clock::duration>(limit);
}

// Everything the reader thread owns.
struct ReaderJob {
  std::promise<RenderResult> sender;
  FileBytes bytes{0, 0};              // the file read whole, for `body`
  std::unique_ptr<FileSource> source; // or a compound file, read at positions
  std::string extension;
  RenderOptions options;
  ReaderBody body;
  std::optional<Clock::time_point> deadline;
  std::shared_ptr<ReaderPhase> phase;
};

// The body of the "vemra-render" thread. An exception that escapes a reader (bad_alloc included)
// ends this render only: the sender goes without a value, which the caller reports.
void* reader_thread_main(void* arg) {
  std::unique_ptr<ReaderJob> job(static_cast<ReaderJob*>(arg));
  pthread_setname_np(pthread_self(), kReaderThreadName);
  // Every reader polls this deadline in its loops, so a thread the caller has given up on ends
  // soon after the limit instead of running on with its buffers.
  if (job->deadline)
    set_reader_deadline(*job->deadline);
  try {
    RenderResult result =
        job->source ? read_compound_source(*job->source, job->options)
                    : job->body(job->bytes.bytes(), std::move(job->extension), job->options);
    // A reader that gave up at the deadline returns what it had; that is no result.
    if (reader_deadline_passed())
      result = vemra::unexpected(RenderError::too_large());
    job->sender.set_value(std::move(result));
  } catch (...) {
    // Dropping the sender without a value is how the caller learns of the failure.
  }
  if (job->phase->phase.exchange(kFinished) == kAbandoned) {
    ReaderSlots& slots = reader_slots();
    {
      // Under the lock, so that a render about to wait sees the count or the wake-up.
      std::lock_guard lock(slots.mutex);
      g_abandoned.fetch_sub(1);
    }
    slots.freed.notify_all();
  }
  return nullptr;
}

bool start_reader(std::unique_ptr<ReaderJob>& job) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    return false;
  int e = pthread_attr_setstacksize(&attr, kReaderThreadStack);
  if (e == 0)
    e = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  if (e == 0)
    e = pthread_create(&thread, &attr, &reader_thread_main, job.get());
  pthread_attr_destroy(&attr);
  if (e != 0)
    return false;
  // Never joined: the thread owns the job now.
  job.release();
  return true;
}

// Waits, until `deadline` (none: for as long as it takes), while the abandoned readers that still
// run fill every slot. False when the time ran out first.
bool wait_for_reader_slot(std::optional<Clock::time_point> deadline) {
  const auto free = [] { return g_abandoned.load() < kMaxAbandonedReaders; };
  if (free())
    return true;
  ReaderSlots& slots = reader_slots();
  std::unique_lock lock(slots.mutex);
  if (!deadline) {
    slots.freed.wait(lock, free);
    return true;
  }
  return slots.freed.wait_until(lock, *deadline, free);
}

RenderResult default_body(formats::Bytes bytes, std::string extension,
                          const RenderOptions& options) {
  return sniff_and_read(bytes, extension, options);
}

// The render of `path`: handed whole to `body`, or with no body, to the sniffer and its reader,
// which read a compound file at positions.
RenderRun render_path(const std::filesystem::path& path, const RenderOptions& options,
                      const ReaderBody* body) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return {vemra::unexpected(RenderError::unreadable(io_error_reason(errno)))};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > options.max_file_bytes)
    return {vemra::unexpected(RenderError::too_large())};
  // Readers already given up on still hold their threads and buffers: start no more of them
  // until one ends. The wait is part of this render's time limit.
  std::optional<Clock::time_point> waited_until;
  if (g_abandoned.load() >= kMaxAbandonedReaders) {
    waited_until = deadline_after(options.timeout);
    if (!wait_for_reader_slot(waited_until))
      return {vemra::unexpected(RenderError::too_large()), true};
  }

  auto file = open_regular_file(path);
  if (!file)
    return {vemra::unexpected(file.error())};
  auto job = std::make_unique<ReaderJob>();
  if (!body && is_compound_file(*file)) {
    if (file->size > options.max_file_bytes)
      return {vemra::unexpected(RenderError::too_large())};
    job->source = std::make_unique<FileSource>(std::move(*file));
  } else {
    auto bytes = read_whole(*file, size, options.max_file_bytes);
    if (!bytes)
      return {vemra::unexpected(bytes.error())};
    job->bytes = std::move(*bytes);
    job->body = body ? *body : ReaderBody(default_body);
  }
  std::future<RenderResult> receiver = job->sender.get_future();
  job->extension = formats::file_extension(path).value_or("");
  job->options = options;
  job->deadline = waited_until ? waited_until : deadline_after(options.timeout);
  job->phase = std::make_shared<ReaderPhase>();
  const std::shared_ptr<ReaderPhase> phase = job->phase;
  const std::optional<Clock::time_point> deadline = job->deadline;
  if (!start_reader(job))
    return {vemra::unexpected(RenderError::unreadable(std::string(kReaderCouldNotStart)))};

  if (deadline && receiver.wait_until(*deadline) == std::future_status::timeout) {
    // Counted only while it still runs; one that ended just now has nothing left to hold.
    int running = kRunning;
    if (phase->phase.compare_exchange_strong(running, kAbandoned))
      g_abandoned.fetch_add(1);
    // A document that takes too long is treated like one that is too large.
    return {vemra::unexpected(RenderError::too_large()), true};
  }
  if (!deadline) {
    receiver.wait();
  }
  try {
    return {receiver.get()};
  } catch (const std::future_error&) {
    return {vemra::unexpected(RenderError::unreadable(std::string(kReaderStopped)))};
  }
}

} // namespace

std::string io_error_reason(int error_number) {
  switch (error_number) {
  case ENOENT:
  case ENOTDIR:
  case ENXIO:
  case ENODEV:
  case EHOSTUNREACH:
  case ENETUNREACH:
    return "the file is not there";
  case EACCES:
  case EPERM:
    return "another program has it open, or it cannot be opened";
  default:
    return "the file could not be read";
  }
}

std::size_t abandoned_readers() {
  return g_abandoned.load();
}

RenderResult render_file(const std::filesystem::path& path, const RenderOptions& options) {
  return render_file_run(path, options).result;
}

RenderRun render_file_run(const std::filesystem::path& path, const RenderOptions& options) {
  return render_path(path, options, nullptr);
}

RenderRun render_file_with(const std::filesystem::path& path, const RenderOptions& options,
                           const ReaderBody& body) {
  return render_path(path, options, &body);
}

} // namespace vemra::render
