// Scan runs: bring the library up to date with the disk for one folder or all of them, read the
// documents the scan queued, and ask the analysis worker to catch up, on a thread of its own. The
// run shows in Activity ("activity-progress") and tells the front end to reload
// ("library-changed") after its scan, after every 100th document read and after its pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "app/analysis_state.h"
#include "app/app_state.h"
#include "app/services.h"
#include "shell/shell.h"

namespace vemra::app {

// What one run covers: every library folder (none), or one folder by id.
struct ScanScope {
  std::optional<std::int64_t> folder;

  static ScanScope all() { return {}; }
  static ScanScope one_folder(std::int64_t id) { return {id}; }
};

// What the run's thread owns: the scope, the application handle and the shared handles of the
// state (never the state itself).
struct ScanContext {
  ScanScope scope;
  shell::AppHandle app;
  std::shared_ptr<index::Library> db;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<SharedActivity> activity;
  std::shared_ptr<AnalysisState> analysis;
  BackgroundServices services;
};

// The failure texts of a run, as Activity shows them.
inline constexpr std::string_view kScanFailedPrefix = "Vemra could not scan the folder: ";
inline constexpr std::string_view kReadFailedPrefix = "Vemra could not read the documents: ";
inline constexpr std::string_view kUnexpectedFailure = "something unexpected went wrong.";

// Raises `scanning` (on this thread, so an activity_status right after shows it), then starts
// the run's thread. When no thread can start, the error is reported and `scanning` lowered again.
void start_scan(AppState& state, const shell::AppHandle& app, ScanScope scope,
                const BackgroundServices& services = system_services());

// The run itself: scan, report, lower `scanning`, "library-changed", the extraction pass,
// clear the read counters, "library-changed", the analysis start. Nothing escapes it.
void scan_thread(const ScanContext& context);

// The extraction pass's progress: the counters, and "library-changed" after every 100th document.
void extract_progress(SharedActivity& activity, const shell::AppHandle& app, std::uint32_t done,
                      std::uint32_t total);

} // namespace vemra::app
