// Undo actions and their replay. Locking: the connection lock, the stacks lock and the listener
// lock are taken one at a time, never nested, and the listener runs with its own lock only.
#include "index/undo.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

#include "index/library.h"
#include "index/undo_capture.h"

namespace vemra::index {

using vemra::unexpected;

// Replaces the thread's current action without saving an earlier one, and the destructor clears it
// rather than restoring it. Scopes therefore must not nest: an inner one would leave the rest of
// the outer operation without an action. record_action_labelled keeps to this by making a scope
// only when open_action gave it an id.
ActionScope::ActionScope(std::uint64_t action) {
  set_current_action(action);
}

ActionScope::~ActionScope() {
  clear_current_action();
}

std::optional<std::uint64_t> open_action(Library& library) {
  // With an action already open the caller gets no id, so it neither opens a scope nor keeps a
  // step; its changes belong to the outer action.
  if (current_action())
    return std::nullopt;
  UndoJournal& journal = *library.journal;
  std::lock_guard lock(journal.stacks_mutex);
  // Incremented under the stacks lock, so two threads can't get the same id. An id is used up even
  // when its action ends up recording nothing.
  return ++journal.next_action;
}

namespace {

void report_lost_step(std::string_view label, std::string_view message) {
  // One write of the whole line, so that lines of different threads never mix.
  std::string line = "[undo] could not keep \"";
  line += label;
  line += "\": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The caller must hold the stacks lock. The last entry of each list is the one that undo or redo
// takes next.
UndoState read_state(UndoJournal& journal) {
  UndoState state;
  if (!journal.undo_list.empty())
    state.undo = journal.undo_list.back().label;
  if (!journal.redo_list.empty())
    state.redo = journal.redo_list.back().label;
  return state;
}

} // namespace

// Turns both an error result and a std::exception into a line on standard error, because the
// operation has already run and its result must reach the caller even when the step is lost.
void keep_action(Library& library, std::uint64_t action, std::string_view label, bool quiet) {
  try {
    auto kept = finish_action(library, action, label, quiet);
    if (!kept)
      report_lost_step(label, app_error_display(kept.error()));
  } catch (const std::exception& e) {
    // The operation's own result still goes back to its caller.
    report_lost_step(label, e.what());
  }
}

// Works in phases so that no two locks are held together: count the rows and list their tables
// under the connection lock, change the lists under the stacks lock, delete the outdated journal
// rows under the connection lock again, and only then tell the listener.
DbResult<void> finish_action(Library& library, std::uint64_t action, std::string_view label,
                             bool quiet) {
  UndoJournal& journal = *library.journal;
  std::int64_t count = 0;
  std::vector<std::string> tables;
  {
    // The block ends this lock before forget_actions takes the same one further down.
    auto conn = library.lock();
    auto counted = conn->prepare("SELECT COUNT(*) FROM temp.undo_journal WHERE action = ?1");
    if (!counted)
      return unexpected(std::move(counted).error());
    if (auto bound = counted->bind_int64(1, static_cast<std::int64_t>(action)); !bound) {
      return unexpected(std::move(bound).error());
    }
    if (auto row = counted->expect_row(); !row)
      return unexpected(std::move(row).error());
    count = counted->column_int64(0);

    auto listed =
        conn->prepare("SELECT DISTINCT tbl FROM temp.undo_journal WHERE action = ?1 ORDER BY tbl");
    if (!listed)
      return unexpected(std::move(listed).error());
    if (auto bound = listed->bind_int64(1, static_cast<std::int64_t>(action)); !bound) {
      return unexpected(std::move(bound).error());
    }
    auto walked =
        for_each_row(*listed, [&](Statement&) { tables.push_back(listed->column_text(0)); });
    if (!walked)
      return unexpected(std::move(walked).error());
  }

  // An operation that changed no tracked row returns before the redo list is touched, so steps
  // that could be redone still can be.
  if (count <= 0)
    return {};
  // The limit itself is allowed: if max_rows were 1000, an action with 1000 rows is kept and one
  // with 1001 is dropped. Dropping gives up only the undo of the action; its changes stay in the
  // tables, both lists stay as they are and the listener hears nothing.
  if (static_cast<std::uint64_t>(count) > journal.max_rows) {
    const std::uint64_t ids[] = {action};
    return forget_actions(library, ids);
  }

  // Ids are gathered under the stacks lock but their rows are deleted after it is released, since
  // deleting needs the connection lock.
  std::vector<std::uint64_t> forget;
  UndoResult result{"done", std::string(label), !quiet, std::move(tables), {}};
  {
    std::lock_guard lock(journal.stacks_mutex);
    // A new step makes the redo list unreachable, so the journal rows behind its entries would
    // otherwise stay with nothing left to replay them.
    for (const UndoEntry& entry : journal.redo_list)
      forget.push_back(entry.action);
    journal.redo_list.clear();
    journal.undo_list.push_back(UndoEntry{std::string(label), action});
    // The oldest step is at the front and at most one is dropped for each new step. Its journal
    // rows go with it through the same list of ids.
    if (journal.undo_list.size() > UndoJournal::kMaxSteps) {
      forget.push_back(journal.undo_list.front().action);
      journal.undo_list.erase(journal.undo_list.begin());
    }
    // Read before the lock is released, so the labels reported belong to the lists as this step
    // left them.
    result.state = read_state(journal);
  }
  if (auto forgotten = forget_actions(library, forget); !forgotten)
    return forgotten;
  notify_listener(journal, result);
  return {};
}

// Takes the connection lock itself, so callers must have let go of it. It opens no transaction of
// its own and stops at the first error, when the rows of earlier ids may already be deleted.
DbResult<void> forget_actions(Library& library, std::span<const std::uint64_t> actions) {
  if (actions.empty())
    return {};
  auto conn = library.lock();
  for (std::uint64_t action : actions) {
    auto stmt = conn->prepare("DELETE FROM temp.undo_journal WHERE action = ?1");
    if (!stmt)
      return unexpected(std::move(stmt).error());
    if (auto bound = stmt->bind_int64(1, static_cast<std::int64_t>(action)); !bound) {
      return unexpected(std::move(bound).error());
    }
    if (auto done = stmt->run(); !done)
      return unexpected(std::move(done).error());
  }
  return {};
}

void notify_listener(UndoJournal& journal, const UndoResult& result) {
  // Held during the call, so set_listener waits for a running listener to return; once
  // set_listener is done, the earlier one is no longer being called.
  std::lock_guard lock(journal.listener_mutex);
  if (!journal.listener)
    return;
  try {
    journal.listener(result);
  } catch (...) {
    // A listener that cannot deliver its event changes nothing about the step.
  }
}

void set_listener(UndoJournal& journal, UndoListener listener) {
  UndoListener dropped;
  {
    std::lock_guard lock(journal.listener_mutex);
    dropped = std::exchange(journal.listener, std::move(listener));
  }
  // The earlier listener is destroyed here, outside the lock, in case it owns something that
  // takes locks of its own when it goes.
}

UndoState current_undo_state(UndoJournal& journal) {
  std::lock_guard lock(journal.stacks_mutex);
  return read_state(journal);
}

// ---- replay ----

AppError changed_since_error(bool undo) {
  return AppError::refused(std::string("Can't ") + (undo ? "undo" : "redo") +
                           ": that has changed since.");
}

namespace {

// One column comes out bare and several as a row value: a gives a, while a and b give (a, b), with
// each name quoted.
std::string column_tuple(std::span<const std::string> columns) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += quote_identifier(columns[i]);
  }
  return columns.size() == 1 ? out : "(" + out + ")";
}

// "SELECT 1 FROM child WHERE (refs) IN (SELECT (parent cols) FROM table WHERE key) LIMIT 1"
std::string dependent_check_sql(const TrackedTable& table, const DependentKey& dependent) {
  // Parent columns are listed in the order of parent_columns and compared by position with
  // dependent.columns, so the two lists must line up. A child whose reference is NULL doesn't
  // match IN and so doesn't count as referring to the row.
  std::string parents;
  for (std::size_t i = 0; i < dependent.parent_columns.size(); ++i) {
    if (i > 0)
      parents += ", ";
    parents += quote_identifier(dependent.parent_columns[i]);
  }
  return "SELECT 1 FROM " + quote_identifier(dependent.table) + " WHERE " +
         column_tuple(dependent.columns) + " IN (SELECT " + parents + " FROM " +
         quote_identifier(table.name) + " WHERE " + key_match_sql(table.keys) + ") LIMIT 1";
}

// Binds the texts in order from ?1, so their order at the call must follow the parameter numbers
// in the SQL.
DbResult<void> run_with_text(Connection& conn, const std::string& sql,
                             std::initializer_list<std::string_view> texts) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt)
    return unexpected(std::move(stmt).error());
  int index = 0;
  for (std::string_view text : texts) {
    if (auto bound = (*stmt)->bind_text(++index, text); !bound) {
      return unexpected(std::move(bound).error());
    }
  }
  return (*stmt)->run();
}

