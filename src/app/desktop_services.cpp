/*
 * Builds one process-wide set of service pointers on first use and hands it out, except where the
 * shell manages a set of its own, which then wins.
 */
#include "app/desktop_services.h"

#include "platform/linux_file_system.h"
#include "platform/trash.h"

namespace vemra::app {

const DesktopServices& platform_services() {
  // Static because the services below keep its address for the rest of the process.
  static const platform::LinuxFileIdentity identity;
  static const DesktopServices services = [] {
    const platform::FileSystem& files = platform::linux_file_system();
    DesktopServices s;
    s.files = &files;
    s.identity = &identity;
    s.remover = platform::trash_file;
    s.metadata = &files.metadata;
    s.attributes = &files.attributes;
    return s;
  }();
  return services;
}

std::shared_ptr<const DesktopServices> desktop_services(const shell::AppHandle& app) {
  if (auto managed = app.try_state<DesktopServices>())
    return managed;
  // The platform's own live for the process: a handle that owns nothing.
  return std::shared_ptr<const DesktopServices>(std::shared_ptr<void>(), &platform_services());
}

} // namespace vemra::app
