// The file-system services that the index's folder scan and folder survey take from their
// caller: the application passes the platform's own, tests may replace any of them.
#pragma once

#include "platform/dir_walker.h"
#include "platform/file_attributes.h"
#include "platform/file_metadata.h"

namespace vemra::platform {

struct FileSystem {
  const DirWalker& walker;
  const FileMetadataReader& metadata;
  const FileAttributeProvider& attributes;
};

} // namespace vemra::platform
