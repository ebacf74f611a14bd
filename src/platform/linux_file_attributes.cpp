#include "platform/linux_file_system.h"

namespace vemra::platform {

std::uint32_t LinuxFileAttributes::attributes(const std::string&) const {
  return 0;
}

const FileSystem& linux_file_system() {
  static const LinuxDirWalker walker;
  static const LinuxFileMetadata metadata;
  static const LinuxFileAttributes attributes;
  static const FileSystem services{walker, metadata, attributes};
  return services;
}

} // namespace vemra::platform
