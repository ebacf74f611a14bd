// Undo journal capture: the undo_actor function, the TEMP journal and the per-table triggers,
// plus the SQL fragments that the replay builds its row statements from.
#include "index/undo_capture.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "index/fts.h"

namespace vemra::index {

namespace {

// The calling thread's open action; read by undo_actor() inside every trigger.
thread_local std::optional<std::uint64_t> tls_current_action;

// Each builder joins one piece per column with its separator between items only.
template <class Item, class Piece>
std::string join(std::span<const Item> items, std::string_view separator, Piece piece) {
  // An empty `items` gives an empty string, which the two insert list builders test for before
  // they add their first fill column.
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += separator;
    piece(out, items[i]);
  }
  return out;
}

void append_quoted(std::string& out, std::string_view column) {
  out += quote_identifier(column);
}

// For parameter 2 and column name this appends json_extract(?2, '$.name'). The parameter is
// numbered, so each column of one statement reads from the same bound JSON image.
void append_json_member(std::string& out, int parameter, std::string_view column) {
  out += "json_extract(?";
  out += std::to_string(parameter);
  out += ", '$.";
  out += column;
  out += "')";
}

} // namespace

// The member name goes in as a plain string literal, the same text that append_json_member puts
// after '$.', so an image written by a trigger is read back under the same names. `prefix` carries
// its own dot, as in "NEW.".
std::string json_object_sql(std::span<const std::string> columns, std::string_view prefix) {
  return "json_object(" +
         join(columns, ", ",
              [&](std::string& out, const std::string& column) {
                out += '\'';
                out += column;
                out += "', ";
                out += prefix;
                append_quoted(out, column);
              }) +
         ")";
}

// IS NOT also compares NULLs: a change from NULL to 'x' counts as a change, and NULL to NULL does
// not. With <> both would yield NULL and the update trigger would miss the first.
std::string changed_condition_sql(std::span<const std::string> columns) {
  return join(columns, " OR ", [](std::string& out, const std::string& column) {
    out += "OLD.";
    append_quoted(out, column);
    out += " IS NOT NEW.";
    append_quoted(out, column);
  });
}

std::string key_match_sql(std::span<const std::string> keys, int parameter) {
  return join(keys, " AND ", [&](std::string& out, const std::string& column) {
    append_quoted(out, column);
    // With = a key member that is NULL matches no row.
    out += " = ";
    append_json_member(out, parameter, column);
  });
}

std::string set_list_sql(std::span<const std::string> columns) {
  return join(columns, ", ", [](std::string& out, const std::string& column) {
    append_quoted(out, column);
    out += " = ";
    append_json_member(out, 1, column);
  });
}

// Recorded columns come first, then the fill columns. insert_value_list_sql walks both lists in
// the same order, and the two must stay in step, since SQL pairs names and values by position.
std::string insert_column_list_sql(std::span<const std::string> columns,
                                   std::span<const FillColumn> fill) {
  std::string out = join(
      columns, ", ", [](std::string& o, const std::string& column) { append_quoted(o, column); });
  for (const FillColumn& f : fill) {
    // Tests the text built so far rather than the index, so that fill columns alone do not begin
    // with a separator.
    if (!out.empty())
      out += ", ";
    append_quoted(out, f.column);
  }
  return out;
}

std::string insert_value_list_sql(std::span<const std::string> columns,
                                  std::span<const FillColumn> fill) {
  std::string out = join(columns, ", ", [](std::string& o, const std::string& column) {
    append_json_member(o, 1, column);
  });
  for (const FillColumn& f : fill) {
    if (!out.empty())
      out += ", ";
    out += f.expression;
  }
  return out;
}

