// A library on which the longest search still allowed (64 terms of 256 characters) runs for
// seconds: file names that nearly hold a term, so that the name condition's LIKE test, with a term
// the name index cannot answer, compares every name at every position. For the tests that stop a
// search while it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "index/search_terms.h"
#include "index/sqlite.h"

namespace vemra::test {

// A name of 250 "a" and ".pdf": each term below matches its "a"s up to their end, at every start.
inline std::string slow_search_name() {
  return std::string(250, 'a') + ".pdf";
}

// 64 terms of 256 characters: 255 "a" and a NUL, which the name index cannot match as LIKE does
// (the pattern ends at the NUL), so the search tests every name with LIKE.
inline std::string slowest_search_text() {
  std::string text;
  for (std::size_t i = 0; i < index::kMaxSearchTerms; ++i) {
    text += std::string(255, 'a');
    text += '\0';
    text += ' ';
  }
  return text;
}

// Adds `count` files of that name (present, read, each with its full-text row) to the folder.
inline void add_slow_search_files(index::Connection& conn, std::int64_t folder_id, int count) {
  auto done = index::in_transaction(conn, [&]() -> index::DbResult<void> {
    auto files = conn.prepare(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?3) "
        "INSERT INTO files (folder_id, path, name, size, kind, modified, state, extract) "
        "SELECT ?1, '/gone/' || i || '/' || ?2, ?2, 100, 'pdf', 1700000000, 'ok', 'ok' FROM n");
    if (!files)
      return vemra::unexpected(std::move(files).error());
    if (auto bound = files->bind_all(folder_id, slow_search_name(), count); !bound)
      return bound;
    if (auto ran = files->run(); !ran)
      return ran;
    return conn.exec("INSERT INTO content_fts (rowid, name, text, tags) "
                     "SELECT id, name, '', '' FROM files WHERE id NOT IN "
                     "(SELECT rowid FROM content_fts)");
  });
  if (!done)
    ADD_FAILURE() << done.error().text;
}

} // namespace vemra::test
