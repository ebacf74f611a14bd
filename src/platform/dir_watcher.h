// The recursive directory-change watcher that keeps each library folder's index current: it
// reports that something changed below a folder (not what), and the application rescans.
// Dropping the watcher stops it; its handler is never called again once the destructor returns.
// However many watchers run, they share one system watch instance and one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"

namespace vemra::platform {

enum class WatchNotice {
  Change,   // a file or folder below the root was created, written, renamed, deleted or touched
  Overflow, // the system dropped changes: anything may have changed
  Error,    // a folder below the root could not be watched (a system limit): changes there go
            // unseen until the watcher is started again
};

// Called on the watchers' shared thread, once per change, with the path that changed (the root
// for an overflow, the folder left unwatched for an error). It must return quickly, since every
// other watcher waits meanwhile, and must not drop the watcher that calls it.
using WatchHandler = std::function<void(WatchNotice notice, const std::string& path)>;

class DirWatcher {
public:
  virtual ~DirWatcher() = default;
};

struct WatchOptions {
  // Most folders one watcher watches; 0 leaves the limit to the system. Reaching either limit
  // while the watch starts fails it with the same text.
  std::size_t max_folders = 0;
};

// The text of a failure to start because the system's limit of watched folders is reached.
inline constexpr std::string_view kWatchLimitText =
    "the system's limit of watched folders is reached (raise fs.inotify.max_user_watches)";
// The text of a failure to start because the user's processes hold all the system's watch
// instances allowed them (the process needs one for all its watchers).
inline constexpr std::string_view kWatchInstancesText =
    "the system's limit of folder watch instances is reached (raise "
    "fs.inotify.max_user_instances)";

// Watches `root` (links followed for the root only) and every folder below it, including folders
// created or moved in later. Fails with the system's reason when the root cannot be watched or a
// watch limit is reached on the way; a limit reached later, for a folder created or moved in, is
// reported to the handler as an Error.
vemra::expected<std::unique_ptr<DirWatcher>, std::string>
watch_tree(const std::string& root, WatchHandler handler, WatchOptions options = {});

} // namespace vemra::platform
