// The platform services that the asynchronous commands hand their jobs to: the file system of the
// folder surveys, the trash and file identities of duplicate removal, and the attributes and
// metadata of cloud files. The commands take the platform's own unless a value of this type is
// managed by the shell (tests put cloud placeholders, which Linux has none of, there).
#pragma once

#include <memory>

#include "index/cloud.h"
#include "index/duplicates.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "shell/shell.h"

namespace vemra::app {

struct DesktopServices {
  const platform::FileSystem* files = nullptr;
  const platform::FileIdentityReader* identity = nullptr;
  // Takes a removed duplicate into the user's trash.
  index::Remover remover;
  const platform::FileMetadataReader* metadata = nullptr;
  const platform::FileAttributeProvider* attributes = nullptr;
  // Frees a cloud file's local copy; none on this platform.
  const platform::ProcessRunner* cloud_runner = nullptr;

  index::CloudServices cloud() const { return {*metadata, *attributes, cloud_runner}; }
};

// The platform's own services, made once for the process.
const DesktopServices& platform_services();

// The managed services, or the platform's own while none are managed.
std::shared_ptr<const DesktopServices> desktop_services(const shell::AppHandle& app);

} // namespace vemra::app
