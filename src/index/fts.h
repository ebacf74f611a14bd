// Keeping the full-text table content_fts in step with files, content and tags. There are no
// triggers between them: every operation that changes what a row must hold rewrites it here.
#pragma once

#include <cstdint>

#include "index/sqlite.h"

namespace vemra::index {

// Rewrites the full-text row of one file from its name, its content text ('' when none) and its
// tag names joined by single spaces ('' when none); a file without a files row gets no row. Run
// inside the caller's transaction, after its other changes to that file.
DbResult<void> refresh_fts_row(Connection& conn, std::int64_t file_id);

// Rewrites the tags column of every full-text row of a file with tags, and of every row whose tags
// column is not empty yet; no other row or column is written. The caller holds the connection.
DbResult<void> refresh_fts_tags(Connection& conn);

} // namespace vemra::index
