// The analysis worker's start, as scan runs and folder rescans call it when they have read new
// documents. It starts the worker only when the feature is on and no worker runs; it never
// blocks and reports nothing to its caller. When its thread cannot start it must leave no worker
// marked as running.
#pragma once

#include <atomic>
#include <memory>

#include "app/analysis_state.h"
#include "shell/shell.h"

namespace vemra::index {
class Library;
}

namespace vemra::app {

void start_analysis(std::shared_ptr<AnalysisState> analysis, std::shared_ptr<index::Library> db,
                    std::shared_ptr<std::atomic<bool>> cancel, shell::AppHandle app);

} // namespace vemra::app
