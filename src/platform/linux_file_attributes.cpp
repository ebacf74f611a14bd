#include "platform/linux_file_system.h"

namespace vemra::platform {

std::uint32_t LinuxFileAttributes::attributes(const std::string&) const {
  return 0;
}

const FileSystem& linux_file_system() {
  // Never destroyed: detached threads (the folder monitor, watchers, scans) may still use the
  // services while the process exits and runs its static destructors.
  static const LinuxDirWalker* walker = new LinuxDirWalker;
  static const LinuxFileMetadata* metadata = new LinuxFileMetadata;
  static const LinuxFileAttributes* attributes = new LinuxFileAttributes;
  static const FileSystem* services = new FileSystem{*walker, *metadata, *attributes};
  return *services;
}

} // namespace vemra::platform
