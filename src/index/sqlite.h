// Our thin RAII layer over SQLite: the connection, prepared statements with typed binding and
// columns, the 16-statement LRU cache of the frequent queries, the store of the per-item write
// statements kept prepared, and the transaction guard. Every failure comes back as
// AppError::Database carrying the composed failure text.
//
// Nothing here locks: the connection runs without SQLite's own mutex, and the connection lock of
// Library (library.h) is what makes it safe to share. Statements and cache leases must be released
// before that lock is.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"

namespace vemra::index {

// Result of a database step: the value, or AppError::Database with the failure's text.
template <class T> using DbResult = vemra::expected<T, AppError>;

// The text of a failed SQLite call on `db` (its message), or "Error code <extended>: <description>"
// when there is no connection to ask.
std::string sqlite_error_text(sqlite3* db, int rc);

// AppError::Database with sqlite_error_text(db, rc).
AppError sqlite_error(sqlite3* db, int rc);

// The text of a query that expects a row and finds none.
inline constexpr std::string_view kNoRowsText = "Query returned no rows";
// The text of a single-statement prepare given more than one statement.
inline constexpr std::string_view kMultipleStatementsText = "Multiple statements provided";
// The text of a failure that a test asked for (see InjectedFaults).
inline constexpr std::string_view kInjectedFaultText = "injected fault";

// One value bound to a placeholder: integers as INTEGER, texts as TEXT.
using SqlParam = std::variant<std::int64_t, std::string>;

// `name` as an SQL identifier: in double quotes, each double quote inside it doubled, so that any
// name from a schema (or anywhere else) stays one identifier.
std::string quote_identifier(std::string_view name);

// `ids` as the text of a JSON array, which a statement reads back as a set through
// json_each(?): one statement and one parameter for a list of any length. The text holds digits,
// minus signs and commas only.
std::string json_id_array(std::span<const std::int64_t> ids);

// A test's way to make the layer fail on purpose, to show that an operation leaves the library as
// it was. Process-wide and off unless a test sets it: the nth step from now (every
// Statement::step, the statements Connection::exec runs included) or the nth commit from now fails
// once with kInjectedFaultText, as SQLite would fail it; 0 turns the fault off.
struct InjectedFaults {
  static void fail_step(std::uint64_t nth);
  static void fail_commit(std::uint64_t nth);
  // Turns both off.
  static void clear();
  // Whether a fault set is still to come.
  static bool pending();
};

// One prepared statement; finalized when destroyed. Parameter indexes are SQLite's (from 1),
// column indexes from 0.
class Statement {
public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  DbResult<void> bind_int64(int index, std::int64_t value);
  DbResult<void> bind_double(int index, double value);
  DbResult<void> bind_text(int index, std::string_view value);
  DbResult<void> bind_blob(int index, const void* data, std::size_t size);
  DbResult<void> bind_null(int index);
  // Binds by type: integers and bool as int64, floating point as double, strings as text,
  // std::nullopt / nullptr as NULL, std::optional<T> as its value or NULL.
  template <class T> DbResult<void> bind(int index, const T& value);
  // Binds `values` to parameters 1, 2, ... in order.
  template <class... T> DbResult<void> bind_all(const T&... values);
  // Binds a list of values to parameters 1, 2, ... in order.
  DbResult<void> bind_list(const std::vector<SqlParam>& params);

  // Runs to the next row: true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Steps to completion, ignoring any rows.
  DbResult<void> run();
  // Steps to the first row; "Query returned no rows" when there is none.
  DbResult<void> expect_row();

  int column_count() const;
  bool column_is_null(int index) const;
  std::int64_t column_int64(int index) const;
  double column_double(int index) const;
  // The column as text (empty for NULL).
  std::string column_text(int index) const;
  std::vector<unsigned char> column_blob(int index) const;
  std::optional<std::int64_t> column_opt_int64(int index) const;
  std::optional<double> column_opt_double(int index) const;
  std::optional<std::string> column_opt_text(int index) const;

  // Back to the start; bindings stay. Clearing sets every parameter to NULL.
  void reset();
  void clear_bindings();

