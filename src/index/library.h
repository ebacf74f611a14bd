// The entry header of the library index: `Library`, the handle through which every part of the
// system reaches "vemra.db", and `open_library`, which opens, configures and migrates it.
//
// Locking: an operation takes the connection lock for each of its own database steps (a batch, a
// query, a check), not for its whole run; walking folders, hashing and reading documents happen
// without it. Take the lock, use the connection, let the guard go:
//
//   auto conn = library.lock();
//   auto stmt = conn->prepare_cached("SELECT ...");  // leases go before the guard does
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "base/trace.h"
#include "index/fts.h"
#include "index/kinds.h"
#include "index/sqlite.h"

namespace vemra::index {

// The undo state of the connection (undo_capture.h).
struct UndoJournal;
// What the browse statements keep between calls (browse_caches.h).
struct BrowseCaches;

// Exclusive use of the library's connection for one database step; releases the connection lock
// when destroyed. Statements and cache leases taken through it must be released first.
class LockedConnection {
public:
  LockedConnection(std::mutex& mutex, Connection& conn)
      : asked_(traced_now()), lock_(mutex), conn_(&conn), held_(traced_now()) {}
  // Takes over a lock already held.
  LockedConnection(std::unique_lock<std::mutex> held, Connection& conn)
      : asked_(traced_now()), lock_(std::move(held)), conn_(&conn), held_(asked_) {}
  LockedConnection(LockedConnection&&) noexcept = default;
  LockedConnection& operator=(LockedConnection&&) noexcept = default;
  ~LockedConnection() {
    if (held_ >= 0 && lock_.owns_lock())
      trace_long_hold(asked_, held_);
  }

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }
  Connection& get() const { return *conn_; }

private:
  static double traced_now() { return trace_enabled() ? trace_clock_ms() : -1; }
  // With tracing on: a wait for the lock or a hold of it long enough to delay a browse step.
  static void trace_long_hold(double asked, double held) {
    const double now = trace_clock_ms();
    if (held - asked < 2 && now - held < 5)
      return;
    trace("connection lock waited " + std::to_string(held - asked) + " ms, held " +
          std::to_string(now - held) + " ms");
  }

  double asked_;
  std::unique_lock<std::mutex> lock_;
  Connection* conn_;
  double held_;
};

class Library;

// What a browse step reads for: the page of documents the user waits on (a listing and its copy
// counts), or anything else (the counts and trees of the navigation panel, the folders' counts).
enum class ReaderUse { Page, Counts };

// A connection that only reads the library, with the browse caches of its own.
struct ReadConnection {
  std::shared_ptr<BrowseCaches> caches; // declared first: the connection's triggers point at it
  Connection conn;
};

// One reader of the library held for one browse step; it goes back to the library's free readers
// when the lease is destroyed. Statements and cache leases taken through it must go first.
class ReaderLease {
public:
  ReaderLease(Library& library, std::unique_ptr<ReadConnection> reader, bool first = false)
      : library_(&library), reader_(std::move(reader)), first_(first) {}
  ReaderLease(ReaderLease&& other) noexcept = default;
  ReaderLease& operator=(ReaderLease&&) = delete;
  ~ReaderLease();

  Connection& conn() const { return reader_->conn; }
  BrowseCaches& caches() const { return *reader_->caches; }

private:
  Library* library_;
  std::unique_ptr<ReadConnection> reader_;
  bool first_ = false; // the reader of first_reader()
};

