// The Linux implementations of the file-system services of platform/file_system.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"

namespace vemra::platform {

// Walks with at most `max_open` directory handles open at once: going deeper than that reads the
// rest of the oldest open listing into memory and closes it, so that a deep tree cannot use up
// the process's descriptors.
class LinuxDirWalker final : public DirWalker {
public:
  static constexpr std::size_t kDefaultMaxOpen = 10;

  explicit LinuxDirWalker(std::size_t max_open = kDefaultMaxOpen);
  bool can_list(const std::string& path) const override;
  std::unique_ptr<DirWalk> walk(const std::string& root) const override;

private:
  std::size_t max_open_;
};

// Size and modification time from statx (stat where statx is missing); the creation time is
// statx's birth time when the file system records one, none otherwise.
class LinuxFileMetadata final : public FileMetadataReader {
public:
  vemra::expected<FileMetadata, std::error_code> read(const std::string& path,
                                                      FollowLinks follow) const override;
  vemra::expected<FileMetadata, std::error_code> read_entry(const WalkEntry& entry,
                                                            FollowLinks follow) const override;
};

// Linux files carry none of the attribute bits the library looks at.
class LinuxFileAttributes final : public FileAttributeProvider {
public:
  std::uint32_t attributes(const std::string& path) const override;
};

// Whole seconds since 1970 from a time split into seconds and nanoseconds, cut toward zero, so
// that 1.5 s before 1970 gives -1 as 1.5 s after gives 1.
std::int64_t unix_seconds(std::int64_t seconds, std::uint32_t nanoseconds);

// The three services above, made once for the process.
const FileSystem& linux_file_system();

} // namespace vemra::platform
