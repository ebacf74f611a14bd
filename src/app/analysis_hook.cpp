// Until the automatic categories exist there is no worker to start.
#include "app/analysis_hook.h"

namespace vemra::app {

void start_analysis(std::shared_ptr<AnalysisState>, std::shared_ptr<index::Library>,
                    std::shared_ptr<std::atomic<bool>>, shell::AppHandle) {}

} // namespace vemra::app
