// Running one browse statement: the listing, counts, trees and search each prepare their text
// through the statement cache under the connection lock, bind the filter's values and read rows.
#pragma once

#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/browse_caches.h"
#include "index/library.h"
#include "index/query.h"
#include "index/sqlite.h"

namespace vemra::index {

// Runs `sql` with `params` under one hold of the connection lock, handing each row to `read`
// (returning vemra::expected<void, AppError>); the first error of SQLite or of `read` ends it.
template <class Read>
vemra::expected<void, AppError> run_browse_statement(Library& library, const std::string& sql,
                                                     const std::vector<SqlParam>& params,
                                                     Read&& read) {
  auto conn = library.lock();
  if (auto fresh = refresh_for_statement(*conn, *library.caches, sql); !fresh)
    return fresh;
  auto stmt = conn->prepare_cached(sql);
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  return run_statement(**stmt, params, read);
}

// Column `index` as an unsigned 32-bit count, or AppError::Database when out of range.
vemra::expected<std::uint32_t, AppError> count_column(const Statement& s, int index);

} // namespace vemra::index
