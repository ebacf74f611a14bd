// Folder watchers: while the application runs, every library folder has a recursive watch and a
// debounce thread that waits until the changes pause, then rescans that one folder quietly (no
// Activity, no errors shown), reads what the rescan queued, tells the front end to reload and
// asks the analysis worker to catch up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/analysis_state.h"
#include "app/app_state.h"
#include "app/change_channel.h"
#include "app/services.h"
#include "base/app_error.h"
#include "platform/dir_watcher.h"
#include "shell/shell.h"

namespace vemra::app {

// When a burst of changes ends: `quiet` after its last change, but never later than `longest`
// after its first, so that a file rewritten without pause (a log, a download) still gets its
// folder rescanned.
struct DebounceTimings {
  std::chrono::milliseconds quiet{400};
  std::chrono::milliseconds longest{5000};
};
inline constexpr DebounceTimings kDebounceTimings{};

// A running watcher as the state's watcher map holds it; dropping it stops the watch, which closes
// the channel, and the debounce thread ends on its own.
struct FolderWatcher {
  std::unique_ptr<platform::DirWatcher> watch;
  std::string path; // the folder's path when the watch began
};

// What the debounce thread owns: the folder, the application handle, the state's shared handles.
struct WatchContext {
  std::int64_t folder_id = 0;
  shell::AppHandle app;
  std::shared_ptr<AnalysisState> analysis;
  std::shared_ptr<index::Library> db;
  std::shared_ptr<std::atomic<bool>> cancel;
  BackgroundServices services;
};

// Starts the folder's watcher and stores it in the map (replacing and stopping an earlier one).
// A watcher that cannot start is dropped quietly: the folder monitor notices the folder without
// one.
void watch_folder(AppState& state, const shell::AppHandle& app, std::int64_t folder_id,
                  const BackgroundServices& services = system_services());

// Takes the folder's watcher out of the map (if it has one) and stops it.
void remove_watcher(AppState& state, std::int64_t folder_id);

// Whether the map holds a watcher for the folder.
bool has_watcher(AppState& state, std::int64_t folder_id);

// Watches the folder's path and starts its debounce thread. Fails with the look-up's error for a
// folder not in the library, or with Io (the folder's path, the watcher's reason) when the path
// cannot be watched or the thread cannot start; then nothing runs.
vemra::expected<std::shared_ptr<FolderWatcher>, AppError>
start_watcher(index::Library& library, std::int64_t folder_id, const WatchContext& context);

// Waits for the next burst of changes and for its end. False when the channel closed first.
bool wait_for_burst(ChangeChannel& channel, DebounceTimings timings = kDebounceTimings);

// The debounce thread: one quiet rescan after each burst, until the channel closes.
void watch_debounce(ChangeChannel& channel, const WatchContext& context,
                    DebounceTimings timings = kDebounceTimings);

// One quiet rescan: scan the folder; only when that succeeded, read what it queued (a failure is
// dropped), send "library-changed" and start the analysis.
void rescan_folder(const WatchContext& context);

} // namespace vemra::app
