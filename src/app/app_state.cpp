/*
 * Sets up the state shared by commands and workers, and sends each change of the activity record
 * along one path. The scan and report functions differ only in the small change they hand to
 * `update`, which applies it under the lock and then emits the copy.
 */
#include "app/app_state.h"

#include "app/ipc_records.h"
#include "app/json_writer.h"

namespace vemra::app {

// `data_dir` is declared first and so initialised first; `analysis` must read the member, as `dir`
// has been moved from by then.
AppState::AppState(std::shared_ptr<index::Library> library, std::filesystem::path dir)
    : data_dir(std::move(dir)), db(std::move(library)),
      analysis(std::make_shared<AnalysisState>(data_dir)),
      activity(std::make_shared<SharedActivity>()),
      cancel(std::make_shared<std::atomic<bool>>(false)) {}

Activity activity_snapshot(SharedActivity& activity) {
  std::lock_guard lock(activity.mutex);
  return activity.value;
}

namespace {

// Changes the record under the lock, then sends the copy with no lock held. A failure to send is
// ignored: the record keeps its new value.
template <class Change>
void update(SharedActivity& activity, const shell::AppHandle& app, Change change) {
  Activity copy;
  {
    std::lock_guard lock(activity.mutex);
    // Runs with the mutex held, which is not recursive: a change must not call back into these
    // functions.
    change(activity.value);
    copy = activity.value;
  }
  emit_event(app, event::kActivityProgress, copy);
}

} // namespace

void scan_started(SharedActivity& activity, const shell::AppHandle& app) {
  update(activity, app, [](Activity& a) {
    ++a.scanning;
    a.error.reset();
  });
}

void scan_finished(SharedActivity& activity, const shell::AppHandle& app) {
  update(activity, app, [](Activity& a) {
    // The counter is unsigned, so an unmatched finish would otherwise wrap from 0 to 4294967295.
    if (a.scanning > 0)
      --a.scanning;
  });
}

void report_progress(SharedActivity& activity, const shell::AppHandle& app, std::uint32_t done,
                     std::uint32_t total) {
  update(activity, app, [done, total](Activity& a) {
    // 3 of 10 is stored as it is; 10 of 10 and 0 of 0 both reset the pair to 0.
    if (done < total) {
      a.read_done = done;
      a.read_total = total;
    } else {
      a.read_done = 0;
      a.read_total = 0;
    }
  });
}

void report_error(SharedActivity& activity, const shell::AppHandle& app, std::string text) {
  update(activity, app, [&text](Activity& a) { a.error = std::move(text); });
}

} // namespace vemra::app
