// The analysis worker and its status: the start rule (one atomic swap keeps the worker single),
// the worker's run (model files, model, prototypes, tagging passes until nothing waits), its
// throttled progress reports, and `AnalysisStatus`, the record the front end receives with every
// report ("analysis-progress") and from the analysis commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/embedding_model.h"
#include "analysis/model_files.h"
#include "app/analysis_state.h"
#include "app/json_writer.h"
#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::index {
class Library;
}

namespace vemra::app {

class AppState;

inline constexpr std::string_view kAnalysisModelName =
    "paraphrase-multilingual-MiniLM-L12-v2 (Apache 2.0)";

struct AnalysisStatus {
  bool enabled = false;
  bool model_ready = false; // "modelReady"
  std::string phase;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint32_t pending = 0;
  std::optional<std::string> message;
  std::string model_name = std::string(kAnalysisModelName);     // "modelName"
  std::uint64_t download_bytes = analysis::kModelDownloadBytes; // "downloadBytes"

  friend bool operator==(const AnalysisStatus&, const AnalysisStatus&) = default;
};

template <> struct JsonForm<AnalysisStatus> {
  static void write(JsonWriter& w, const AnalysisStatus& v);
};

// What a run takes from outside the process: where the model files come from and how they are
// checked, how the model is loaded, and how the worker thread is started. The application uses
// default_analysis_services(); tests serve the files from 127.0.0.1 and load a tiny model.
struct AnalysisServices {
  std::vector<analysis::ModelFile> files;
  analysis::FetchFn fetch;
  std::function<vemra::expected<std::unique_ptr<analysis::Embedder>, std::string>(
      const std::filesystem::path& folder)>
      load_model;
  // Runs the body on a new detached thread; the system's error text when none can start.
  std::function<vemra::expected<void, std::string>(std::function<void()> body)> start_thread;
  analysis::VerificationCache* verification = &analysis::shared_verification_cache();
};

std::shared_ptr<const AnalysisServices> default_analysis_services();

// The switch: the setting "analysis" is exactly "on". A failed read counts as off.
bool analysis_enabled(index::Library& library);

AnalysisStatus build_analysis_status(AnalysisState& state, index::Library& library,
                                     const AnalysisServices& services);
AnalysisStatus build_analysis_status(AnalysisState& state, index::Library& library);

// Stores the report, then sends the status built after it as "analysis-progress".
void report_analysis(AnalysisState& state, const shell::AppHandle& app, index::Library& library,
                     const AnalysisServices& services, std::string_view phase, std::uint64_t done,
                     std::uint64_t total, std::optional<std::string> message);

// The shared references a worker holds for its whole life.
struct AnalysisContext {
  std::shared_ptr<AnalysisState> state;
  std::shared_ptr<index::Library> library;
  std::shared_ptr<std::atomic<bool>> cancel;
  shell::AppHandle app;
  std::shared_ptr<const AnalysisServices> services;
};

// The start rule: nothing while the switch is off or a worker runs; otherwise a new worker.
void start_analysis(const AnalysisContext& context);
// The hook of scans, watchers and the analysis commands.
void start_analysis(AppState& state, const shell::AppHandle& app);
// The same for scan runs and folder rescans, which hold only these shared parts. It never blocks
// and reports nothing to its caller.
void start_analysis(std::shared_ptr<AnalysisState> analysis, std::shared_ptr<index::Library> db,
                    std::shared_ptr<std::atomic<bool>> cancel, shell::AppHandle app);

// The worker's steps; the error is the text the status shows.
vemra::expected<void, std::string> run_analysis(const AnalysisContext& context);

// The worker's last steps after its run: `running` cleared, the final report ("idle", or "failed"
// with the text), "library-changed", and a new start when documents are waiting by then.
void end_analysis_run(const AnalysisContext& context,
                      const vemra::expected<void, std::string>& outcome);

} // namespace vemra::app
