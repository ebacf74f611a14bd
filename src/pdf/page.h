// One page of a loaded PDF to its text runs, under the per-page limits.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/content_interpreter.h"
#include "pdf/limits.h"
#include "pdf/object_reader.h"

namespace vemra::pdf {

// How far up the page tree inherited resources are looked for; page trees are shallow, and a
// /Parent chain longer than this is a loop or an attack.
inline constexpr std::size_t kMaxPageTreeDepth = 256;

// Bounds of our own page-tree walk, used when qpdf refuses the tree (a loop, for one).
inline constexpr std::size_t kMaxPages = 1'000'000;

// The pages under `node` in page order, each node visited once, to kMaxPageTreeDepth levels.
std::vector<Object> walk_page_tree(Object node);

// The page's own resource dictionary and then those of its ancestors, found by walking /Parent
// (the document is not changed). Entries that are not dictionaries are skipped.
Resources page_resources(Object page);

// The page's content streams, decoded and joined with a line feed between them.
StreamRead page_content(Object page, std::size_t limit, std::string& out);

// The runs of one page in the order it shows them, or one of four failure messages.
vemra::expected<std::vector<TextRun>, std::string> extract_page(Object page,
                                                                const PdfLimits& limits);

} // namespace vemra::pdf
