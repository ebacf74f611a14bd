#include "app/analysis_commands.h"

#include "analysis/analysis_store.h"
#include "analysis/categories.h"
#include "app/app_state.h"
#include "app/commands.h"
#include "index/library.h"

namespace vemra::app {

AnalysisStatus analysis_status(AppState& state) {
  return build_analysis_status(*state.analysis, *state.db);
}

vemra::expected<AnalysisStatus, CmdError> set_analysis(const shell::AppHandle& app, AppState& state,
                                                       bool enabled) {
  auto written = analysis::set_setting(*state.db, analysis::kAnalysisSetting,
                                       enabled ? analysis::kSettingOn : analysis::kSettingOff);
  if (!written)
    return vemra::unexpected(CmdError::from(written.error()));
  // Switching off only writes the setting: a running worker finishes, nothing is removed.
  if (enabled)
    start_analysis(state, app);
  return build_analysis_status(*state.analysis, *state.db);
}

vemra::expected<AnalysisStatus, CmdError> rerun_analysis(const shell::AppHandle& app,
                                                         AppState& state) {
  if (auto reset = analysis::reset_auto_tags(*state.db); !reset)
    return vemra::unexpected(CmdError::from(reset.error()));
  start_analysis(state, app);
  return build_analysis_status(*state.analysis, *state.db);
}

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
    if (auto label = analysis::category_label(key))
      labels.emplace_back(*label);
  }
  return labels;
}

void register_analysis_commands(CommandTable& t) {
  t.sync("analysis_status", analysis_status, kState);
  t.sync("set_analysis", set_analysis, kApp, kState, key<bool>("enabled"));
  t.sync("rerun_analysis", rerun_analysis, kApp, kState);
  t.sync("auto_categories", auto_categories, kState);
  t.sync("auto_tags_of", auto_tags_of, kState, key<std::int64_t>("id"));
}

} // namespace vemra::app