// The library database handle, shared by every command and background thread for the life of the
// process. The lock carries no failure state: after a failure the next step takes it as usual.
class Library {
public:
  Library(std::shared_ptr<UndoJournal> journal, std::shared_ptr<BrowseCaches> caches,
          Connection conn)
      : journal(std::move(journal)), caches(std::move(caches)), conn_(std::move(conn)) {
    conn_.interrupt_when(stopped_, Connection::StopCuts::OutsideTransactions);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The undo journal of the connection, created while the library is opened.
  std::shared_ptr<UndoJournal> journal;
  // What the browse statements keep between calls (browse_caches.h); the connection's triggers
  // point at it, so it is destroyed after the connection.
  std::shared_ptr<BrowseCaches> caches;

  // Takes the connection lock (blocking) for one database step. Not re-entrant: a thread that
  // holds it passes the Connection on rather than locking again.
  LockedConnection lock() { return LockedConnection(mutex_, conn_); }
  // The connection lock when no other thread holds it, without waiting; none otherwise.
  std::optional<LockedConnection> try_lock();

  // A free reader for one browse step, so that the listing, the counts and the trees of one view
  // run side by side instead of taking turns on the connection lock. Readers are opened when
  // first needed, at most kMaxReaders; while all are busy it waits up to kReaderWait for one.
  // Steps for the counts leave one reader (free, or not yet opened) to the page: a view asks
  // five counts at once, and the next page must not wait behind them. None is given after that
  // wait, for a database that is not a file, or once opening one failed: the caller then uses
  // lock(). A reader sees what was last committed; every write goes through the connection of
  // lock().
  std::optional<ReaderLease> reader(ReaderUse use = ReaderUse::Counts);

  // The reader kept for the step the user waits on (the page of a search), beside the others, so
  // that it never queues behind counts that hold every other reader, and the one whose name index
  // is kept current; while it is busy it waits up to kReaderWait for it, and after that wait, or
  // when it cannot be had, the same as reader(). None while the connection is free and inside a
  // transaction (the caller then reads through the connection, to see its changes).
  std::optional<ReaderLease> first_reader();

  // While a page step runs (the listing or the search the user waits on, marked by a PageStep),
  // steps for the counts wait for it to end before they take a reader, up to kCountsYield: the
  // counts of a view are asked for with its page, and run beside it they slow it down by half.
  class PageStep {
  public:
    explicit PageStep(Library& library);
    ~PageStep();
    PageStep(const PageStep&) = delete;
    PageStep& operator=(const PageStep&) = delete;

  private:
    Library& library_;
  };

  // Where readers open the database; empty (the default) means no readers.
  void allow_readers(std::filesystem::path database);

  // For a background thread that calls it every few hundred milliseconds: once the commits have
  // paused (nothing committed since the previous call, no write under way), brings the readers'
  // browse caches (the copies table of each reader, the name index of first_reader()'s) up to
  // the last commit, opening the readers not yet open, so that the first listing and search after
  // start-up or after a run of commits do not build them while the user waits. A reader is taken
  // only while free and only for its own refresh; first_reader() waits for its reader meanwhile
  // rather than build a second index on another. A failure is left for the step that meets it.
  void warm_readers();

  // For the process's end (its main window closed, SIGTERM): from now on every statement on the
  // readers, and every one outside a transaction on the connection of lock(), the one under way
  // included, is interrupted and fails with SQLite's "interrupted" (Connection::interrupt_when),
  // so that no search, listing or count holds up the threads the shell waits for as it ends. A
  // transaction that writes the library runs to its end. For the rest of the process; any
  // thread; returns at once.
  void stop() { stopped_.store(true, std::memory_order_relaxed); }

  static constexpr std::size_t kMaxReaders = 4;
  // How long reader() waits for a busy reader to come back before it gives none.
  static constexpr std::chrono::milliseconds kReaderWait{2000};
  // How long a step for the counts waits for the page steps under way: longer than a page takes
  // on a warm library, short enough that a slow page does not hold the counts back for long.
  static constexpr std::chrono::milliseconds kCountsYield{250};

private:
  friend class ReaderLease;
  void give_back(std::unique_ptr<ReadConnection> reader, bool first);

  std::atomic<bool> stopped_{false}; // set by stop(); read by every connection's statements
  std::mutex mutex_;                 // the connection lock
  Connection conn_;

  std::mutex readers_mutex_; // guards the members below
  std::filesystem::path reader_path_;
  std::vector<std::unique_ptr<ReadConnection>> free_readers_;
  std::size_t open_readers_ = 0;
  std::unique_ptr<ReadConnection> first_free_; // first_reader()'s, while not lent
  bool first_open_ = false;                    // first_reader()'s has been opened
  std::condition_variable first_back_;         // first_reader()'s came back
  std::condition_variable reader_back_;        // one of the others came back
  std::size_t page_steps_ = 0;                 // PageSteps alive
  std::condition_variable pages_done_;         // page_steps_ fell to 0
  // warm_readers()'s own: the connection that sees the commits, what it saw at the last call,
  // and what the readers were last brought up to. Used by one thread at a time.
  std::optional<Connection> watch_;
  std::optional<std::int64_t> seen_version_;
  std::optional<std::int64_t> warmed_version_;
};

// Opens (creating when absent; its folder must exist) the database at `path`: busy timeout 5000 ms,
// foreign keys on, WAL journal, schema migrated to the current version. Any failure closes the
// connection and is returned as AppError::Database.
vemra::expected<std::shared_ptr<Library>, AppError> open_library(const std::filesystem::path& path);

} // namespace vemra::index
