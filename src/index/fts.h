// Keeping the full-text table content_fts in step with files, content and tags. There are no
// triggers between them: every operation that changes what a row must hold rewrites it here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "index/sqlite.h"

namespace vemra::index {

// Rewrites the full-text row of one file from its name, its content text ('' when none) and its
// tag names joined by single spaces ('' when none); a file without a files row gets no row. Run
// inside the caller's transaction, after its other changes to that file.
DbResult<void> refresh_fts_row(Connection& conn, std::int64_t file_id);

// The same rewrite for a file whose content row the caller has just written with `text` and
// still holds it: the row takes the text as given instead of reading it back out of content,
// which for a large text means reading back pages that were only just written out.
DbResult<void> refresh_fts_row_with_text(Connection& conn, std::int64_t file_id,
                                         std::string_view text);

// The same rewrite for many files, run after the transaction's other changes to all of them: the
// rows they end with are those refresh_fts_row would give each. Each row is read by a one-row
// query and written by one-row statements that need no statement journal, so FTS5 keeps the new
// rows in memory until the commit and writes them as one segment, not one segment per file (a
// statement that opens a journal makes FTS5 write out what it holds).
DbResult<void> refresh_fts_rows(Connection& conn, std::span<const std::int64_t> file_ids);

// The same rewrite for the files whose ids a JSON array of integers lists, by two statements
// whatever their number: for a change that concerns many files at once (a tagging of thousands),
// where one statement per file would be the cost of the change.
DbResult<void> refresh_fts_rows_listed(Connection& conn, std::string_view json_ids);

// Rewrites the tags column of every full-text row of a file with tags, and of every row whose tags
// column is not empty yet; no other row or column is written. The caller holds the connection.
DbResult<void> refresh_fts_tags(Connection& conn);

} // namespace vemra::index