// One recorded change, with the row's key and image on each side of it. A missing side decides the
// replay: undo inserts the row again when nkey is missing, and deletes it when before is missing.
struct JournalRow {
  std::string tbl;
  std::optional<std::string> okey;
  std::optional<std::string> nkey;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// Undo needs the newest change first. If a row was inserted at seq 1 and updated at seq 2, going
// forwards would compare the live row with the image from seq 1 and refuse; going backwards
// restores that image first and then deletes the row.
DbResult<std::vector<JournalRow>> read_journal(Connection& conn, std::uint64_t action, bool undo) {
  auto stmt = conn.prepare(std::string("SELECT tbl, okey, nkey, before, after FROM "
                                       "temp.undo_journal WHERE action = ?1 ORDER BY seq ") +
                           (undo ? "DESC" : "ASC"));
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_int64(1, static_cast<std::int64_t>(action)); !bound) {
    return unexpected(std::move(bound).error());
  }
  std::vector<JournalRow> rows;
  auto walked = for_each_row(*stmt, [&](Statement&) {
    rows.push_back(JournalRow{stmt->column_text(0), stmt->column_opt_text(1),
                              stmt->column_opt_text(2), stmt->column_opt_text(3),
                              stmt->column_opt_text(4)});
  });
  if (!walked)
    return unexpected(std::move(walked).error());
  return rows;
}

