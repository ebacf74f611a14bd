// The counts beside the listing: how many files each kind, tag and automatic category would give.
// Each count applies every filter of the query except its own facet's, so the numbers show what
// choosing another value of that facet would yield.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/kinds.h"
#include "index/query.h"

namespace vemra::index {

class Library;

// (kind, files) in the order Pdf, Word, Excel, PowerPoint, OdText, OdSheet, OdPres, Text,
// Markdown, Rtf; kinds without files and Other are absent. The kinds filter is left out.
vemra::expected<std::vector<std::pair<DocKind, std::uint32_t>>, AppError>
kind_counts(Library& library, const Query& query);

// (tag id, files) for the manual tags, in the order SQLite yields them. The tag filter is left out.
vemra::expected<std::vector<std::pair<std::int64_t, std::uint32_t>>, AppError>
tag_file_counts(Library& library, const Query& query);

// (category key, files), in the order SQLite yields them. The category filter is left out.
vemra::expected<std::vector<std::pair<std::string, std::uint32_t>>, AppError>
category_counts(Library& library, const Query& query);

} // namespace vemra::index
