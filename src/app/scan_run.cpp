#include "app/scan_run.h"

#include <string>

#include "app/analysis_worker.h"
#include "app/events.h"
#include "base/app_error.h"
#include "base/trace.h"
#include "index/scanner.h"

namespace vemra::app {

namespace {

// The reload that follows every step of a run that changed what the front end shows.
constexpr std::uint32_t kReloadEvery = 100;

// The scan of the run's scope: none on success, else the text Activity shows.
std::optional<std::string> scan_scope(const ScanContext& c) {
  std::optional<AppError> failure;
  const bool finished = run_guarded([&] {
    if (c.scope.folder) {
      auto scanned = index::scan_folder(*c.db, *c.scope.folder, *c.cancel, *c.services.fs);
      if (!scanned)
        failure = std::move(scanned).error();
    } else {
      // The per-folder statistics are not used.
      auto scanned = index::scan_all(*c.db, *c.cancel, *c.services.fs);
      if (!scanned)
        failure = std::move(scanned).error();
    }
  });
  if (!finished)
    return std::string(kScanFailedPrefix) + std::string(kUnexpectedFailure);
  if (failure)
    return std::string(kScanFailedPrefix) + app_error_display(*failure);
  return std::nullopt;
}

// The extraction pass with progress: none on success, else the text Activity shows.
std::optional<std::string> read_queued(const ScanContext& c) {
  std::optional<AppError> failure;
  const bool finished = run_guarded([&] {
    auto read = index::extract_pending(
        *c.db, kScanExtractLimits, *c.cancel,
        [&c](std::uint32_t done, std::uint32_t total) {
          extract_progress(*c.activity, c.app, done, total);
        },
        c.services.extract);
    if (!read)
      failure = std::move(read).error();
  });
  if (!finished)
    return std::string(kReadFailedPrefix) + std::string(kUnexpectedFailure);
  if (failure)
    return std::string(kReadFailedPrefix) + app_error_display(*failure);
  return std::nullopt;
}

} // namespace

void extract_progress(SharedActivity& activity, const shell::AppHandle& app, std::uint32_t done,
                      std::uint32_t total) {
  report_progress(activity, app, done, total);
  if (done != 0 && done % kReloadEvery == 0)
    emit_event(app, event::kLibraryChanged, nullptr);
}

void scan_thread(const ScanContext& c) {
  // Each step runs whatever became of the steps before it; the documents queued earlier are read
  // even when this scan failed.
  std::optional<std::string> scan_failure;
  {
    TraceSpan span("scan folders");
    scan_failure = scan_scope(c);
  }
  run_guarded([&] {
    if (scan_failure)
      report_error(*c.activity, c.app, std::move(*scan_failure));
  });
  run_guarded([&] { scan_finished(*c.activity, c.app); });
  run_guarded([&] { emit_event(c.app, event::kLibraryChanged, nullptr); });

  std::optional<std::string> read_failure;
  {
    TraceSpan span("scan read queued");
    read_failure = read_queued(c);
  }
  run_guarded([&] {
    if (read_failure)
      report_error(*c.activity, c.app, std::move(*read_failure));
  });
  run_guarded([&] { report_progress(*c.activity, c.app, 0, 0); });
  run_guarded([&] { emit_event(c.app, event::kLibraryChanged, nullptr); });
  trace("scan analysis start");
  run_guarded([&] { start_analysis(c.analysis, c.db, c.cancel, c.app); });
}

void start_scan(AppState& state, const shell::AppHandle& app, ScanScope scope,
                const BackgroundServices& services) {
  scan_started(*state.activity, app);
  auto context = std::make_shared<ScanContext>(
      ScanContext{scope, app, state.db, state.cancel, state.activity, state.analysis, services});
  auto started = services.start_thread([context] { scan_thread(*context); });
  if (!started) {
    // `scanning` was raised already: without its thread the run must still end, or the front
    // end would show a scan that never finishes.
    report_error(*state.activity, app,
                 std::string(kScanFailedPrefix) + "the scan could not start (" + started.error() +
                     ").");
    scan_finished(*state.activity, app);
  }
}

} // namespace vemra::app