namespace {

using vemra::unexpected;

// The journal: one row per changed row of a tracked table, in capture order.
constexpr std::string_view kJournalSql =
    "CREATE TEMP TABLE IF NOT EXISTS undo_journal (\n"
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  action INTEGER NOT NULL,\n"
    "  tbl TEXT NOT NULL,\n"
    "  okey TEXT,\n"
    "  nkey TEXT,\n"
    "  before TEXT,\n"
    "  after TEXT\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS temp.undo_journal_action ON undo_journal(action);";

// SQLite runs a trigger on the thread that steps the statement, so the thread-local read here is
// that of the thread making the change. NULL means no open action and turns the trigger's WHEN
// false.
void undo_actor_sql(sqlite3_context* context, int /*argc*/, sqlite3_value** /*argv*/) {
  if (tls_current_action) {
    // SQLite integers are signed 64-bit, hence the cast from the unsigned action number.
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(*tls_current_action));
  } else {
    sqlite3_result_null(context);
  }
}

AppError undo_error(std::string text) {
  return AppError::database("undo: " + std::move(text));
}

bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool names_fill(std::span<const FillColumn> fill, std::string_view name) {
  return std::any_of(fill.begin(), fill.end(),
                     [&](const FillColumn& f) { return f.column == name; });
}

// Folds ASCII letters only and looks for BLOB anywhere in the declared type, so "TinyBlob" becomes
// "TINYBLOB" and matches.
bool is_blob_type(std::string_view decl_type) {
  std::string upper(decl_type);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper.find("BLOB") != std::string::npos;
}

DbResult<std::vector<ColumnInfo>> read_columns(Connection& conn, const std::string& table) {
  auto stmt = conn.prepare("PRAGMA table_info(\"" + table + "\")");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  std::vector<ColumnInfo> columns;
  auto walked = for_each_row(*stmt, [&](Statement&) {
    // Result columns of table_info: 1 name, 2 declared type, 3 not-null flag, 4 default (NULL when
    // there is none), 5 position in the primary key.
    columns.push_back(ColumnInfo{stmt->column_text(1), stmt->column_text(2),
                                 stmt->column_int64(3) != 0, !stmt->column_is_null(4),
                                 stmt->column_int64(5)});
  });
  if (!walked)
    return unexpected(std::move(walked).error());
  return columns;
}

// The foreign keys of the main schema's tables that refer to `table`; a key given without parent
// columns refers to the parent's primary key.
DbResult<std::vector<DependentKey>> read_dependents(Connection& conn, const std::string& table,
                                                    const std::vector<std::string>& keys) {
  // NOCASE because a REFERENCES clause may spell the table in another case than its definition.
  // The ordering keeps the columns of one composite key together and in sequence, which the
  // grouping below relies on.
  auto stmt = conn.prepare(
      "SELECT m.name, f.id, f.\"from\", f.\"to\" FROM main.sqlite_schema m, "
      "pragma_foreign_key_list(m.name, 'main') f "
      "WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE ORDER BY m.name, f.id, f.seq");
  if (!stmt)
    return unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_text(1, table); !bound)
    return unexpected(std::move(bound).error());
  std::vector<DependentKey> dependents;
  // Foreign key ids start at 0, so -1 equals none of them.
  std::int64_t last_id = -1;
  bool implicit_parent = false;
  auto walked = for_each_row(*stmt, [&](Statement&) {
    std::string child = stmt->column_text(0);
    std::int64_t id = stmt->column_int64(1);
    // Ids start again at 0 in each referring table, so the table name is compared too. Rows (a, 0,
    // x), (a, 0, y), (b, 0, z) give two keys: a with columns x and y, then b with z.
    if (dependents.empty() || dependents.back().table != child || id != last_id) {
      // The finished key gets its parent columns before the next one is pushed, while back() still
      // refers to it.
      if (implicit_parent)
        dependents.back().parent_columns = keys;
      dependents.push_back(DependentKey{child, {}, {}});
      last_id = id;
      // A key names either all of its parent columns or none, so its first row decides for the
      // rest.
      implicit_parent = stmt->column_is_null(3);
    }
    dependents.back().columns.push_back(stmt->column_text(2));
    if (!implicit_parent)
      dependents.back().parent_columns.push_back(stmt->column_text(3));
  });
  if (!walked)
    return unexpected(std::move(walked).error());
  // The last key has no following row to complete it.
  if (implicit_parent)
    dependents.back().parent_columns = keys;
  return dependents;
}

