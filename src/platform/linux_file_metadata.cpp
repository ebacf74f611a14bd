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
vemra::expected<FileMetadata, std::error_code> read_with_stat(int dir_fd, const char* path,
                                                              int flags) {
  struct stat st {};
  if (::fstatat(dir_fd, path, &st, flags) != 0)
    return vemra::unexpected(std::error_code(errno, std::system_category()));
  FileMetadata meta;
  meta.type = type_of_mode(st.st_mode);
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.modified = unix_seconds(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  return meta;
}

// `path` relative to `dir_fd`, or absolute or relative to the working folder with AT_FDCWD.
vemra::expected<FileMetadata, std::error_code> read_at(int dir_fd, const char* path,
                                                       FollowLinks follow) {
  struct statx stx {};
  int flags = follow == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW;
  unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  if (::statx(dir_fd, path, flags, wanted, &stx) != 0) {
    if (errno == ENOSYS)
      return read_with_stat(dir_fd, path, flags);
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

} // namespace

std::int64_t unix_seconds(std::int64_t seconds, std::uint32_t nanoseconds) {
  // A time before 1970 is stored as a negative second count plus a positive fraction.
  if (seconds < 0 && nanoseconds > 0)
    return seconds + 1;
  return seconds;
}

vemra::expected<FileMetadata, std::error_code> LinuxFileMetadata::read(const std::string& path,
                                                                       FollowLinks follow) const {
  return read_at(AT_FDCWD, path.c_str(), follow);
}

// By name in the directory the walk holds open: the kernel resolves one component, not the whole
// path (on a rescan this look-up is most of the work per file). The name is the tail of the
// entry's path, so it ends with the path's terminating zero.
vemra::expected<FileMetadata, std::error_code>
LinuxFileMetadata::read_entry(const WalkEntry& entry, FollowLinks follow) const {
  std::string_view name = entry.name();
  if (entry.parent_fd < 0 || name.empty())
    return read(entry.path, follow);
  return read_at(entry.parent_fd, name.data(), follow);
}

} // namespace vemra::platform
