// The SQLite layer: failure texts, statements, the statement cache, the connection and the
// transaction guard.
#include "index/sqlite.h"

#include "index/han_kana_tokenizer.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <string>

namespace vemra::index {

namespace {

// Converts a length for SQLite's int-sized arguments; SQLite itself refuses anything this long.
int sql_length(std::size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

// Used when opening left no handle to ask for a message, so the text comes from the result code
// alone.
AppError no_connection_error(int rc) {
  return AppError::database("Error code " + std::to_string(rc) + ": " + sqlite3_errstr(rc));
}

// SQLite's memory statistics take a process-wide lock on every allocation and free; nothing here
// reads them (no heap limit, no usage figures), and a scan's writes allocate on every row. The
// switch only takes before SQLite's first use, so it is made before the first connection opens;
// were SQLite already in use, it stays as it was and nothing else changes.
void configure_sqlite_once() {
  static std::once_flag once;
  // Threads that open at the same time wait here until the setting is made, and later opens skip
  // it. The result is ignored because a refusal just leaves SQLite as it was.
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// Countdowns of the injected faults: 0 is off, 1 fails the next call.
std::atomic<std::uint64_t> step_fault{0};
std::atomic<std::uint64_t> commit_fault{0};

// Counts one call down; true when this call is the one to fail.
bool fault_due(std::atomic<std::uint64_t>& countdown) {
  std::uint64_t left = countdown.load(std::memory_order_relaxed);
  // A failed exchange reloads `left` and tries again, so concurrent calls each take a count of
  // their own. Set to 3, the counter gives three calls 3, 2 and 1; the third one fails and leaves
  // 0, which is off again.
  while (left != 0) {
    if (countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return left == 1;
  }
  return false;
}

AppError injected_fault() {
  return AppError::database(std::string(kInjectedFaultText));
}

} // namespace

// Doubling an inner quote keeps it from ending the identifier: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// An empty span gives "[]", still a valid JSON array; 3 and 7 give "[3,7]".
std::string json_id_array(std::span<const std::int64_t> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

// Replaces whatever countdown was running: 3 lets two steps pass and fails the third, and 0
// switches the fault off.
void InjectedFaults::fail_step(std::uint64_t nth) {
  step_fault.store(nth, std::memory_order_relaxed);
}

void InjectedFaults::fail_commit(std::uint64_t nth) {
  commit_fault.store(nth, std::memory_order_relaxed);
}

void InjectedFaults::clear() {
  step_fault.store(0, std::memory_order_relaxed);
  commit_fault.store(0, std::memory_order_relaxed);
}

// A fault that has fired has counted itself down to 0, so true means one is set and has not been
// reached yet.
bool InjectedFaults::pending() {
  return step_fault.load(std::memory_order_relaxed) != 0 ||
         commit_fault.load(std::memory_order_relaxed) != 0;
}

// Call this before anything else uses the connection, since the next SQLite call may replace its
// message. The returned string is a copy and stays valid after that, even once the connection is
// closed.
std::string sqlite_error_text(sqlite3* db, int rc) {
  // A connection whose own error state is clear has no message for this failure.
  const char* message =
      db != nullptr && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : nullptr;
  if (message == nullptr || *message == '\0') {
    return "Error code " + std::to_string(rc) + ": " + sqlite3_errstr(rc);
  }
  return message;
}

AppError sqlite_error(sqlite3* db, int rc) {
  return AppError::database(sqlite_error_text(db, rc));
}

// ---- Statement ----

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-assignment would finalize the statement and then keep the dead
  // pointer.
  if (this != &other) {
    if (stmt_ != nullptr)
      sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr)
    sqlite3_finalize(stmt_);
}

AppError Statement::error(int rc) const {
  return sqlite_error(sqlite3_db_handle(stmt_), rc);
}

// Placeholders count from 1, while the column readers below count from 0. A statement that has
// been stepped must be reset before it takes new values; SQLite refuses the bind otherwise.
DbResult<void> Statement::bind_int64(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK)
    return vemra::unexpected(error(rc));
  return {};
}

DbResult<void> Statement::bind_double(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK)
    return vemra::unexpected(error(rc));
  return {};
}

DbResult<void> Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end right after
  // it. The size is passed along, so the text needs no terminator.
  int rc =
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK)
    return vemra::unexpected(error(rc));
  return {};
}

DbResult<void> Statement::bind_blob(int index, const void* data, std::size_t size) {
  // A null pointer would bind NULL; an empty blob is still a blob.
  static const unsigned char empty = 0;
  int rc =
      sqlite3_bind_blob64(stmt_, index, data != nullptr ? data : &empty, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK)
    return vemra::unexpected(error(rc));
  return {};
}

