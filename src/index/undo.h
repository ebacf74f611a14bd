// Undo actions, steps and their replay. An action is one user-level operation whose changes to the
// tracked tables (undo_capture.h) become one labelled step of the undo list; undo replays a step's
// journal rows backwards, redo forwards, after checking that every row still looks as expected.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/library.h"
#include "index/sqlite.h"

namespace vemra::index {

struct TrackedTable;

// One step on the undo or redo list: its label and the action whose journal rows make it up.
struct UndoEntry {
  std::string label;
  std::uint64_t action = 0;

  friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

// The labels of the steps that undo and redo would take next; none for an empty list.
struct UndoState {
  std::optional<std::string> undo;
  std::optional<std::string> redo;

  friend bool operator==(const UndoState&, const UndoState&) = default;
};

// What a recorded, undone, redone or failed step did.
struct UndoResult {
  std::string what; // "done", "undone", "redone" or "failed"
  std::string label;
  bool note = false;               // whether the front end shows a note about it
  std::vector<std::string> tables; // the tracked tables the step touched
  UndoState state;                 // the labels after the step

  friend bool operator==(const UndoResult&, const UndoResult&) = default;
};

// Called with every UndoResult, on the thread that made it, under the journal's listener lock
// only; it must not call set_listener or notify_listener itself.
using UndoListener = std::function<void(const UndoResult&)>;

// Marks the calling thread's current action for the life of the scope, so that the triggers
// attribute its changes to that action; cleared also when the scope is left by an exception.
class ActionScope {
public:
  explicit ActionScope(std::uint64_t action);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;
};

// The id of a new top-level action, or none when the calling thread already has one open (the
// operation then joins it).
std::optional<std::uint64_t> open_action(Library& library);

// finish_action, and when it fails the one line on standard error:
// [undo] could not keep "<label>": <message>
void keep_action(Library& library, std::uint64_t action, std::string_view label, bool quiet);

// Runs `operation()` as one undo step, and returns its result unchanged whatever becomes of the
// step. The step's label is `label(result)`, made once the operation has run, so that it can name
// what the operation found to change (the documents of a tagging that are still in the library).
// Inside an action already open on this thread the operation just runs and joins it, and `label`
// is not called.
template <class Operation, class Label>
auto record_action_labelled(Library& library, bool quiet, Operation&& operation, Label&& label)
    -> std::invoke_result_t<Operation&> {
  std::optional<std::uint64_t> action = open_action(library);
  if (!action)
    return operation();
  auto result = [&] {
    ActionScope scope(*action);
    return operation();
  }();
  keep_action(library, *action, label(std::as_const(result)), quiet);
  return result;
}

// The same under a label fixed before the operation runs.
template <class Operation>
auto record_action(Library& library, std::string_view label, bool quiet, Operation&& operation)
    -> std::invoke_result_t<Operation&> {
  return record_action_labelled(library, quiet, operation, [label](const auto&) { return label; });
}

// Turns the action's journal rows into one step (1 to max_rows rows), empties the redo list,
// bounds the undo list and tells the listener "done". No rows: nothing happens. Too many rows:
// they are deleted and nothing else changes.
DbResult<void> finish_action(Library& library, std::uint64_t action, std::string_view label,
                             bool quiet);

// Deletes the journal rows of the given actions.
DbResult<void> forget_actions(Library& library, std::span<const std::uint64_t> actions);

void notify_listener(UndoJournal& journal, const UndoResult& result);
void set_listener(UndoJournal& journal, UndoListener listener);
UndoState current_undo_state(UndoJournal& journal);

// Replays the top step of the undo (or redo) list in one transaction and moves it to the other
// list. None when the list is empty. A failed replay changes nothing, drops the step for good,
// tells the listener "failed" and returns the error ("Can't undo: that has changed since." when a
// row is not as the step left it).
DbResult<std::optional<UndoResult>> undo_last(Library& library);
DbResult<std::optional<UndoResult>> redo_last(Library& library);
DbResult<std::optional<UndoResult>> undo_or_redo(Library& library, bool undo);

// The replay's row statements, on a connection the caller holds inside the replay's transaction.
// The live row's image at the key image, or none when no row has that key.
DbResult<std::optional<std::string>> load_row_image(Connection& conn, const TrackedTable& table,
                                                    std::string_view key);
DbResult<void> delete_row_by_key(Connection& conn, const TrackedTable& table, std::string_view key);
DbResult<void> insert_row_image(Connection& conn, const TrackedTable& table,
                                std::string_view image);
DbResult<void> update_row_image(Connection& conn, const TrackedTable& table, std::string_view image,
                                std::string_view key);
// Whether a row of another table still refers to the row at the key image by a foreign key.
DbResult<bool> has_dependent_rows(Connection& conn, const TrackedTable& table,
                                  std::string_view key);

// Refused "Can't undo: that has changed since." (or redo).
AppError changed_since_error(bool undo);

} // namespace vemra::index
