/*
 * Fills a FileIdentity from a single stat call: the kind of entry, its device and inode numbers,
 * its size and its modified time. A failed call returns errno as the error.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_identity.h"
#include "platform/linux_file_system.h"

namespace vemra::platform {

vemra::expected<FileIdentity, std::error_code>
LinuxFileIdentity::identify(const std::string& path, FollowLinks follow) const {
  struct stat st {};
  // lstat describes a link itself, so Symlink can come out only when links are not followed.
  int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0)
    return vemra::unexpected(std::error_code(errno, std::system_category()));
  FileIdentity id;
  // A socket, pipe or device matches no branch and keeps the type a new FileIdentity starts with.
  if (S_ISREG(st.st_mode))
    id.type = EntryType::File;
  else if (S_ISDIR(st.st_mode))
    id.type = EntryType::Directory;
  else if (S_ISLNK(st.st_mode))
    id.type = EntryType::Symlink;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  // The same cut as the scanner's metadata, so a stored modified time compares equal.
  id.modified = unix_seconds(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  return id;
}

} // namespace vemra::platform