// Applies one journal row after checking that the live rows are what the step expects.
DbResult<void> replay_row(Connection& conn, const TrackedTable& table, const JournalRow& row,
                          bool undo) {
  // The current side is what the live table should hold now and the target side is what it should
  // hold afterwards. Swapping them here lets the rest of the function serve both directions.
  const std::optional<std::string>& current_key = undo ? row.nkey : row.okey;
  const std::optional<std::string>& current_image = undo ? row.after : row.before;
  const std::optional<std::string>& target_key = undo ? row.okey : row.nkey;
  const std::optional<std::string>& target_image = undo ? row.before : row.after;

  // The whole image is compared as text, so a missing row or a difference in one tracked column
  // refuses the step instead of overwriting a later change.
  if (current_key && current_image) {
    auto live = load_row_image(conn, table, *current_key);
    if (!live)
      return unexpected(std::move(live).error());
    if (!*live || **live != *current_image)
      return unexpected(changed_since_error(undo));
  }
  // The place the row returns to must be free. For a row whose key went from 3 to 5, undo looks
  // for a live row at 3 and refuses if there is one. With an unchanged key the row found would be
  // the row itself, so the check is skipped.
  if (target_key && target_image && (!current_key || *current_key != *target_key)) {
    auto live = load_row_image(conn, table, *target_key);
    if (!live)
      return unexpected(std::move(live).error());
    if (*live)
      return unexpected(changed_since_error(undo));
  }

  // An unchanged key is updated in place. Deleting and inserting instead would run into the check
  // for dependent rows, or set off cascades, though nothing that refers to the row is affected.
  if (current_key && target_key && target_image && *current_key == *target_key) {
    return update_row_image(conn, table, *target_image, *target_key);
  }
  if (current_key) {
    // Rows of this step that referred to this one were replayed before it (the journal holds a
    // cascade's child rows ahead of their parent); any still there came from elsewhere, and the
    // cascade would delete them without a trace.
    auto referred = has_dependent_rows(conn, table, *current_key);
    if (!referred)
      return unexpected(std::move(referred).error());
    if (*referred)
      return unexpected(changed_since_error(undo));
    if (auto done = delete_row_by_key(conn, table, *current_key); !done)
      return done;
  }
  // Reached for a row that is coming back, or for one whose key changed and whose current version
  // was just deleted. Without a target image the deletion above was the whole change.
  if (target_image)
    return insert_row_image(conn, table, *target_image);
  return {};
}