DbResult<void> Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK)
    return vemra::unexpected(error(rc));
  return {};
}

DbResult<void> Statement::bind_list(const std::vector<SqlParam>& params) {
  return bind_params(*this, params);
}

DbResult<bool> Statement::step() {
  // Tested before SQLite is called, so an injected failure leaves the statement where it stood.
  // Since run, expect_row and exec all come through here, their steps count too: running a
  // statement that yields two rows uses up three.
  if (fault_due(step_fault))
    return vemra::unexpected(injected_fault());
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  return vemra::unexpected(error(rc));
}

// Steps until SQLite reports the end and discards the rows on the way. The statement is not reset
// here, so a caller that wants to reuse it does that itself.
DbResult<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row)
      return vemra::unexpected(std::move(row).error());
    if (!*row)
      return {};
  }
}

// On success the statement stands on its first row, ready for the column readers; finding no row
// is an error here, unlike in step.
DbResult<void> Statement::expect_row() {
  auto row = step();
  if (!row)
    return vemra::unexpected(std::move(row).error());
  if (!*row)
    return vemra::unexpected(AppError::database(std::string(kNoRowsText)));
  return {};
}

int Statement::column_count() const {
  return sqlite3_column_count(stmt_);
}

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int index) const {
  return sqlite3_column_int64(stmt_, index);
}

double Statement::column_double(int index) const {
  return sqlite3_column_double(stmt_, index);
}

// The text is fetched before its size because fetching may convert the value, and the size must be
// that of the converted bytes. NULL comes back as an empty string; column_opt_text tells the two
// apart.
std::string Statement::column_text(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (text == nullptr)
    return {};
  int size = sqlite3_column_bytes(stmt_, index);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// SQLite gives a null pointer for a blob of length zero as well as for NULL, so both come back as
// an empty vector.
std::vector<unsigned char> Statement::column_blob(int index) const {
  const void* data = sqlite3_column_blob(stmt_, index);
  int size = sqlite3_column_bytes(stmt_, index);
  if (data == nullptr || size <= 0)
    return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + size);
}

// The null test comes before the read in these three, because SQLite's type answer is only
// dependable until a read converts the value.
std::optional<std::int64_t> Statement::column_opt_int64(int index) const {
  if (column_is_null(index))
    return std::nullopt;
  return column_int64(index);
}

std::optional<double> Statement::column_opt_double(int index) const {
  if (column_is_null(index))
    return std::nullopt;
  return column_double(index);
}

std::optional<std::string> Statement::column_opt_text(int index) const {
  if (column_is_null(index))
    return std::nullopt;
  return column_text(index);
}

// The result is dropped because it only repeats the failure that the last step already returned.
// Bound values survive a reset.
void Statement::reset() {
  sqlite3_reset(stmt_);
}

