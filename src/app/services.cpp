#include "app/services.h"

#include "app/app_state.h"
#include "app/folder_monitor.h"
#include "app/folder_watchers.h"
#include "app/scan_run.h"
#include "app/thread_start.h"
#include "extract/extract.h"
#include "index/folders.h"
#include "platform/linux_file_system.h"

namespace vemra::app {

const BackgroundServices& system_services() {
  // Never destroyed, for the same reason as the file system services: detached threads hold it.
  static const BackgroundServices& services = *new BackgroundServices{
      // The process's file system services live as long as the process.
      std::shared_ptr<const platform::FileSystem>(&platform::linux_file_system(),
                                                  [](const platform::FileSystem*) {}),
      [](const std::filesystem::path& path, extract::ExtractLimits limits) {
        return extract::extract_file(path, limits);
      },
      [](std::function<void()> body) {
        return start_detached(kWorkerThreadStack, std::move(body));
      },
      [](const std::string& root, platform::WatchHandler handler) {
        return platform::watch_tree(root, std::move(handler));
      }};
  return services;
}

void start_services(AppState& state, const shell::AppHandle& app,
                    const BackgroundServices& services) {
  // The watchers first, so that a change made while the first scan runs is not missed.
  if (auto folders = index::all_folders(*state.db)) {
    for (const index::Folder& folder : *folders)
      watch_folder(state, app, folder.id, services);
  }
  start_scan(state, app, ScanScope::all(), services);
  // Nothing to report when the monitor cannot start: every folder is watched and scanned all the
  // same, only drives that come and go are noticed no more.
  (void)services.start_thread([app, services] { folder_monitor(app, services); });
}

} // namespace vemra::app