  // The statement's SQL text as prepared.
  std::string sql() const;
  sqlite3_stmt* raw() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

private:
  AppError error(int rc) const;
  sqlite3_stmt* stmt_ = nullptr;
};

class StatementCache;

// A statement lent by the cache to one caller. Releasing it resets it, clears its bindings and
// hands it back to the cache as the most recently used entry. Must not outlive its Connection.
class CachedStatement {
public:
  CachedStatement(StatementCache* cache, std::string key, Statement stmt)
      : cache_(cache), key_(std::move(key)), stmt_(std::move(stmt)) {}
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return stmt_; }
  Statement* operator->() { return &stmt_; }

private:
  StatementCache* cache_;
  std::string key_;
  Statement stmt_;
};

// At most `capacity` idle prepared statements keyed by SQL text; the least recently used one is
// finalized when another is added. A lent statement is out of the cache until it is released, so
// a nested use of the same text gets a fresh statement and eviction never touches one in use.
class StatementCache {
public:
  // How many prepared statements the frequent queries keep.
  static constexpr std::size_t kCapacity = 16;

  explicit StatementCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // The idle statement for `sql`, taken out of the cache, or none.
  std::optional<Statement> take(const std::string& sql);
  // Puts an idle statement back as the most recently used one; finalizes the least recently used
  // beyond kCapacity (or `stmt` itself when an entry for `sql` is already there).
  void give_back(std::string sql, Statement stmt);
  // Idle statements held.
  std::size_t size() const { return entries_.size(); }
  // Whether an idle statement for `sql` is held.
  bool contains(const std::string& sql) const { return index_.count(sql) != 0; }
  // Finalizes every idle statement.
  void clear();

private:
  struct Entry {
    std::string sql;
    Statement stmt;
  };
  std::size_t capacity_;
  std::list<Entry> entries_; // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The one SQLite connection of the library; closed when destroyed (cached statements first).
class Connection {
public:
  // The flags the library opens with: read-write, create, URI names, no SQLite mutex (0x8046),
  // plus extended result codes.
  static constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  // How long a locked database is waited for.
  static constexpr int kBusyTimeoutMs = 5000;
  // How many of the fixed write statements (see prepare_kept) stay prepared.
  static constexpr std::size_t kKeptCapacity = 16;

