#include "app/undo_bridge.h"

#include "app/app_state.h"
#include "app/events.h"
#include "app/index_json.h"
#include "base/utf8.h"
#include "index/tags.h"
#include "index/undo.h"

namespace vemra::app {

void install_undo_listener(index::Library& library, const shell::AppHandle& app) {
  index::set_listener(*library.journal,
                      [app](const index::UndoResult& result) { emit_undo_event(app, result); });
}

void emit_undo_event(const shell::AppHandle& app, const index::UndoResult& result) {
  try {
    emit_event(app, event::kUndoEvent, result);
  } catch (...) {
    // Runs inside the journal's report: a lost event must not undo the step.
  }
}

std::string tagging_label(std::size_t documents, std::string_view name) {
  return "Tagged " + index::document_count_phrase(documents) + " as " +
         index::shown_tag_name(trim_white_space(name));
}

vemra::expected<std::int64_t, CmdError>
tag_files_as(AppState& state, const std::vector<std::int64_t>& ids, const std::string& name) {
  index::Library& library = *state.db;
  // tag_files sees the action already open on this thread and joins it. The label counts the
  // documents it found in the library: those a watcher removed meanwhile are left out.
  auto tagged = index::record_action_labelled(
      library, false, [&] { return index::tag_files(library, ids, name); },
      [&](const vemra::expected<index::TaggedFiles, AppError>& done) {
        return tagging_label(done ? done->documents : ids.size(), name);
      });
  if (!tagged)
    return vemra::unexpected(CmdError::from(tagged.error()));
  return tagged->tag;
}

} // namespace vemra::app