// Steps 3 to 6 of a replay, inside its transaction; `touched` gets the tables met, in order.
DbResult<void> replay_action(Connection& conn, const UndoJournal& journal, std::uint64_t action,
                             bool undo, std::vector<std::size_t>& touched) {
  auto rows = read_journal(conn, action, undo);
  if (!rows)
    return unexpected(std::move(rows).error());
  // One list for each registered table, at the same index as in journal.tables.
  std::vector<std::vector<ImagePair>> images(journal.tables.size());
  for (const JournalRow& row : *rows) {
    auto found = std::find_if(journal.tables.begin(), journal.tables.end(),
                              [&](const TrackedTable& t) { return t.name == row.tbl; });
    // The error ends the replay and the transaction rolls back, including rows already replayed.
    if (found == journal.tables.end()) {
      return unexpected(AppError::database("undo: " + row.tbl + " is not registered"));
    }
    const std::size_t index = static_cast<std::size_t>(found - journal.tables.begin());
    // The pair keeps its recorded direction even during undo, so a hook gets before and after as
    // they were journaled, in the order of the replay: newest first for undo.
    images[index].push_back(ImagePair{row.before, row.after});
    if (auto done = replay_row(conn, *found, row, undo); !done)
      return done;
    if (std::find(touched.begin(), touched.end(), index) == touched.end()) {
      touched.push_back(index);
    }
  }
  // Hooks wait until every row is replayed, so each sees the tables in their final state. They run
  // inside the transaction, and a hook that fails undoes the whole replay.
  for (std::size_t index : touched) {
    const TrackedTable& table = journal.tables[index];
    if (!table.hook)
      continue;
    if (auto done = table.hook(conn, images[index]); !done)
      return done;
  }
  return {};
}

} // namespace

// The image is built by SQLite from the tracked columns, and replay_row compares it character by
// character with the journaled one. A change to the columns or to how the object is written would
// make unchanged rows look changed.
DbResult<std::optional<std::string>> load_row_image(Connection& conn, const TrackedTable& table,
                                                    std::string_view key) {
  auto stmt =
      conn.prepare_cached("SELECT " + json_object_sql(table.columns, "") + " FROM " +
                          quote_identifier(table.name) + " WHERE " + key_match_sql(table.keys));
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = (*stmt)->bind_text(1, key); !bound)
    return unexpected(std::move(bound).error());
  return query_row(**stmt, [](Statement& row) { return row.column_text(0); });
}

DbResult<void> delete_row_by_key(Connection& conn, const TrackedTable& table,
                                 std::string_view key) {
  return run_with_text(
      conn, "DELETE FROM " + quote_identifier(table.name) + " WHERE " + key_match_sql(table.keys),
      {key});
}

// Both lists are built from the same columns and fill, which keeps names and values paired. The
// image is the only parameter.
DbResult<void> insert_row_image(Connection& conn, const TrackedTable& table,
                                std::string_view image) {
  return run_with_text(conn,
                       "INSERT INTO " + quote_identifier(table.name) + " (" +
                           insert_column_list_sql(table.columns, table.fill) + ") VALUES (" +
                           insert_value_list_sql(table.columns, table.fill) + ")",
                       {image});
}

