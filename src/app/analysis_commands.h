// The five commands of the automatic categories: the status, the switch, a fresh run, the
// categories with their document counts, and one document's categories. All are quick: the long
// work is the analysis worker's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/analysis_worker.h"
#include "app/cmd_error.h"
#include "app/ipc_records.h"
#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::app {

class AppState;
class CommandTable;

// The bodies with the application's services (the pinned model files, the real runtime).
AnalysisStatus analysis_status(AppState& state);
vemra::expected<AnalysisStatus, CmdError> set_analysis(const shell::AppHandle& app, AppState& state,
                                                       bool enabled);
vemra::expected<AnalysisStatus, CmdError> rerun_analysis(const shell::AppHandle& app,
                                                         AppState& state);

// The same bodies with chosen services (tests serve the model files from 127.0.0.1).
AnalysisStatus analysis_status(AppState& state, const AnalysisServices& services);
vemra::expected<AnalysisStatus, CmdError>
set_analysis(const shell::AppHandle& app, AppState& state, bool enabled,
             const std::shared_ptr<const AnalysisServices>& services);
vemra::expected<AnalysisStatus, CmdError>
rerun_analysis(const shell::AppHandle& app, AppState& state,
               const std::shared_ptr<const AnalysisServices>& services);
vemra::expected<std::vector<CategoryCount>, CmdError> auto_categories(AppState& state);
vemra::expected<std::vector<std::string>, CmdError> auto_tags_of(AppState& state, std::int64_t id);

// Adds the five commands to the table.
void register_analysis_commands(CommandTable& table);

} // namespace vemra::app