// Table tags with event UPDATE gives the trigger undo_tags_upd. `when` is appended straight after
// the undo_actor() test, so it is either empty or starts with " AND". `values` must supply four
// expressions in the order okey, nkey, before, after.
std::string create_trigger_sql(const std::string& table, std::string_view event,
                               std::string_view when, std::string_view values) {
  std::string suffix = event == "INSERT" ? "_ins" : event == "DELETE" ? "_del" : "_upd";
  std::string sql = "CREATE TEMP TRIGGER IF NOT EXISTS undo_" + table + suffix + " AFTER ";
  sql += event;
  sql += " ON main.\"" + table + "\" WHEN undo_actor() IS NOT NULL";
  sql += when;
  sql += " BEGIN\nINSERT INTO undo_journal(action, tbl, okey, nkey, before, after) VALUES "
         "(undo_actor(), '" +
         table + "', ";
  sql += values;
  sql += ");\nEND;";
  return sql;
}

// Checks the spec against the real schema first and creates triggers only once every check has
// passed. Columns are recorded in table order and keys in key order.
DbResult<TrackedTable> track_table(Connection& conn, const TrackSpec& track_spec) {
  auto info = read_columns(conn, track_spec.name);
  if (!info)
    return unexpected(std::move(info).error());
  if (info->empty())
    return unexpected(undo_error("there is no table " + track_spec.name));

  // Compares names exactly, so a spec must spell a column as the schema does, including case.
  auto has_column = [&](std::string_view name) {
    return std::any_of(info->begin(), info->end(),
                       [&](const ColumnInfo& c) { return c.name == name; });
  };
  for (const std::string& name : track_spec.track) {
    if (!has_column(name))
      return unexpected(undo_error(track_spec.name + " has no column " + name));
  }
  for (const FillColumn& f : track_spec.fill) {
    if (!has_column(f.column)) {
      return unexpected(undo_error(track_spec.name + " has no column " + f.column));
    }
  }

  TrackedTable table;
  table.name = track_spec.name;
  table.fill = track_spec.fill;
  table.hook = track_spec.hook;
  for (const ColumnInfo& c : *info) {
    // Primary-key columns are recorded even when `track` does not list them.
    if (!track_spec.track.empty() && !contains(track_spec.track, c.name) && c.pk <= 0)
      continue;
    // JSON cannot hold a blob, so json_object would raise an error inside the trigger and fail the
    // user's own statement. The test follows the skip above, so an unrecorded blob column does not
    // refuse the table.
    if (is_blob_type(c.decl_type)) {
      return unexpected(undo_error(track_spec.name + "." + c.name +
                                   " is a blob, which undo cannot record (leave it out of "
                                   "`track`)"));
    }
    table.columns.push_back(c.name);
  }

  // A deleted row can be inserted again from its image only when every column that is not
  // recorded has a default or a fill expression.
  bool capture_rows = true;
  if (!track_spec.track.empty()) {
    for (const ColumnInfo& c : *info) {
      // An unrecorded nullable column can simply become NULL. One that is NOT NULL, without
      // default or fill expression, makes a re-insert impossible; key columns are exempt because
      // they are recorded.
      if (!contains(track_spec.track, c.name) && c.pk == 0 && c.notnull && !c.has_default &&
          !names_fill(track_spec.fill, c.name)) {
        capture_rows = false;
        break;
      }
    }
  }

  std::vector<ColumnInfo> key_info;
  for (const ColumnInfo& c : *info) {
    if (c.pk > 0)
      key_info.push_back(c);
  }
  if (key_info.empty())
    return unexpected(undo_error(track_spec.name + " has no primary key"));
  // PRIMARY KEY (b, a) must give b, a whatever the column order: read_dependents hands this list
  // to foreign keys without parent columns, which pair with it by position.
  std::sort(key_info.begin(), key_info.end(),
            [](const ColumnInfo& a, const ColumnInfo& b) { return a.pk < b.pk; });
  for (const ColumnInfo& c : key_info)
    table.keys.push_back(c.name);

  // Covers recorded columns only, so an update that touches nothing else leaves no journal row.
  const std::string changed = changed_condition_sql(table.columns);
  const std::string new_image = json_object_sql(table.columns, "NEW.");
  const std::string old_image = json_object_sql(table.columns, "OLD.");
  const std::string new_key = json_object_sql(table.keys, "NEW.");
  const std::string old_key = json_object_sql(table.keys, "OLD.");

  // Without full images only updates are journaled; inserts and deletes of this table leave no
  // row.
  if (capture_rows) {
    std::string batch =
        create_trigger_sql(table.name, "INSERT", "", "NULL, " + new_key + ", NULL, " + new_image);
    batch += "\n";
    batch +=
        create_trigger_sql(table.name, "DELETE", "", old_key + ", NULL, " + old_image + ", NULL");
    if (auto done = conn.exec(batch); !done)
      return unexpected(std::move(done).error());
  }
  // The parentheses matter: AND binds tighter than OR, so without them a change in the second
  // column would be journaled with no action open. Both keys are stored because an update may
  // change the key itself.
  std::string update =
      create_trigger_sql(table.name, "UPDATE", " AND (" + changed + ")",
                         old_key + ", " + new_key + ", " + old_image + ", " + new_image);
  if (auto done = conn.exec(update); !done)
    return unexpected(std::move(done).error());

  auto dependents = read_dependents(conn, table.name, table.keys);
  if (!dependents)
    return unexpected(std::move(dependents).error());
  table.dependents = std::move(*dependents);
  return table;
}

} // namespace

