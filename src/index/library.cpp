// Opening the library: the connection, its two pragmas, the migrations and the undo journal, in
// this order.
#include "index/library.h"

#include <algorithm>
#include <string>

#include "base/trace.h"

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
DbResult<std::unique_ptr<ReadConnection>> open_reader(const std::filesystem::path& path,
                                                      const std::atomic<bool>& stopped) {
  TraceSpan span("reader open");
  auto conn = Connection::open(path.string());
  if (!conn)
    return vemra::unexpected(std::move(conn).error());
  conn->interrupt_when(stopped, Connection::StopCuts::Everything);
  if (auto done = configure_temp_store(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  if (auto done = conn->exec("PRAGMA cache_size = -" + std::to_string(kReaderCacheKib)); !done)
    return vemra::unexpected(std::move(done).error());
  auto caches = install_browse_caches(*conn);
  if (!caches)
    return vemra::unexpected(std::move(caches).error());
  (*caches)->read_only = true;
  return std::make_unique<ReadConnection>(ReadConnection{std::move(*caches), std::move(*conn)});
}

// Brings one reader's copies table, and with `names` its name index and full-text row sizes, up
// to its last commit.
DbResult<void> warm_reader(ReadConnection& reader, bool names) {
  // The refresh is asked for as a statement naming the table would ask.
  if (auto fresh = refresh_for_statement(reader.conn, *reader.caches, kLaterCopiesTable); !fresh)
    return fresh;
  if (names) {
    if (auto index = current_name_index(reader.conn, *reader.caches); !index)
      return vemra::unexpected(std::move(index).error());
    if (auto sizes = current_row_sizes(reader.conn, *reader.caches); !sizes)
      return vemra::unexpected(std::move(sizes).error());
  }
  return {};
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

namespace {
// The PageSteps of this thread: its own steps never wait for them.
thread_local std::size_t page_steps_here = 0;
} // namespace

Library::PageStep::PageStep(Library& library) : library_(library) {
  ++page_steps_here;
  std::lock_guard guard(library_.readers_mutex_);
  ++library_.page_steps_;
}

Library::PageStep::~PageStep() {
  --page_steps_here;
  {
    std::lock_guard guard(library_.readers_mutex_);
    if (--library_.page_steps_ != 0)
      return;
  }
  library_.pages_done_.notify_all();
}

std::optional<ReaderLease> Library::reader(ReaderUse use) {
  std::filesystem::path path;
  {
    std::unique_lock held(readers_mutex_);
    if (use == ReaderUse::Counts && page_steps_ != 0 && page_steps_here == 0) {
      trace("reader for counts: waiting for the page");
      pages_done_.wait_for(held, kCountsYield, [this] { return page_steps_ == 0; });
    }
    // Readers free or still to be opened; a step for the counts may not take the last one.
    const auto spare = [this] {
      const std::size_t unopened = reader_path_.empty() ? 0 : kMaxReaders - open_readers_;
      return free_readers_.size() + unopened;
    };
    const std::size_t keep = use == ReaderUse::Page ? 0 : 1;
    const auto lend = [&](const char* how) {
      if (trace_enabled())
        trace(std::string("reader lent") + how + ", " + std::to_string(free_readers_.size() - 1) +
              " free left");
      auto reader = std::move(free_readers_.back());
      free_readers_.pop_back();
      return ReaderLease(*this, std::move(reader));
    };
    if (!free_readers_.empty() && spare() > keep)
      return lend("");
    if (!reader_path_.empty() && spare() <= keep) {
      // All are busy (or the last is the page's): a refresh of the browse view asks a page and
      // five counts at once. Waiting for one keeps the step off the library's connection, where
      // it would hold up every command that needs the connection for as long as the step runs;
      // the wait is bounded, as a step that already holds a reader may ask for another.
      trace("reader none free: waiting");
      reader_back_.wait_for(held, kReaderWait, [&] {
        return (!free_readers_.empty() && spare() > keep) || reader_path_.empty();
      });
      if (!free_readers_.empty() && spare() > keep)
        return lend(" after waiting");
    }
    if (reader_path_.empty() || spare() <= keep) {
      trace("reader none free: the connection");
      return std::nullopt;
    }
    trace("reader opened");
    ++open_readers_; // counted now, so that others do not open one more meanwhile
    path = reader_path_;
  }
  auto opened = open_reader(path, stopped_);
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
  {
    std::lock_guard guard(readers_mutex_);
    if (first) {
      first_free_ = std::move(reader);
    } else {
      free_readers_.push_back(std::move(reader));
    }
  }
  if (first)
    first_back_.notify_all();
  else
    reader_back_.notify_all(); // a page's step may wait beside steps for the counts
}

void Library::warm_readers() {
  std::filesystem::path path;
  {
    std::lock_guard guard(readers_mutex_);
    path = reader_path_;
  }
  if (path.empty())
    return;
  if (!watch_) {
    auto opened = Connection::open(path.string());
    if (!opened)
      return;
    opened->interrupt_when(stopped_, Connection::StopCuts::Everything);
    watch_.emplace(std::move(*opened));
  }
  auto version = data_version(*watch_);
  if (!version)
    return;
  // Commits come in runs (a scan, an extraction): the readers are brought up once a run pauses,
  // and at the first call (at start) at once, unless a write is under way.
  const bool paused = !seen_version_ || seen_version_ == *version;
  seen_version_ = *version;
  if (!paused || warmed_version_ == *version)
    return;
  {
    // Nor while a step holds a transaction open: its commit is near.
    auto held = try_lock();
    if (!held || !held->get().autocommit())
      return;
  }
  TraceSpan span("warm readers");
  bool complete = true;

  // The others first, each once, opened up to kMaxReaders: the copies only. The listing and the
  // counts read through them, and at start the listing is the first thing on screen.
  std::vector<const ReadConnection*> warmed;
  for (;;) {
    std::unique_ptr<ReadConnection> reader;
    bool open_new = false;
    {
      std::lock_guard guard(readers_mutex_);
      auto it = std::find_if(free_readers_.begin(), free_readers_.end(), [&](const auto& r) {
        return std::find(warmed.begin(), warmed.end(), r.get()) == warmed.end();
      });
      // Like a step for the counts, it leaves the last reader to the page.
      const std::size_t spare =
          free_readers_.size() + (reader_path_.empty() ? 0 : kMaxReaders - open_readers_);
      if (spare <= 1) {
        complete = false;
        break;
      }
      if (it != free_readers_.end()) {
        reader = std::move(*it);
        free_readers_.erase(it);
      } else if (open_readers_ < kMaxReaders && !reader_path_.empty()) {
        ++open_readers_;
        open_new = true;
      } else {
        complete = complete && warmed.size() == open_readers_;
        break;
      }
    }
    if (open_new) {
      auto opened = open_reader(path, stopped_);
      if (!opened) {
        std::lock_guard guard(readers_mutex_);
        --open_readers_;
        complete = false;
        break;
      }
      reader = std::move(*opened);
    }
    warmed.push_back(reader.get());
    if (!warm_reader(*reader, false))
      complete = false;
    give_back(std::move(reader), false);
  }
  // Then first_reader()'s: the copies, the name index and the rows' sizes, which a search needs.
  std::unique_ptr<ReadConnection> first;
  bool open_first = false;
  {
    std::lock_guard guard(readers_mutex_);
    if (first_free_) {
      first = std::move(first_free_);
    } else if (!first_open_) {
      first_open_ = open_first = true;
    } else {
      complete = false; // lent to a step, which refreshes it itself
    }
  }
  if (open_first) {
    if (auto opened = open_reader(path, stopped_)) {
      first = std::move(*opened);
    } else {
      complete = false;
      {
        std::lock_guard guard(readers_mutex_);
        first_open_ = false;
      }
      first_back_.notify_all();
    }
  }
  if (first) {
    if (!warm_reader(*first, true))
      complete = false;
    give_back(std::move(first), true);
  }

  if (complete)
    warmed_version_ = *version;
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
    std::unique_lock guard(readers_mutex_);
    // While it is lent (to an earlier search, or to warm_readers()), wait for it: a search takes
    // a tenth of a second on it, where another reader would first build its own name index of
    // every file. The wait is bounded, for a step that holds it and asks again.
    if (first_open_ && !first_free_) {
      trace("reader first busy: waiting");
      first_back_.wait_for(guard, kReaderWait, [this] { return first_free_ || !first_open_; });
    }
    if (first_free_) {
      trace("reader first lent");
      return ReaderLease(*this, std::move(first_free_), true);
    }
    if (!first_open_ && !reader_path_.empty()) {
      first_open_ = true;
      path = reader_path_;
    }
  }
  if (path.empty()) {
    trace("reader first busy: another one");
    return reader(ReaderUse::Page);
  }
  trace("reader first opened");
  auto opened = open_reader(path, stopped_);
  if (!opened) {
    {
      std::lock_guard guard(readers_mutex_);
      first_open_ = false;
      reader_path_.clear(); // as in reader(): no further reader is opened
    }
    return reader(ReaderUse::Page); // a free one, if any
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
