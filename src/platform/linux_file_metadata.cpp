#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux_file_system.h"

namespace vemra::platform {
namespace {

EntryType type_of_mode(unsigned mode) {
  if (S_ISREG(mode))
    return EntryType::File;
  if (S_ISDIR(mode))
    return EntryType::Directory;
  if (S_ISLNK(mode))
    return EntryType::Symlink;
  return EntryType::Other;
}

// Kernels or sandboxes without statx: stat gives everything but the birth time.
vemra::expected<FileMetadata, std::error_code> read_with_stat(const std::string& path,
                                                              FollowLinks follow) {
  struct stat st {};
  int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0)
    return vemra::unexpected(std::error_code(errno, std::system_category()));
  FileMetadata meta;
  meta.type = type_of_mode(st.st_mode);
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.modified = unix_seconds(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  return meta;
}

} // namespace

std::int64_t unix_seconds(std::int64_t seconds, std::uint32_t nanoseconds) {
  // A time before 1970 is stored as a negative second count plus a positive fraction.
  if (seconds < 0 && nanoseconds > 0)
    return seconds + 1;
  return seconds;
}

vemra::expected<FileMetadata, std::error_code> LinuxFileMetadata::read(const std::string& path,
                                                                       FollowLinks follow) const {
  struct statx stx {};
  int flags = follow == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW;
  unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), flags, wanted, &stx) != 0) {
    if (errno == ENOSYS)
      return read_with_stat(path, follow);
    return vemra::unexpected(std::error_code(errno, std::system_category()));
  }
  FileMetadata meta;
  meta.type = type_of_mode(stx.stx_mode);
  meta.size = stx.stx_size;
  meta.modified = unix_seconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
  if ((stx.stx_mask & STATX_BTIME) != 0)
    meta.created = unix_seconds(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
  return meta;
}

} // namespace vemra::platform
