#include "app/folder_watchers.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/analysis_worker.h"
#include "app/events.h"
#include "index/folders.h"
#include "index/scanner.h"

namespace vemra::app {

using Clock = std::chrono::steady_clock;

void watch_folder(AppState& state, const shell::AppHandle& app, std::int64_t folder_id,
                  const BackgroundServices& services) {
  WatchContext context{folder_id, app, state.analysis, state.db, state.cancel, services};
  auto watcher = start_watcher(*state.db, folder_id, context);
  if (!watcher)
    return;
  const std::string watched_path = (*watcher)->path;
  const std::shared_ptr<void> stored = *watcher;
  std::shared_ptr<void> replaced;
  std::shared_ptr<void> taken;
  {
    std::lock_guard lock(state.watchers.mutex);
    replaced = std::exchange(state.watchers.by_folder[folder_id], std::move(*watcher));
  }
  // remove_folder may have run between the look-up above and the store: its remove_watcher
  // found nothing to take, and this watcher would outlive its folder. Looked at again with the
  // map unlocked; remove_folder takes the watcher once more after its delete, so whichever comes
  // last, no watcher stays behind for a folder that is gone. Ids are used again, so a folder
  // added since under the same id is another folder: this watcher, at the old path, goes too
  // (unless a watcher of the new folder has taken its place), and the folder monitor starts the
  // new folder's own.
  const auto now = index::folder_by_id(*state.db, folder_id);
  if (!now) {
    remove_watcher(state, folder_id);
  } else if (now->path != watched_path) {
    std::lock_guard lock(state.watchers.mutex);
    auto it = state.watchers.by_folder.find(folder_id);
    if (it != state.watchers.by_folder.end() && it->second == stored) {
      taken = std::move(it->second);
      state.watchers.by_folder.erase(it);
    }
  }
  // Dropped here, with the map unlocked: stopping a watch waits for its thread.
}

void remove_watcher(AppState& state, std::int64_t folder_id) {
  std::shared_ptr<void> removed;
  {
    std::lock_guard lock(state.watchers.mutex);
    auto it = state.watchers.by_folder.find(folder_id);
    if (it == state.watchers.by_folder.end())
      return;
    removed = std::move(it->second);
    state.watchers.by_folder.erase(it);
  }
}

bool has_watcher(AppState& state, std::int64_t folder_id) {
  std::lock_guard lock(state.watchers.mutex);
  return state.watchers.by_folder.contains(folder_id);
}

vemra::expected<std::shared_ptr<FolderWatcher>, AppError>
start_watcher(index::Library& library, std::int64_t folder_id, const WatchContext& context) {
  auto folder = index::folder_by_id(library, folder_id);
  if (!folder)
    return vemra::unexpected(std::move(folder).error());

  auto channel = std::make_shared<ChangeChannel>();
  // The handler owns the sending end: when the watch is dropped, the channel closes.
  auto sender = std::make_shared<ChangeSender>(channel);
  // A watcher error (a folder below that could not be watched) triggers no rescan: nothing is
  // known to have changed.
  auto watch = context.services.watch(folder->path,
                                      [sender](platform::WatchNotice notice, const std::string&) {
                                        if (notice != platform::WatchNotice::Error)
                                          sender->send();
                                      });
  sender.reset();
  if (!watch)
    return vemra::unexpected(AppError::io(folder->path, std::move(watch).error()));

  auto started =
      context.services.start_thread([channel, context] { watch_debounce(*channel, context); });
  if (!started) {
    return vemra::unexpected(AppError::io(folder->path, "the watcher's thread could not start (" +
                                                            started.error() + ")"));
  }
  return std::make_shared<FolderWatcher>(FolderWatcher{std::move(*watch), folder->path});
}

bool wait_for_burst(ChangeChannel& channel, DebounceTimings timings) {
  if (channel.receive() == ChangeChannel::Received::Closed)
    return false;
  const Clock::time_point latest = Clock::now() + timings.longest;
  Clock::time_point deadline = std::min(Clock::now() + timings.quiet, latest);
  // A closed channel ends the window at once; the last rescan still runs.
  while (channel.receive_until(deadline) == ChangeChannel::Received::Message) {
    const Clock::time_point now = Clock::now();
    if (now >= latest)
      break;
    deadline = std::min(now + timings.quiet, latest);
  }
  return true;
}

void watch_debounce(ChangeChannel& channel, const WatchContext& context, DebounceTimings timings) {
  // Changes made during a rescan wait in the channel and lead to one more rescan after it.
  for (;;) {
    bool burst = false;
    if (!run_guarded([&] { burst = wait_for_burst(channel, timings); }) || !burst)
      return;
    rescan_folder(context);
  }
}

void rescan_folder(const WatchContext& c) {
  // The rescan's own stop flag: never set, so a rescan always finishes.
  const std::atomic<bool> stop{false};
  bool scanned = false;
  run_guarded(
      [&] { scanned = index::scan_folder(*c.db, c.folder_id, stop, *c.services.fs).has_value(); });
  if (!scanned)
    return;
  run_guarded([&] {
    (void)index::extract_pending_quiet(*c.db, kScanExtractLimits, stop, c.services.extract);
  });
  run_guarded([&] { emit_event(c.app, event::kLibraryChanged, nullptr); });
  run_guarded([&] { start_analysis(c.analysis, c.db, c.cancel, c.app); });
}

} // namespace vemra::app