std::vector<TrackSpec> tracked_table_specs() {
  return {
      TrackSpec{"tags", {"id", "name", "auto"}, {}, &refresh_tags_hook},
      TrackSpec{"file_tags", {}, {}, &refresh_tags_hook},
  };
}

DbResult<std::shared_ptr<UndoJournal>> install_undo(Connection& conn) {
  // Kept in a named variable because the other overload takes a span, which does not own the
  // specs.
  const std::vector<TrackSpec> specs = tracked_table_specs();
  return install_undo(conn, specs);
}

DbResult<std::shared_ptr<UndoJournal>> install_undo(Connection& conn,
                                                    std::span<const TrackSpec> specs) {
  // Not deterministic: its value is whatever action the calling thread has open at the time.
  int rc = sqlite3_create_function_v2(conn.raw(), "undo_actor", 0, SQLITE_UTF8, nullptr,
                                      &undo_actor_sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return unexpected(sqlite_error(conn.raw(), rc));
  // TEMP objects belong to this connection and vanish when it closes, so the journal does not
  // outlive it.
  if (auto done = conn.exec(kJournalSql); !done)
    return unexpected(std::move(done).error());

  std::vector<TrackedTable> tables;
  for (const TrackSpec& track_spec : specs) {
    auto table = track_table(conn, track_spec);
    if (!table)
      return unexpected(std::move(table).error());
    tables.push_back(std::move(*table));
  }
  return std::make_shared<UndoJournal>(std::move(tables));
}

std::optional<std::uint64_t> current_action() {
  return tls_current_action;
}

// Must run on the thread that executes the changes. Actions do not nest: a second call replaces
// the first number, and clearing does not bring it back.
void set_current_action(std::uint64_t action) {
  tls_current_action = action;
}

// From here on this thread's changes to tracked tables are no longer journaled, until another
// action is set.
void clear_current_action() {
  tls_current_action.reset();
}

DbResult<void> refresh_tags_hook(Connection& conn, const std::vector<ImagePair>& /*images*/) {
  return refresh_fts_tags(conn);
}

} // namespace vemra::index
