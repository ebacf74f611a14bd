// The folder monitor: one thread that every five seconds rescans folders that have just become
// unreachable (so their documents show as unavailable) and restarts, with a scan run and a new
// watcher, folders that are reachable again or have no watcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "app/app_state.h"
#include "app/services.h"
#include "shell/shell.h"

namespace vemra::app {

// How often the monitor looks; it bounds how late a drive that comes or goes is noticed.
inline constexpr std::chrono::seconds kMonitorPeriod{5};

// Folders whose documents are recorded as available (files > 0, none unavailable) but whose path
// cannot be listed now, in path order. A failed query counts as no folders (or no counts).
std::vector<std::int64_t> folders_gone_offline(AppState& state, const BackgroundServices& services);

// Folders with unavailable documents or no watcher whose path can be listed now, in path order.
// The candidates are taken under the watcher lock, listed without it (a hung mount must not hold
// up add_folder and remove_folder), and checked under it again.
std::vector<std::int64_t> folders_to_restart(AppState& state, const BackgroundServices& services);

// One look of the monitor, with the folders it restarted and that have stayed on the restart list
// since (so that a folder is restarted once, not every pass).
class FolderMonitor {
public:
  explicit FolderMonitor(BackgroundServices services) : services_(std::move(services)) {}

  // Finds the state through the handle (nothing happens while none is managed), rescans the
  // folders gone offline ("library-changed" once when there were any), then restarts the
  // folders to restart that it has not restarted yet.
  void pass(const shell::AppHandle& app);

  const std::set<std::int64_t>& restarted() const { return restarted_; }

private:
  BackgroundServices services_;
  std::set<std::int64_t> restarted_;
};

// The monitor thread's body: a pass every kMonitorPeriod, for ever.
void folder_monitor(const shell::AppHandle& app, const BackgroundServices& services);

} // namespace vemra::app
