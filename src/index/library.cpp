// Opening the library: the connection, its two pragmas, the migrations and the undo journal, in
// this order.
#include "index/library.h"

#include <string>

#include "index/browse_caches.h"
#include "index/schema.h"
#include "index/undo_capture.h"

namespace vemra::index {

namespace {

// The page cache of each reader, in KiB. A browse step scans the files table and one or two of
// its indexes (about 60 MB for 100,000 files); with SQLite's default of 2 MB every scan read each
// page again from the operating system, which made the scans several times slower and their time
// depend on what else the machine was doing. Pages are taken only as they are read, so a small
// library keeps a small cache.
constexpr int kReaderCacheKib = 64 * 1024;

// A reader: the connection with the same temp store, its own page cache and browse caches of its
// own. They live in TEMP tables, so the connection cannot be made query-only; only browse
// statements run on it. Its triggers never fire (it writes no files); the commits of others show
// in its data version (and make SQLite drop its cached pages).
DbResult<std::unique_ptr<ReadConnection>> open_reader(const std::filesystem::path& path) {
  auto conn = Connection::open(path.string());
  if (!conn)
    return vemra::unexpected(std::move(conn).error());
  if (auto done = configure_temp_store(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  if (auto done = conn->exec("PRAGMA cache_size = -" + std::to_string(kReaderCacheKib)); !done)
    return vemra::unexpected(std::move(done).error());
  auto caches = install_browse_caches(*conn);
  if (!caches)
    return vemra::unexpected(std::move(caches).error());
  return std::make_unique<ReadConnection>(ReadConnection{std::move(*caches), std::move(*conn)});
}

} // namespace

ReaderLease::~ReaderLease() {
  if (reader_)
    library_->give_back(std::move(reader_), first_);
}

std::optional<LockedConnection> Library::try_lock() {
  std::unique_lock held(mutex_, std::try_to_lock);
  if (!held.owns_lock())
    return std::nullopt;
  return LockedConnection(std::move(held), conn_);
}

void Library::allow_readers(std::filesystem::path database) {
  std::lock_guard guard(readers_mutex_);
  reader_path_ = std::move(database);
}

std::optional<ReaderLease> Library::reader() {
  std::filesystem::path path;
  {
    std::lock_guard guard(readers_mutex_);
    if (!free_readers_.empty()) {
      auto reader = std::move(free_readers_.back());
      free_readers_.pop_back();
      return ReaderLease(*this, std::move(reader));
    }
    if (reader_path_.empty() || open_readers_ >= kMaxReaders)
      return std::nullopt;
    ++open_readers_; // counted now, so that others do not open one more meanwhile
    path = reader_path_;
  }
  auto opened = open_reader(path);
  std::lock_guard guard(readers_mutex_);
  if (!opened) {
    // The connection lock still serves; no further reader is tried.
    --open_readers_;
    reader_path_.clear();
    return std::nullopt;
  }
  return ReaderLease(*this, std::move(*opened));
}

void Library::give_back(std::unique_ptr<ReadConnection> reader, bool first) {
  std::lock_guard guard(readers_mutex_);
  if (first)
    first_free_ = std::move(reader);
  else
    free_readers_.push_back(std::move(reader));
}

std::optional<ReaderLease> Library::first_reader() {
  {
    // A transaction left open on the connection between its steps must be seen: none then. A
    // step holding the lock is not waited for; the reader sees the commit before it.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && !conn_.autocommit())
      return std::nullopt;
  }
  std::filesystem::path path;
  {
    std::lock_guard guard(readers_mutex_);
    if (first_free_)
      return ReaderLease(*this, std::move(first_free_), true);
    if (!first_open_ && !reader_path_.empty()) {
      first_open_ = true;
      path = reader_path_;
    }
  }
  if (path.empty())
    return reader();
  auto opened = open_reader(path);
  if (!opened) {
    {
      std::lock_guard guard(readers_mutex_);
      first_open_ = false;
      reader_path_.clear(); // as in reader(): no further reader is opened
    }
    return reader(); // a free one, if any
  }
  return ReaderLease(*this, std::move(*opened), true);
}

vemra::expected<std::shared_ptr<Library>, AppError>
open_library(const std::filesystem::path& path) {
  auto conn = Connection::open(path.string());
  if (!conn)
    return vemra::unexpected(std::move(conn).error());
  if (auto done = conn->exec("PRAGMA foreign_keys = 1"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  if (auto done = configure_temp_store(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  // The mode SQLite reports back is ignored: a file system that refuses WAL keeps the old mode.
  if (auto done = conn->exec("PRAGMA journal_mode = WAL"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  if (auto done = migrate(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  // Only speed depends on them: a file that cannot take them now (read-only, or locked by a
  // writer past the busy timeout) opens as before.
  (void)add_lookup_indexes(*conn);
  // Its error is already an AppError and goes back as it is.
  auto journal = install_undo(*conn);
  if (!journal)
    return vemra::unexpected(std::move(journal).error());
  auto caches = install_browse_caches(*conn);
  if (!caches)
    return vemra::unexpected(std::move(caches).error());
  auto library =
      std::make_shared<Library>(std::move(*journal), std::move(*caches), std::move(*conn));
  // A database in memory or in a temporary file is private to its connection.
  const std::string name = path.string();
  if (!name.empty() && name != ":memory:" && !name.starts_with("file:"))
    library->allow_readers(path);
  return library;
}

} // namespace vemra::index
