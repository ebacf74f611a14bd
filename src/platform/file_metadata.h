// The metadata of one file that the scanner compares with its stored row: type, size and times.
// The index takes a FileMetadataReader as an injected service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "platform/dir_walker.h"

namespace vemra::platform {

struct FileMetadata {
  EntryType type = EntryType::Other;
  std::uint64_t size = 0;
  // Last modification, whole seconds since 1970-01-01 UTC (sub-second parts cut toward zero).
  std::int64_t modified = 0;
  // Creation, in the same unit; none when the file system does not record it.
  std::optional<std::int64_t> created;
};

enum class FollowLinks { No, Yes };

class FileMetadataReader {
public:
  virtual ~FileMetadataReader() = default;
  virtual vemra::expected<FileMetadata, std::error_code> read(const std::string& path,
                                                              FollowLinks follow) const = 0;
  // The same as read(entry.path, follow) for an entry a walk has just yielded; a reader may look
  // it up through the walk's open directory instead.
  virtual vemra::expected<FileMetadata, std::error_code> read_entry(const WalkEntry& entry,
                                                                    FollowLinks follow) const {
    return read(entry.path, follow);
  }
};

} // namespace vemra::platform
