// Running one browse statement: the listing, counts, trees and search each prepare their text
// through the statement cache under the connection lock, bind the filter's values and read rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/browse_caches.h"
#include "index/library.h"
#include "index/query.h"
#include "index/sqlite.h"

namespace vemra::index {

// The connection one browse step reads through, held for the step: a free reader of the library
// while the library's connection is outside a transaction, or else that connection under its lock
// (a step inside a transaction must see its changes). While another thread's step holds the
// connection, a free reader is taken at once: the lock is not re-entrant, so whatever transaction
// that step is in is not this caller's, and waiting for the lock (a scan's step can hold it for
// hundreds of milliseconds) would only delay a read of the last commit. `use` says which readers
// it may take (Library::reader). Statements taken through it go first.
class BrowseConnection {
public:
  explicit BrowseConnection(Library& library, ReaderUse use = ReaderUse::Counts) {
    locked_ = library.try_lock();
    if (!locked_ || locked_->get().autocommit()) {
      // The lock goes before a reader is sought, which may wait for one: a reader sees the last
      // commit all the same.
      locked_.reset();
      if (auto lease = library.reader(use)) {
        reader_.emplace(std::move(*lease));
        conn_ = &reader_->conn();
        caches_ = &reader_->caches();
        return;
      }
    }
    if (!locked_)
      locked_.emplace(library.lock());
    conn_ = &locked_->get();
    caches_ = library.caches.get();
  }

  Connection& conn() const { return *conn_; }
  BrowseCaches& caches() const { return *caches_; }

private:
  std::optional<ReaderLease> reader_;
  std::optional<LockedConnection> locked_;
  Connection* conn_ = nullptr;
  BrowseCaches* caches_ = nullptr;
};

// Runs `sql` with `params` through one BrowseConnection, handing each row to `read` (returning
// vemra::expected<void, AppError>); the first error of SQLite or of `read` ends it.
template <class Read>
vemra::expected<void, AppError>
run_browse_statement(Library& library, const std::string& sql, const std::vector<SqlParam>& params,
                     Read&& read, ReaderUse use = ReaderUse::Counts) {
  BrowseConnection browse(library, use);
  if (auto fresh = refresh_for_statement(browse.conn(), browse.caches(), sql); !fresh)
    return fresh;
  auto stmt = browse.conn().prepare_cached(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return run_statement(**stmt, params, read);
}

// Column `index` as an unsigned 32-bit count, or AppError::Database when out of range.
vemra::expected<std::uint32_t, AppError> count_column(const Statement& s, int index);

} // namespace vemra::index