  // Opens `path` with kOpenFlags and sets the busy timeout. A file that cannot be opened fails
  // with SQLite's message, ": " and the path.
  static DbResult<Connection> open(const std::string& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `sql` in order (a batch), ignoring rows.
  DbResult<void> exec(std::string_view sql);
  // Prepares one statement for a single use. A statement SQLite refuses with a position fails with
  // "<message> in <sql> at offset <n>"; text holding a second statement fails.
  DbResult<Statement> prepare(std::string_view sql);
  // Lends the cached statement for `sql`, preparing it when the cache has none idle (while a lease
  // for the same text is out, the next caller gets a statement of its own).
  DbResult<CachedStatement> prepare_cached(std::string_view sql);
  // Lends the prepared statement for one of the fixed statements that a write runs for every item
  // (a scan batch's change, a full-text row refresh), from a store of their own apart from the
  // frequent queries' cache: a scan neither prepares them again for every file nor pushes the
  // browse statements out of that cache. Only constant SQL text belongs here.
  DbResult<CachedStatement> prepare_kept(std::string_view sql);

  // Which statements interrupt_when cuts: all of them (on a connection that writes only its own
  // TEMP tables), or those outside a transaction (on the connection that writes the library: a
  // transaction's statements are few and short, and the operation that holds it may have changed
  // files on disk that it records).
  enum class StopCuts { Everything, OutsideTransactions };
  // From now on, while `stop` is set, a running statement that `cuts` names is interrupted (it
  // fails with SQLite's "interrupted") within kStopCheckSteps steps of SQLite's virtual machine,
  // whichever thread set it. `stop` must outlive the connection.
  void interrupt_when(const std::atomic<bool>& stop, StopCuts cuts);
  // The steps of SQLite's virtual machine between two looks of a running statement at the flag
  // of interrupt_when: a few microseconds of work, so that a long statement ends at once while
  // the looks cost nothing that shows.
  static constexpr int kStopCheckSteps = 1000;

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // Whether no transaction is open (sqlite3_get_autocommit).
  bool autocommit() const;

  StatementCache& cache() { return *cache_; }
  StatementCache& kept() { return *kept_; }
  sqlite3* raw() const { return db_; }

private:
  // What the progress handler of interrupt_when reads; on the heap so that a move keeps it.
  struct StopCheck {
    const std::atomic<bool>* stop;
    StopCuts cuts;
    sqlite3* db;
  };
  static int stop_requested(void* check);

  explicit Connection(sqlite3* db);
  DbResult<CachedStatement> lend_from(StatementCache& cache, std::string_view sql);
  DbResult<Statement> prepare_with(std::string_view sql, unsigned flags, const char** tail);
  DbResult<void> rejects_second_statement(std::string_view sql, const char* tail);
  void close();

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_; // on the heap so that leases survive a move
  std::unique_ptr<StatementCache> kept_;  // likewise
  std::unique_ptr<StopCheck> stop_check_; // set by interrupt_when
};

// A transaction begun with "BEGIN DEFERRED". Left without commit() — by an error return or an
// exception — while SQLite is inside a transaction, it runs "ROLLBACK" and ignores its failure.
class Transaction {
public:
  static DbResult<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Runs "COMMIT". On failure the guard still rolls back when it is left.
  DbResult<void> commit();

private:
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_; // null once committed
};

// Runs `body()` (returning a DbResult) in one transaction: committed when it succeeds, rolled back
// when it or the commit fails; the first error is returned.
template <class F> auto in_transaction(Connection& conn, F&& body) -> std::invoke_result_t<F&> {
  auto tx = Transaction::begin(conn);
  if (!tx)
    return vemra::unexpected(std::move(tx).error());
  auto result = body();
  if (!result)
    return result;
  if (auto committed = tx->commit(); !committed) {
    return vemra::unexpected(std::move(committed).error());
  }
  return result;
}

// Binds `params` to the placeholders 1, 2, ... of `stmt`: integers as INTEGER, texts as TEXT.
DbResult<void> bind_params(Statement& stmt, const std::vector<SqlParam>& params);

// Steps through every row of `stmt`, handing each to `read(stmt)`, which returns DbResult<void>
// (its first error ends the loop) or nothing; the first error of SQLite ends it too.
template <class Read> DbResult<void> for_each_row(Statement& stmt, Read&& read) {
  while (true) {
    auto more = stmt.step();
    if (!more)
      return vemra::unexpected(std::move(more).error());
    if (!*more)
      return {};
    if constexpr (std::is_void_v<std::invoke_result_t<Read&, Statement&>>) {
      read(stmt);
    } else if (auto done = read(stmt); !done) {
      return done;
    }
  }
}

// Binds `params` to `stmt` and hands each of its rows to `read`, as for_each_row does.
template <class Read>
DbResult<void> run_statement(Statement& stmt, const std::vector<SqlParam>& params, Read&& read) {
  if (auto bound = bind_params(stmt, params); !bound)
    return bound;
  return for_each_row(stmt, read);
}

// The one-row query: steps `stmt` once and returns `read(stmt)` of the first row (a value, or a
// DbResult of one), or nothing when there is no row.
namespace detail {
template <class R> struct RowValue { using type = R; };
template <class T, class E> struct RowValue<vemra::expected<T, E>> { using type = T; };
} // namespace detail

template <class Read> auto query_row(Statement& stmt, Read&& read) {
  using R = std::invoke_result_t<Read&, Statement&>;
  using T = typename detail::RowValue<R>::type;
  using Result = DbResult<std::optional<T>>;
  auto row = stmt.step();
  if (!row)
    return Result(vemra::unexpected(std::move(row).error()));
  if (!*row)
    return Result(std::optional<T>());
  if constexpr (std::is_same_v<R, T>) {
    return Result(std::optional<T>(read(stmt)));
  } else {
    auto value = read(stmt);
    if (!value)
      return Result(vemra::unexpected(std::move(value).error()));
    return Result(std::optional<T>(std::move(*value)));
  }
}

// ---- template definitions ----

template <class T> DbResult<void> Statement::bind(int index, const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, std::nullopt_t> || std::is_same_v<V, std::nullptr_t>) {
    return bind_null(index);
  } else if constexpr (std::is_integral_v<V>) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    return bind_double(index, static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return bind_text(index, std::string_view(value));
  } else {
    // std::optional<U>
    if (!value.has_value())
      return bind_null(index);
    return bind(index, *value);
  }
}

template <class... T> DbResult<void> Statement::bind_all(const T&... values) {
  DbResult<void> result;
  int index = 0;
  ((result ? (void)(result = bind(++index, values)) : (void)0), ...);
  return result;
}

} // namespace vemra::index