void Statement::clear_bindings() {
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::sql() const {
  const char* text = stmt_ != nullptr ? sqlite3_sql(stmt_) : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

// The values go to placeholders 1, 2 and so on in list order. The first failure stops the loop,
// and values bound before it stay bound.
DbResult<void> bind_params(Statement& stmt, const std::vector<SqlParam>& params) {
  int index = 0;
  for (const SqlParam& p : params) {
    ++index;
    auto bound = std::holds_alternative<std::int64_t>(p)
                     ? stmt.bind_int64(index, std::get<std::int64_t>(p))
                     : stmt.bind_text(index, std::get<std::string>(p));
    if (!bound)
      return bound;
  }
  return {};
}

// ---- CachedStatement and StatementCache ----

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : cache_(std::exchange(other.cache_, nullptr)), key_(std::move(other.key_)),
      stmt_(std::move(other.stmt_)) {}

// A moved-from object has no cache and returns nothing. The cache is held by plain pointer, so a
// lent statement must be destroyed before its connection.
CachedStatement::~CachedStatement() {
  if (cache_ == nullptr || !stmt_)
    return;
  // Resetting ends the statement's read, which would otherwise stay open while it sits idle in the
  // cache. Clearing the bindings then frees the copied values and keeps them from reaching the
  // next borrower.
  stmt_.reset();
  stmt_.clear_bindings();
  cache_->give_back(std::move(key_), std::move(stmt_));
}

// The entry leaves the cache while it is lent, so two users never step the same statement. A
// nested request for the same SQL finds nothing here and prepares its own copy.
std::optional<Statement> StatementCache::take(const std::string& sql) {
  auto it = index_.find(sql);
  if (it == index_.end())
    return std::nullopt;
  Statement stmt = std::move(it->second->stmt);
  entries_.erase(it->second);
  index_.erase(it);
  return stmt;
}

void StatementCache::give_back(std::string sql, Statement stmt) {
  auto it = index_.find(sql);
  if (it != index_.end()) {
    // A nested use prepared its own copy and returned it first; keep that one, and `stmt` is
    // finalized as it goes out of scope.
    entries_.splice(entries_.begin(), entries_, it->second);
    return;
  }
  // The front holds the statement returned last. The index key is read from the new entry because
  // `sql` has just been moved from.
  entries_.push_front(Entry{std::move(sql), std::move(stmt)});
  index_.emplace(entries_.front().sql, entries_.begin());
  while (entries_.size() > capacity_) {
    // The index goes first, since its key is read from the entry that pop_back destroys.
    index_.erase(entries_.back().sql);
    entries_.pop_back(); // finalizes the least recently used statement
  }
}

void StatementCache::clear() {
  index_.clear();
  entries_.clear();
}

// ---- Connection ----

Connection::Connection(sqlite3* db)
    : db_(db), cache_(std::make_unique<StatementCache>()),
      kept_(std::make_unique<StatementCache>(kKeptCapacity)) {}

// The caches and the stop check live on the heap, so their addresses survive the move: lent
// statements still find their cache, and SQLite's progress handler still points at a live check.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)),
      kept_(std::move(other.kept_)), stop_check_(std::move(other.stop_check_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old connection is closed while its own stop check still exists, as its progress handler
    // points there.
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    kept_ = std::move(other.kept_);
    stop_check_ = std::move(other.stop_check_);
  }
  return *this;
}

Connection::~Connection() {
  close();
}

// Cached statements are finalized first, because sqlite3_close_v2 keeps a connection alive until
// its last statement is gone. A second call, or one on a moved-from object, finds null pointers
// and does nothing.
void Connection::close() {
  if (cache_)
    cache_->clear();
  if (kept_)
    kept_->clear();
  if (db_ != nullptr)
    sqlite3_close_v2(db_);
  db_ = nullptr;
}

DbResult<Connection> Connection::open(const std::string& path) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    AppError error = db != nullptr ? sqlite_error(db, rc) : no_connection_error(rc);
    // The low byte is the primary code, so extended variants match too: SQLITE_CANTOPEN_ISDIR is
    // 526, and 526 & 0xFF is 14, SQLITE_CANTOPEN.
    if (db != nullptr && (rc & 0xFF) == SQLITE_CANTOPEN)
      error.text += ": " + path_text(path);
    // SQLite usually hands back a handle even when opening fails, and it must be closed. The error
    // text was copied above, before its source goes away.
    sqlite3_close_v2(db);
    return vemra::unexpected(std::move(error));
  }
  // From here `conn` owns the handle, so the early returns below close it.
  Connection conn(db);
  rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc != SQLITE_OK)
    return vemra::unexpected(sqlite_error(db, rc));
  // The full-text table cannot be read or written on a connection without its tokenizer.
  if (auto installed = install_han_kana_tokenizer(conn); !installed)
    return vemra::unexpected(std::move(installed).error());
  return conn;
}

// The flag is referenced, not copied, so it must outlive the connection's use of it. SQLite polls
// it while a statement runs, about once per kStopCheckSteps virtual machine instructions.
void Connection::interrupt_when(const std::atomic<bool>& stop, StopCuts cuts) {
  stop_check_ = std::make_unique<StopCheck>(StopCheck{&stop, cuts, db_});
  sqlite3_progress_handler(db_, kStopCheckSteps, &Connection::stop_requested, stop_check_.get());
}

int Connection::stop_requested(void* check) {
  const auto* c = static_cast<const StopCheck*>(check);
  if (!c->stop->load(std::memory_order_relaxed))
    return 0;
  // A nonzero result makes the running statement fail as interrupted. Unless `cuts` is Everything,
  // that happens only in autocommit mode, so statements inside an open transaction run to their
  // end.
  return c->cuts == StopCuts::Everything || sqlite3_get_autocommit(c->db) != 0 ? 1 : 0;
}

DbResult<Statement> Connection::prepare_with(std::string_view sql, unsigned flags,
                                             const char** tail) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), sql_length(sql.size()), flags, &stmt, tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    std::string text = sqlite_error_text(db_, rc);
    // Read before any other call on the connection, as it describes the latest error. It is
    // negative when the error points at no place in the SQL, and the statement is then left out of
    // the text.
    int offset = sqlite3_error_offset(db_);
    if (offset >= 0) {
      text += " in ";
      text += sql;
      text += " at offset " + std::to_string(offset);
    }
    return vemra::unexpected(AppError::database(std::move(text)));
  }
  // Blank or comment-only SQL succeeds with a null statement, which callers detect by testing the
  // Statement itself.
  return Statement(stmt);
}

