#include "app/folder_monitor.h"

#include <algorithm>
#include <string>
#include <thread>

#include "app/events.h"
#include "app/folder_watchers.h"
#include "app/scan_run.h"
#include "index/folders.h"
#include "index/scanner.h"

namespace vemra::app {

namespace {

// The library's folders with their counts; a failed query gives no folders, failed counts no rows.
struct FolderFacts {
  std::vector<index::Folder> folders;
  std::vector<index::FolderCount> counts;

  const index::FolderCount* count_of(std::int64_t id) const {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [id](const index::FolderCount& c) { return c.folder_id == id; });
    return it == counts.end() ? nullptr : &*it;
  }
};

FolderFacts read_facts(index::Library& library) {
  FolderFacts facts;
  if (auto folders = index::all_folders(library))
    facts.folders = std::move(*folders);
  if (auto counts = index::folder_counts(library))
    facts.counts = std::move(*counts);
  return facts;
}

struct Candidate {
  std::int64_t id = 0;
  std::string path;
  bool unavailable = false;
};

// With the watcher lock held: whether the folder is to be restarted, as far as the state says.
bool needs_restart(const AppState& state, const Candidate& c) {
  return c.unavailable || !state.watchers.by_folder.contains(c.id);
}

} // namespace

std::vector<std::int64_t> folders_gone_offline(AppState& state,
                                               const BackgroundServices& services) {
  const FolderFacts facts = read_facts(*state.db);
  std::vector<std::int64_t> gone;
  for (const index::Folder& folder : facts.folders) {
    const index::FolderCount* count = facts.count_of(folder.id);
    if (count && count->files > 0 && !count->unavailable &&
        !services.fs->walker.can_list(folder.path))
      gone.push_back(folder.id);
  }
  return gone;
}

std::vector<std::int64_t> folders_to_restart(AppState& state, const BackgroundServices& services) {
  const FolderFacts facts = read_facts(*state.db);
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(state.watchers.mutex);
    for (const index::Folder& folder : facts.folders) {
      const index::FolderCount* count = facts.count_of(folder.id);
      Candidate c{folder.id, folder.path, count && count->unavailable};
      if (needs_restart(state, c))
        candidates.push_back(std::move(c));
    }
  }
  // Listing may block for as long as an unresponsive drive takes: no lock is held.
  std::erase_if(candidates,
                [&](const Candidate& c) { return !services.fs->walker.can_list(c.path); });

  std::vector<std::int64_t> restart;
  std::lock_guard lock(state.watchers.mutex);
  // A watcher started meanwhile (the folder was added again) takes the folder off the list.
  for (const Candidate& c : candidates) {
    if (needs_restart(state, c))
      restart.push_back(c.id);
  }
  return restart;
}

void FolderMonitor::pass(const shell::AppHandle& app) {
  std::shared_ptr<AppState> state = app.try_state<AppState>();
  if (!state)
    return;

  const std::vector<std::int64_t> gone = folders_gone_offline(*state, services_);
  for (std::int64_t id : gone) {
    // A root that cannot be listed has its present documents marked unavailable by the scan.
    run_guarded([&] { (void)index::scan_folder(*state->db, id, *state->cancel, *services_.fs); });
  }
  if (!gone.empty())
    emit_event(app, event::kLibraryChanged, nullptr);

  const std::vector<std::int64_t> restart = folders_to_restart(*state, services_);
  std::erase_if(restarted_, [&](std::int64_t id) {
    return std::find(restart.begin(), restart.end(), id) == restart.end();
  });
  for (std::int64_t id : restart) {
    if (!restarted_.insert(id).second)
      continue;
    start_scan(*state, app, ScanScope::one_folder(id), services_);
    watch_folder(*state, app, id, services_);
  }
}

void folder_monitor(const shell::AppHandle& app, const BackgroundServices& services) {
  FolderMonitor monitor(services);
  for (;;) {
    std::this_thread::sleep_for(kMonitorPeriod);
    run_guarded([&] { monitor.pass(app); });
  }
}

} // namespace vemra::app
