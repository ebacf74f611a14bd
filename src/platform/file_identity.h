// Which physical file a path reaches. Device and inode tell two paths for one file (a hard link,
// a bind mount, a folder reached through a link) apart from two copies of it, which size and
// content alone cannot. The index takes a FileIdentityReader as an injected service.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "platform/dir_walker.h"
#include "platform/file_metadata.h"

namespace vemra::platform {

// The file a path reaches now, and what it holds.
struct FileIdentity {
  EntryType type = EntryType::Other;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  // Last modification, whole seconds since 1970-01-01 UTC, cut as FileMetadata's is.
  std::int64_t modified = 0;

  // Whether both name one physical file.
  bool same_file_as(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

class FileIdentityReader {
public:
  virtual ~FileIdentityReader() = default;
  virtual vemra::expected<FileIdentity, std::error_code> identify(const std::string& path,
                                                                  FollowLinks follow) const = 0;
};

// stat or lstat; implemented in vemra-platform.
class LinuxFileIdentity final : public FileIdentityReader {
public:
  vemra::expected<FileIdentity, std::error_code> identify(const std::string& path,
                                                          FollowLinks follow) const override;
};

} // namespace vemra::platform
