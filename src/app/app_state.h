// AppState, the one record that commands and background workers share for the life of the
// process, and Activity, the scan and extraction progress that the front end shows, with its four
// updates. Each update changes the record under its lock, then sends a copy as the event
// "activity-progress" after the lock is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/analysis_state.h"
#include "app/events.h"
#include "shell/shell.h"

namespace vemra::index {
class Library;
}

namespace vemra::app {

struct Activity {
  std::uint32_t scanning = 0;       // scan runs in their scan phase
  std::uint32_t read_done = 0;      // "readDone": documents the running extraction pass finished
  std::uint32_t read_total = 0;     // "readTotal": documents it found queued; 0 when none reported
  std::optional<std::string> error; // the last background error

  friend bool operator==(const Activity&, const Activity&) = default;
};

// Activity behind its mutex, shared by reference count.
struct SharedActivity {
  std::mutex mutex; // held only to change or copy the record
  Activity value;
};

// Directory-change watchers by folder id. An entry owns its watcher: dropping it stops the watch.
struct Watchers {
  std::mutex mutex;
  std::map<std::int64_t, std::shared_ptr<void>> by_folder;
};

class AppState {
public:
  // Moves the opened library in, builds the analysis state for the data folder, a zeroed Activity,
  // a clear stop flag and an empty watcher map. Cannot fail.
  AppState(std::shared_ptr<index::Library> library, std::filesystem::path data_dir);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::filesystem::path data_dir;
  const std::shared_ptr<index::Library> db;
  const std::shared_ptr<AnalysisState> analysis;
  const std::shared_ptr<SharedActivity> activity;
  // Handed to every scan, extraction pass and analysis run; nothing in the system sets it.
  const std::shared_ptr<std::atomic<bool>> cancel;
  Watchers watchers;
};

// A copy of the record, taken under its lock (the whole work of "activity_status").
Activity activity_snapshot(SharedActivity& activity);

// A scan run began: scanning + 1, error cleared.
void scan_started(SharedActivity& activity, const shell::AppHandle& app);
// A scan phase ended: scanning - 1, but never below 0.
void scan_finished(SharedActivity& activity, const shell::AppHandle& app);
// Extraction progress: done and total when done < total, else both 0.
void report_progress(SharedActivity& activity, const shell::AppHandle& app, std::uint32_t done,
                     std::uint32_t total);
// The last background error (the counters stay).
void report_error(SharedActivity& activity, const shell::AppHandle& app, std::string text);

} // namespace vemra::app
