// The events the core sends to every window, and the one way to send one: the payload written as
// JSON (json_writer.h), handed to the shell, which never blocks the sender. A payload that cannot
// be written, or a shell that has ended, drops the event; the sender goes on.
#pragma once

#include <string_view>

#include "app/json_writer.h"
#include "shell/shell.h"

namespace vemra::app {

namespace event {
inline constexpr std::string_view kActivityProgress = "activity-progress"; // an Activity
inline constexpr std::string_view kLibraryChanged = "library-changed";     // null
inline constexpr std::string_view kAnalysisProgress = "analysis-progress"; // an AnalysisStatus
inline constexpr std::string_view kUndoEvent = "undo-event";               // an UndoResult
} // namespace event

// emit_event(app, event::kLibraryChanged, nullptr); false when the event was dropped.
template <class T>
bool emit_event(const shell::AppHandle& app, std::string_view name, const T& payload) {
  auto json = to_json(payload);
  return json && app.emit(name, std::move(*json));
}

} // namespace vemra::app
