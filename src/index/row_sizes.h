// The number of tokens of every full-text row, held in memory so that ranking the matches of a
// common word does not look up each row's size in the full-text index: FTS5's bm25 reads
// content_fts_docsize once per matching row, which is most of its time. `row_bm25` is bm25 with
// the same arguments and the same results, which takes a row's size from here when the caller has
// lent it sizes known to describe what the statement reads, and from FTS5 otherwise.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "base/app_error.h"
#include "index/sqlite.h"

namespace vemra::index {

class RowSizes {
public:
  // The tokens of row `id` (all columns together); none for a row it does not hold.
  std::optional<std::int64_t> tokens(std::int64_t id) const;

  // Reads every row's size from content_fts_docsize. On failure the sizes hold nothing.
  DbResult<void> load(Connection& conn);
  void clear();
  std::size_t size() const { return ids_.size(); }

private:
  std::vector<std::int64_t> ids_; // ascending
  std::vector<std::int64_t> tokens_;
};

// What a connection's row_bm25 reads; `lent` is set only for the run of one statement whose
// snapshot the sizes are known to describe (see search.cpp), and is null otherwise.
struct RankSizes {
  const RowSizes* lent = nullptr;
};

// Registers the FTS5 function row_bm25 on the connection; `sizes` must outlive the connection.
DbResult<void> install_row_bm25(Connection& conn, RankSizes& sizes);

} // namespace vemra::index
