/*
 * Connects the user interface's commands to the automatic categories: reading the status,
 * switching the analysis on or off, running it again and listing its results. The commands that
 * change something first write to the database, then start the worker, and answer with a freshly
 * built status. Status, switch and rerun each exist in two forms, one taking the services as an
 * argument and one that passes the default services to it; the table registers the second.
 */
#include "app/analysis_commands.h"

#include "analysis/analysis_store.h"
#include "analysis/categories.h"
#include "app/app_state.h"
#include "app/commands.h"
#include "index/library.h"

namespace vemra::app {

namespace {

// Bundles what a worker needs from the application state, so that both places that start one pass
// the same set.
AnalysisContext context_of(AppState& state, const shell::AppHandle& app,
                           std::shared_ptr<const AnalysisServices> services) {
  return AnalysisContext{state.analysis, state.db, state.cancel, app, std::move(services)};
}

} // namespace

AnalysisStatus analysis_status(AppState& state, const AnalysisServices& services) {
  return build_analysis_status(*state.analysis, *state.db, services);
}

// The services are passed by reference, and what the default call returns lives until the end of
// this full expression, long enough for the status to be built.
AnalysisStatus analysis_status(AppState& state) {
  return analysis_status(state, *default_analysis_services());
}

vemra::expected<AnalysisStatus, CmdError>
set_analysis(const shell::AppHandle& app, AppState& state, bool enabled,
             const std::shared_ptr<const AnalysisServices>& services) {
  auto written = analysis::set_setting(*state.db, analysis::kAnalysisSetting,
                                       enabled ? analysis::kSettingOn : analysis::kSettingOff);
  // If the setting cannot be written, no worker is started.
  if (!written)
    return vemra::unexpected(CmdError::from(written.error()));
  // Switching off only writes the setting: a running worker finishes, nothing is removed.
  if (enabled)
    start_analysis(context_of(state, app, services));
  return build_analysis_status(*state.analysis, *state.db, *services);
}

vemra::expected<AnalysisStatus, CmdError> set_analysis(const shell::AppHandle& app, AppState& state,
                                                       bool enabled) {
  return set_analysis(app, state, enabled, default_analysis_services());
}

vemra::expected<AnalysisStatus, CmdError>
rerun_analysis(const shell::AppHandle& app, AppState& state,
               const std::shared_ptr<const AnalysisServices>& services) {
  // The reset must come before the start, so that the worker finds the documents waiting again.
  // The on/off setting is not consulted here.
  if (auto reset = analysis::reset_auto_tags(*state.db); !reset)
    return vemra::unexpected(CmdError::from(reset.error()));
  start_analysis(context_of(state, app, services));
  return build_analysis_status(*state.analysis, *state.db, *services);
}

vemra::expected<AnalysisStatus, CmdError> rerun_analysis(const shell::AppHandle& app,
                                                         AppState& state) {
  return rerun_analysis(app, state, default_analysis_services());
}

// The result follows the order of kCategories, not that of the totals. A category without a total
// gets no entry, and a total whose key is not in the table is left out.
vemra::expected<std::vector<CategoryCount>, CmdError> auto_categories(AppState& state) {
  auto totals = analysis::category_totals(*state.db);
  if (!totals)
    return vemra::unexpected(CmdError::from(totals.error()));
  std::vector<CategoryCount> counts;
  for (const analysis::Category& category : analysis::kCategories) {
    for (const auto& [key, count] : *totals) {
      if (key == category.key) {
        counts.push_back(
            CategoryCount{std::string(category.key), std::string(category.label), count});
        break;
      }
    }
  }
  return counts;
}

vemra::expected<std::vector<std::string>, CmdError> auto_tags_of(AppState& state, std::int64_t id) {
  auto rows = analysis::file_auto_tags(*state.db, id);
  if (!rows)
    return vemra::unexpected(CmdError::from(rows.error()));
  std::vector<std::string> labels;
  for (const auto& [key, score] : *rows) {
    // A stored key that has no label is passed over, so the list can be shorter than the rows; the
    // scores are not handed on.
    if (auto label = analysis::category_label(key))
      labels.emplace_back(*label);
  }
  return labels;
}

// The casts pick one overload by its exact signature, as the bare name would be ambiguous. The
// arguments after each function follow the order of its parameters.
void register_analysis_commands(CommandTable& t) {
  t.sync("analysis_status", static_cast<AnalysisStatus (*)(AppState&)>(analysis_status), kState);
  t.sync("set_analysis",
         static_cast<vemra::expected<AnalysisStatus, CmdError> (*)(const shell::AppHandle&,
                                                                   AppState&, bool)>(set_analysis),
         kApp, kState, key<bool>("enabled"));
  t.sync("rerun_analysis",
         static_cast<vemra::expected<AnalysisStatus, CmdError> (*)(const shell::AppHandle&,
                                                                   AppState&)>(rerun_analysis),
         kApp, kState);
  t.sync("auto_categories", auto_categories, kState);
  t.sync("auto_tags_of", auto_tags_of, kState, key<std::int64_t>("id"));
}

} // namespace vemra::app
