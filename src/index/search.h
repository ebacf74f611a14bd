// Full-text search: the query's search text as an FTS5 match over names, texts and tags, joined
// with the files whose names hold every term, ranked with name matches first and then by bm25.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/file_rows.h"
#include "index/query.h"

namespace vemra::index {

class Library;

// One result. JSON: {"file", "snippet"}.
struct SearchHit {
  FileRow file;
  // At most 16 tokens of the best matching column, each matched term between U+0001 and U+0002,
  // "…" where text was cut; empty for a file found by its name alone.
  std::string snippet;

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// The hits for the query's text under its other filters: at most `limit` of them, after the
// query's offset, in its sort order (Relevance: name matches first, then by bm25). A text with no
// usable term gives no hits without touching the database.
vemra::expected<std::vector<SearchHit>, AppError>
search_documents(Library& library, const Query& query, std::uint32_t limit);

} // namespace vemra::index