// The image is ?1, so the key is matched against ?2, unlike in the other row statements. Only the
// tracked columns are set; table.fill plays no part here.
DbResult<void> update_row_image(Connection& conn, const TrackedTable& table, std::string_view image,
                                std::string_view key) {
  return run_with_text(conn,
                       "UPDATE " + quote_identifier(table.name) + " SET " +
                           set_list_sql(table.columns) + " WHERE " + key_match_sql(table.keys, 2),
                       {image, key});
}

// Must run while the row still exists, because the query reads the referenced values from the live
// row; after the deletion it would find nothing. A table without dependents answers false without
// a query.
DbResult<bool> has_dependent_rows(Connection& conn, const TrackedTable& table,
                                  std::string_view key) {
  for (const DependentKey& dependent : table.dependents) {
    auto stmt = conn.prepare_cached(dependent_check_sql(table, dependent));
    if (!stmt)
      return unexpected(std::move(stmt).error());
    if (auto bound = (*stmt)->bind_text(1, key); !bound) {
      return unexpected(std::move(bound).error());
    }
    auto found = query_row(**stmt, [](Statement&) { return true; });
    if (!found)
      return unexpected(std::move(found).error());
    if (*found)
      return true;
  }
  return false;
}

DbResult<std::optional<UndoResult>> undo_last(Library& library) {
  return undo_or_redo(library, true);
}

DbResult<std::optional<UndoResult>> redo_last(Library& library) {
  return undo_or_redo(library, false);
}

// The entry leaves one list, is replayed, and joins the other only after the commit. Its journal
// rows stay in place, since the opposite direction replays the same rows.
DbResult<std::optional<UndoResult>> undo_or_redo(Library& library, bool undo) {
  UndoJournal& journal = *library.journal;
  UndoEntry entry;
  {
    std::lock_guard lock(journal.stacks_mutex);
    std::vector<UndoEntry>& from = undo ? journal.undo_list : journal.redo_list;
    if (from.empty())
      return std::optional<UndoResult>();
    // Taken off before the replay, so another thread can't pick up the same step while this one
    // runs.
    entry = std::move(from.back());
    from.pop_back();
  }

  std::vector<std::size_t> touched;
  // The lambda limits how long the connection lock and the transaction live: both are gone before
  // the stacks lock, forget_actions or the listener come into play.
  DbResult<void> replayed = [&]() -> DbResult<void> {
    auto conn = library.lock(); // declared first, so the rollback below runs under it
    auto tx = Transaction::begin(*conn);
    if (!tx)
      return unexpected(std::move(tx).error());
    // Returning without a commit lets the transaction's end roll back the rows replayed so far.
    if (auto done = replay_action(*conn, journal, entry.action, undo, touched); !done) {
      return done;
    }
    return tx->commit();
  }();

  if (!replayed) {
    const std::uint64_t ids[] = {entry.action};
    (void)forget_actions(library, ids); // the step is gone either way
    // The state is read after the entry was taken off, so the labels already show the next step
    // that can be tried. No tables are listed because the rollback left them unchanged.
    UndoResult failed{"failed", entry.label, false, {}, current_undo_state(journal)};
    notify_listener(journal, failed);
    return unexpected(std::move(replayed).error());
  }

  // Copies the label before the entry is moved to the other list below. The tables follow in the
  // order the replay met them, while finish_action lists them sorted by name.
  UndoResult result{undo ? "undone" : "redone", entry.label, true, {}, {}};
  for (std::size_t index : touched)
    result.tables.push_back(journal.tables[index].name);
  {
    std::lock_guard lock(journal.stacks_mutex);
    (undo ? journal.redo_list : journal.undo_list).push_back(std::move(entry));
    result.state = read_state(journal);
  }
  notify_listener(journal, result);
  return std::optional<UndoResult>(std::move(result));
}

} // namespace vemra::index
