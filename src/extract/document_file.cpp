// Whole-file reads with POSIX calls, so that the system's error number decides the reason text.
#include "extract/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/deadline.h"

namespace vemra::extract {
namespace {

// Read in pieces of this size, so that a reader thread past its deadline stops within one piece.
constexpr std::size_t kReadChunk = 1 << 20;

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

vemra::unexpected<FileReadError> system_error(int error_number) {
  return vemra::unexpected(FileReadError{FileReadError::Kind::System, error_number});
}

} // namespace

std::string file_failure_reason(int error_number) {
  switch (error_number) {
  case ENOENT:
    return "it is not there any more";
  case EACCES:
  case EPERM:
    return "permission denied";
  default:
    return "it may be locked by another program";
  }
}

vemra::expected<std::vector<std::uint8_t>, FileReadError>
read_document_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Without O_NONBLOCK, opening a named pipe that no one writes to would block the reader thread
  // for good, past any deadline; for a regular file the flag changes nothing.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return system_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return system_error(errno);
  // Only regular files are documents; a pipe or a device could be endless.
  if (!S_ISREG(info.st_mode))
    return system_error(S_ISDIR(info.st_mode) ? EISDIR : ENODEV);

  // One byte past the limit is room enough to tell that a file is over it.
  const std::uint64_t room = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  // The size is only a hint for the first allocation (the file may change while it is read).
  const std::uint64_t hint = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(hint + 1, room)));
  std::size_t used = 0;
  for (;;) {
    if (reader_deadline_passed()) {
      return vemra::unexpected(FileReadError{FileReadError::Kind::DeadlinePassed, 0});
    }
    if (used == bytes.size()) {
      if (used >= room)
        return vemra::unexpected(FileReadError{FileReadError::Kind::TooLarge, 0});
      const std::uint64_t grown = std::max<std::uint64_t>(used * 2, kReadChunk);
      bytes.resize(static_cast<std::size_t>(std::min(grown, room)));
    }
    const std::size_t want = std::min(kReadChunk, bytes.size() - used);
    const ssize_t got = ::read(fd.get(), bytes.data() + used, want);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return system_error(errno);
    }
    if (got == 0)
      break;
    used += static_cast<std::size_t>(got);
  }
  if (used > max_bytes)
    return vemra::unexpected(FileReadError{FileReadError::Kind::TooLarge, 0});
  bytes.resize(used);
  return bytes;
}

} // namespace vemra::extract
