#include "index/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <blake3.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "base/fresh_pages.h"

namespace vemra::index {
namespace {

// The system's description of the failure, as a lower-case fragment of the user's sentence.
AppError io_error(const std::string& path, int error) {
  std::string reason = std::error_code(error, std::system_category()).message();
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] += 'a' - 'A';
  return AppError::io(path, std::move(reason));
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

class FileHandle {
public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

// Its pages are taken at once: the first read fills the buffer whole, and a read into pages not
// yet there faults once per page.
HashBuffer::HashBuffer()
    : data_(static_cast<std::uint8_t*>(
          ::operator new(kHashChunkBytes, std::align_val_t{kHashBufferAlignment}))) {
  populate_pages(data_.get(), kHashChunkBytes);
}

void HashBuffer::Release::operator()(std::uint8_t* p) const {
  ::operator delete(p, std::align_val_t{kHashBufferAlignment});
}

vemra::expected<std::string, AppError> hash_file(const std::string& path,
                                                 std::span<std::uint8_t> buffer) {
  if (buffer.empty())
    return vemra::unexpected(AppError::io(path, "no buffer to read into"));
  // Non-blocking, so that a file replaced by a pipe since it was listed cannot stall the caller.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0)
    return vemra::unexpected(io_error(path, errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0)
    return vemra::unexpected(io_error(path, errno));
  if (S_ISDIR(st.st_mode))
    return vemra::unexpected(io_error(path, EISDIR));
  if (!S_ISREG(st.st_mode))
    return vemra::unexpected(AppError::io(path, "not a regular file"));
  // The whole file is read once from start to end. A file that one read takes whole gains nothing
  // from the hint, and most documents are that small: the call is saved for them.
  if (static_cast<std::uint64_t>(st.st_size) > buffer.size())
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  // Once the bytes the file held when it was opened are read, the read that would find its end is
  // left out (one call per file, most documents being one read long). A file that grows meanwhile
  // gets the digest of what was read, as one that grows after the end was found would. A size of
  // 0 proves nothing (some file systems report it for files with contents): those read to the end.
  const auto expected_bytes = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return vemra::unexpected(io_error(path, errno));
    }
    if (n == 0)
      break;
    blake3_hasher_update(&hasher, buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
    if (expected_bytes > 0 && total == expected_bytes)
      break;
  }
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
  return hex(digest, BLAKE3_OUT_LEN);
}

vemra::expected<std::string, AppError> hash_file(const std::string& path) {
  HashBuffer buffer;
  return hash_file(path, buffer.bytes());
}

} // namespace vemra::index