// A single-statement call given a second statement would run only the first; refuse it instead.
DbResult<void> Connection::rejects_second_statement(std::string_view sql, const char* tail) {
  if (tail == nullptr)
    return {};
  // `tail` points into `sql`, so the difference is the number of bytes used. For "SELECT 1; SELECT
  // 2" that is 9, and the rest prepares to a statement and is refused; for "SELECT 1; -- x" the
  // rest prepares to nothing and passes.
  std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
  // White space, semicolons and comments may follow; anything SQLite would prepare may not.
  while (rest.find_first_not_of(" \t\n\r\f\v;") != std::string_view::npos) {
    const char* next_tail = nullptr;
    auto next = prepare_with(rest, 0, &next_tail);
    // A remainder that fails to prepare is refused as well, and one that consumes nothing is
    // refused so the loop cannot spin. Nothing prepared here is ever stepped.
    if (!next || *next || next_tail == nullptr || next_tail == rest.data())
      return vemra::unexpected(AppError::database(std::string(kMultipleStatementsText)));
    rest.remove_prefix(static_cast<std::size_t>(next_tail - rest.data()));
  }
  return {};
}

DbResult<void> Connection::exec(std::string_view sql) {
  for (;;) {
    // A failure names the statement from its first character, not the white space before it.
    std::size_t start = sql.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos)
      break;
    sql.remove_prefix(start);
    const char* tail = nullptr;
    // Each statement is prepared only after the one before has run, so it can use a table that one
    // created. A failure stops the loop without undoing earlier statements; that takes a
    // surrounding transaction.
    auto stmt = prepare_with(sql, 0, &tail);
    if (!stmt)
      return vemra::unexpected(std::move(stmt).error());
    std::size_t used = tail != nullptr ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    if (used == 0)
      break; // nothing SQLite could consume
    sql.remove_prefix(used);
    if (!*stmt)
      continue; // white space or a comment only
    if (auto done = stmt->run(); !done)
      return done;
  }
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  const char* tail = nullptr;
  auto stmt = prepare_with(sql, 0, &tail);
  if (!stmt)
    return stmt;
  if (auto more = rejects_second_statement(sql, tail); !more)
    return vemra::unexpected(std::move(more).error());
  return stmt;
}

DbResult<CachedStatement> Connection::prepare_cached(std::string_view sql) {
  return lend_from(*cache_, sql);
}

// These statements have a cache of their own, so those passing through prepare_cached cannot push
// them out.
DbResult<CachedStatement> Connection::prepare_kept(std::string_view sql) {
  return lend_from(*kept_, sql);
}

DbResult<CachedStatement> Connection::lend_from(StatementCache& cache, std::string_view sql) {
  // The exact text is the key: SQL that differs by a single space gets a separate entry.
  std::string key(sql);
  if (auto idle = cache.take(key)) {
    return CachedStatement(&cache, std::move(key), std::move(*idle));
  }
  const char* tail = nullptr;
  // The persistent flag tells SQLite that the statement will be held for long and reused, which
  // affects where it takes its memory from.
  auto stmt = prepare_with(sql, SQLITE_PREPARE_PERSISTENT, &tail);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto more = rejects_second_statement(sql, tail); !more)
    return vemra::unexpected(std::move(more).error());
  return CachedStatement(&cache, std::move(key), std::move(*stmt));
}

std::int64_t Connection::changes() const {
  return sqlite3_changes64(db_);
}

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}

bool Connection::autocommit() const {
  return sqlite3_get_autocommit(db_) != 0;
}

// ---- Transaction ----

DbResult<Transaction> Transaction::begin(Connection& conn) {
  // A deferred transaction takes no lock yet, so a busy database shows up at a later read or write
  // rather than here.
  if (auto begun = conn.exec("BEGIN DEFERRED"); !begun) {
    return vemra::unexpected(std::move(begun).error());
  }
  // The guard keeps a pointer to the Connection object, which must not be moved or destroyed while
  // the guard is active.
  return Transaction(&conn);
}

DbResult<void> Transaction::commit() {
  if (conn_ == nullptr)
    return {};
  // Fails before COMMIT is sent, so the transaction is still open and the destructor rolls it
  // back, as after a real failure.
  if (fault_due(commit_fault))
    return vemra::unexpected(injected_fault());
  if (auto done = conn_->exec("COMMIT"); !done)
    return done;
  // Disarms the destructor and makes a second commit a successful no-op. A failed COMMIT returns
  // earlier and leaves the guard armed.
  conn_ = nullptr;
  return {};
}

Transaction::~Transaction() {
  // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is then on
  // again, and a ROLLBACK would find no transaction to end.
  if (conn_ == nullptr || conn_->autocommit())
    return;
  (void)conn_->exec("ROLLBACK"); // its own failure is ignored: the first error is what counts
}

} // namespace vemra::index
