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

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/app_error.h"
#include "base/expected.h"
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
  LockedConnection(std::mutex& mutex, Connection& conn) : lock_(mutex), conn_(&conn) {}

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }
  Connection& get() const { return *conn_; }

private:
  std::unique_lock<std::mutex> lock_;
  Connection* conn_;
};

// The library database handle, shared by every command and background thread for the life of the
// process. The lock carries no failure state: after a failure the next step takes it as usual.
class Library {
public:
  Library(std::shared_ptr<UndoJournal> journal, std::shared_ptr<BrowseCaches> caches,
          Connection conn)
      : journal(std::move(journal)), caches(std::move(caches)), conn_(std::move(conn)) {}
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

private:
  std::mutex mutex_; // the connection lock
  Connection conn_;
};

// Opens (creating when absent; its folder must exist) the database at `path`: busy timeout 5000 ms,
// foreign keys on, WAL journal, schema migrated to the current version. Any failure closes the
// connection and is returned as AppError::Database.
vemra::expected<std::shared_ptr<Library>, AppError> open_library(const std::filesystem::path& path);

} // namespace vemra::index
