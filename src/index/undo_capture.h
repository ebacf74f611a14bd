// Undo journal capture. SQLite's own TEMP triggers copy every change that an undoable action
// makes to a tracked table into the TEMP table undo_journal, as JSON images of the row and of its
// key; the triggers write only while the changing thread has a current action (undo_actor()).
// undo.h turns one action's rows into a step and replays them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/sqlite.h"
#include "index/undo.h"

namespace vemra::index {

// One row of PRAGMA table_info as install_undo reads it.
struct ColumnInfo {
  std::string name;
  std::string decl_type;
  bool notnull = false;
  bool has_default = false;
  std::int64_t pk = 0; // 1-based position in the primary key, 0 outside it
};

// A column that is not recorded but needs a value when a replay inserts a journaled row again:
// `expression` is SQL text written verbatim as the value.
struct FillColumn {
  std::string column;
  std::string expression;
};

// The images of one replayed journal row (each absent for an insert's before or a delete's after).
struct ImagePair {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// Run after a replay touched the table, with its replayed rows' images in replay order.
using ReplayHook = DbResult<void> (*)(Connection& conn, const std::vector<ImagePair>& images);

// One entry of the tracked-table list.
struct TrackSpec {
  std::string name;
  std::vector<std::string> track; // columns to record; empty records every column
  std::vector<FillColumn> fill;
  ReplayHook hook = nullptr;
};

// A foreign key of another table that points at a tracked table: the replay must not delete a
// row that such rows still refer to, since the cascade would take them without a journal row.
struct DependentKey {
  std::string table;                       // the referring table
  std::vector<std::string> columns;        // its referring columns
  std::vector<std::string> parent_columns; // the tracked table's columns they refer to
};

// A tracked table as install_undo found it in the database.
struct TrackedTable {
  std::vector<std::string> columns; // recorded columns, in the table's column order
  std::vector<std::string> keys;    // primary-key columns, in key order
  std::string name;
  std::vector<FillColumn> fill;
  ReplayHook hook = nullptr;
  std::vector<DependentKey> dependents;
};

// The undo state of the library connection. The three locks (the connection lock of Library,
// `stacks_mutex`, `listener_mutex`) are never held two at a time.
struct UndoJournal {
  // Most journal rows that one action may have and still become an undo step.
  static constexpr std::size_t kMaxRows = 10000;
  // Most steps the undo list keeps; the oldest goes when another is recorded.
  static constexpr std::size_t kMaxSteps = 50;

  explicit UndoJournal(std::vector<TrackedTable> tracked) : tables(std::move(tracked)) {}

  const std::vector<TrackedTable> tables;
  const std::size_t max_rows = kMaxRows;

  std::mutex stacks_mutex;          // guards the three members below
  std::vector<UndoEntry> undo_list; // top at the end
  std::vector<UndoEntry> redo_list; // top at the end
  std::uint64_t next_action = 0;

  std::mutex listener_mutex; // guards `listener`
  UndoListener listener;
};

// The fixed list of tracked tables: tags (id, name, auto) and file_tags (every column), both with
// refresh_tags_hook.
std::vector<TrackSpec> tracked_table_specs();

// Registers undo_actor(), creates the TEMP journal and each table's triggers. The caller holds the
// connection exclusively. Errors are AppError::Database ("undo: ..." for a table that cannot be
// tracked).
DbResult<std::shared_ptr<UndoJournal>> install_undo(Connection& conn);
DbResult<std::shared_ptr<UndoJournal>> install_undo(Connection& conn,
                                                    std::span<const TrackSpec> specs);

// The calling thread's current action, which undo_actor() returns to the triggers.
std::optional<std::uint64_t> current_action();
void set_current_action(std::uint64_t action);
void clear_current_action();

// The hook of both tracked tables: refresh_fts_tags on the connection; the images are not used.
DbResult<void> refresh_tags_hook(Connection& conn, const std::vector<ImagePair>& images);

// SQL fragments over column names, which go in unescaped (they come from the fixed list and the
// database's own schema). Each joins one piece per column, the separator between items only.
// json_object('c', <prefix>"c", ...)
std::string json_object_sql(std::span<const std::string> columns, std::string_view prefix);
// OLD."c" IS NOT NEW."c" OR ...
std::string changed_condition_sql(std::span<const std::string> columns);
// "k" = json_extract(?<parameter>, '$.k') AND ...
std::string key_match_sql(std::span<const std::string> keys, int parameter = 1);
// "c" = json_extract(?1, '$.c'), ...
std::string set_list_sql(std::span<const std::string> columns);
// "c", ..., then each fill column
std::string insert_column_list_sql(std::span<const std::string> columns,
                                   std::span<const FillColumn> fill);
// json_extract(?1, '$.c'), ..., then each fill expression
std::string insert_value_list_sql(std::span<const std::string> columns,
                                  std::span<const FillColumn> fill);

} // namespace vemra::index
