/*
 * Tags documents on one background thread and turns its progress into the status record that the
 * front end shows. A start checks the setting, claims `running` with a swap and launches the
 * thread, which goes through analysis_runner, run_analysis and end_analysis_run in that order.
 * Every report is first stored in AnalysisState; the status is then built from that stored report
 * together with fresh reads of the setting, the model files and the pending count. Whichever path
 * claims `running` has to clear it again, because a set flag turns away later starts.
 */
#include "app/analysis_worker.h"

#include <system_error>
#include <thread>

#include "analysis/analysis_store.h"
#include "analysis/categories.h"
#include "analysis/fetch.h"
#include "analysis/tagging_pass.h"
#include "app/app_state.h"
#include "app/events.h"
#include "base/app_error.h"
#include "index/library.h"

namespace vemra::app {

namespace {

// A download report at most every this many bytes, plus the final one; a tagging report every
// this many documents, plus the last. Each report is a status build.
constexpr std::uint64_t kDownloadReportBytes = 2'000'000;
constexpr std::uint32_t kTaggingReportEvery = 10;

// The phase shown: "off" while switched off; the stored phase while a worker runs; otherwise
// "failed" after a failed run and "idle" after anything else.
std::string shown_phase(bool enabled, bool running, std::string_view stored) {
  // The switch wins over a live worker: turned off in mid-run, the status reads "off" while the
  // stored phase may still be "tagging".
  if (!enabled)
    return std::string(phase::kOff);
  // Without a worker a stored "downloading" or "tagging" is stale, so only "failed" survives. The
  // initial "off" also shows as "idle" once the switch is on.
  if (!running)
    return std::string(stored == phase::kFailed ? phase::kFailed : phase::kIdle);
  return std::string(stored);
}

vemra::expected<void, std::string> start_detached_thread(std::function<void()> body) {
  try {
    // After the detach nobody joins this thread, so the body must own all it uses. The std::thread
    // constructor throws std::system_error when no thread can start, which becomes the error text
    // here.
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& e) {
    return vemra::unexpected(std::string(e.what()));
  }
}

void analysis_runner(const AnalysisContext& context);

} // namespace

void JsonForm<AnalysisStatus>::write(JsonWriter& w, const AnalysisStatus& v) {
  w.begin_object();
  write_member(w, "enabled", v.enabled);
  write_member(w, "modelReady", v.model_ready);
  write_member(w, "phase", v.phase);
  write_member(w, "done", v.done);
  write_member(w, "total", v.total);
  write_member(w, "pending", v.pending);
  write_member(w, "message", v.message);
  write_member(w, "modelName", v.model_name);
  write_member(w, "downloadBytes", v.download_bytes);
  w.end_object();
}

std::shared_ptr<const AnalysisServices> default_analysis_services() {
  // Never destroyed: detached watcher and analysis threads may still ask for it while the
  // process exits.
  static const auto* services = new std::shared_ptr<const AnalysisServices>([] {
    auto s = std::make_shared<AnalysisServices>();
    s->files.assign(std::begin(analysis::kModelFiles), std::end(analysis::kModelFiles));
    s->fetch = analysis::make_fetch(analysis::FetchOptions{});
    // The wrapper converts the loaded model into a pointer to the Embedder interface, the type
    // that the services promise, and passes a load error on unchanged.
    s->load_model = [](const std::filesystem::path& folder)
        -> vemra::expected<std::unique_ptr<analysis::Embedder>, std::string> {
      auto model = analysis::load_model(folder);
      if (!model)
        return vemra::unexpected(model.error());
      return std::unique_ptr<analysis::Embedder>(std::move(*model));
    };
    s->start_thread = &start_detached_thread;
    return std::shared_ptr<const AnalysisServices>(std::move(s));
  }());
  return *services;
}

bool analysis_enabled(index::Library& library) {
  auto value = analysis::get_setting(library, analysis::kAnalysisSetting);
  // Three things must hold: the read worked, a value is present, and it equals the "on" word
  // exactly.
  return value && *value && **value == analysis::kSettingOn;
}

AnalysisStatus build_analysis_status(AnalysisState& state, index::Library& library,
                                     const AnalysisServices& services) {
  AnalysisStatus status;
  status.enabled = analysis_enabled(library);
  // One copy serves phase, counts and message, so they all come from the same report even if the
  // worker stores a new one meanwhile.
  const AnalysisReport stored = state.status();
  status.phase = shown_phase(status.enabled, state.running.load(), stored.phase);
  status.done = stored.done;
  status.total = stored.total;
  status.message = stored.message;
  status.model_ready =
      analysis::model_files_ready(state.model_dir, services.files, *services.verification);
  auto pending = analysis::autotag_pending(library);
  // A failed count shows as 0 and does not fail the status.
  status.pending = pending ? *pending : 0;
  return status;
}

AnalysisStatus build_analysis_status(AnalysisState& state, index::Library& library) {
  return build_analysis_status(state, library, *default_analysis_services());
}

void report_analysis(AnalysisState& state, const shell::AppHandle& app, index::Library& library,
                     const AnalysisServices& services, std::string_view phase, std::uint64_t done,
                     std::uint64_t total, std::optional<std::string> message) {
  // Storing must come first, because the status sent below reads the report back from the state.
  // An empty message also wipes an earlier error text.
  state.store_status(AnalysisReport{phase, done, total, std::move(message)});
  emit_event(app, event::kAnalysisProgress, build_analysis_status(state, library, services));
}

void start_analysis(const AnalysisContext& context) {
  // Checked before the swap: returning here after claiming `running` would leave the flag set with
  // no worker to clear it.
  if (!analysis_enabled(*context.library))
    return;
  if (context.state->running.exchange(true))
    return; // the running worker sees new work through its own pass loop
  // The lambda copies the context, so its shared references keep the state, library and services
  // alive for as long as the thread runs.
  auto started = context.services->start_thread([context] { analysis_runner(context); });
  if (!started) {
    // Nothing else would ever clear the flag, and every later start would be refused.
    context.state->running.store(false);
    report_analysis(*context.state, context.app, *context.library, *context.services,
                    phase::kFailed, 0, 0, "Vemra could not start the analysis: " + started.error());
  }
}

void start_analysis(AppState& state, const shell::AppHandle& app) {
  start_analysis(state.analysis, state.db, state.cancel, app);
}

void start_analysis(std::shared_ptr<AnalysisState> analysis, std::shared_ptr<index::Library> db,
                    std::shared_ptr<std::atomic<bool>> cancel, shell::AppHandle app) {
  start_analysis(AnalysisContext{std::move(analysis), std::move(db), std::move(cancel),
                                 std::move(app), default_analysis_services()});
}

vemra::expected<void, std::string> run_analysis(const AnalysisContext& c) {
  AnalysisState& state = *c.state;
  index::Library& library = *c.library;
  const AnalysisServices& services = *c.services;
  auto report = [&](std::string_view phase, std::uint64_t done, std::uint64_t total) {
    report_analysis(state, c.app, library, services, phase, done, total, std::nullopt);
  };

  if (!analysis::model_files_ready(state.model_dir, services.files, *services.verification)) {
    report(phase::kDownloading, 0, 1);
    std::uint64_t last_reported = 0;
    auto download_progress = [&](std::uint64_t done, std::uint64_t total) {
      // The comparison is strict: after a report at 0, 2,000,000 bytes send nothing and 2,000,001
      // do. The last call, with done equal to total, reports whatever the distance.
      if (done == total || done - last_reported > kDownloadReportBytes) {
        last_reported = done;
        report(phase::kDownloading, done, total);
      }
      // False once the cancel flag is set, which is how the download learns of a stop.
      return !c.cancel->load();
    };
    if (auto downloaded = analysis::download_model(state.model_dir, services.files, services.fetch,
                                                   download_progress);
        !downloaded)
      return downloaded;
  }
  report(phase::kLoading, 0, 0);
  // The model and the prototypes live for this run only.
  auto model = services.load_model(state.model_dir);
  if (!model)
    return vemra::unexpected(model.error());
  auto prototypes = analysis::category_prototypes(**model);
  if (!prototypes)
    return vemra::unexpected(prototypes.error());
  auto tagging_progress = [&](std::uint32_t done, std::uint32_t total) {
    // With 25 documents this reports at 10, 20 and 25.
    if (done % kTaggingReportEvery == 0 || done == total)
      report(phase::kTagging, done, total);
  };
  // Documents may be queued while a pass runs, and starts made meanwhile are refused, so the
  // worker itself looks again after each pass.
  for (;;) {
    auto tagged =
        analysis::tag_pending_files(library, **model, *prototypes, *c.cancel, tagging_progress);
    if (!tagged)
      return vemra::unexpected(app_error_display(tagged.error()));
    // A cancelled run returns success, not an error, so the final phase is "idle".
    if (*tagged == 0 || c.cancel->load())
      return {};
    auto pending = analysis::autotag_pending(library);
    // A failed count ends the run like an empty queue; the tagging already done still counts as a
    // success.
    if (!pending || *pending == 0)
      return {};
  }
}

namespace {

// An exception leaving a thread's function ends the whole process, so both handlers turn it into
// an outcome. That way end_analysis_run is reached and `running` is cleared after a throw too.
void analysis_runner(const AnalysisContext& context) {
  vemra::expected<void, std::string> outcome;
  try {
    outcome = run_analysis(context);
  } catch (const std::exception& e) {
    outcome = vemra::unexpected("Vemra could not finish the analysis: " + std::string(e.what()));
  } catch (...) {
    outcome = vemra::unexpected(std::string("Vemra could not finish the analysis."));
  }
  end_analysis_run(context, outcome);
}

} // namespace

void end_analysis_run(const AnalysisContext& context,
                      const vemra::expected<void, std::string>& outcome) {
  // Cleared ahead of the try block, so a throwing report cannot leave it set, and ahead of the
  // last look for documents: a start request coming after this line can claim the flag itself.
  context.state->running.store(false);
  try {
    if (outcome) {
      report_analysis(*context.state, context.app, *context.library, *context.services,
                      phase::kIdle, 0, 0, std::nullopt);
    } else {
      report_analysis(*context.state, context.app, *context.library, *context.services,
                      phase::kFailed, 0, 0, outcome.error());
    }
    emit_event(context.app, event::kLibraryChanged, nullptr);
    // A start request that came after the last look for waiting documents found `running` still
    // set and was dropped: look once more now that it is clear, and start again for that work.
    if (outcome && !context.cancel->load()) {
      // Reached only after a successful, uncancelled run; restarting after an error could repeat a
      // lasting failure without end.
      auto pending = analysis::autotag_pending(*context.library);
      if (pending && *pending > 0)
        start_analysis(context);
    }
  } catch (...) {
    // Nothing escapes the worker thread.
  }
}

} // namespace vemra::app
