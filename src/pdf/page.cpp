// A page's content and inherited resources, and the per-page limits around the interpreter.
#include "pdf/page.h"

#include <set>

namespace vemra::pdf {

namespace {

constexpr const char* kUnreadableContent = "the page's content could not be read";
constexpr const char* kTooBig = "the page is too big";
constexpr const char* kUnreadableResources = "the page's resources could not be read";
constexpr const char* kTooManyOperations = "the page has more drawing commands than Vemra reads";

} // namespace

namespace {

// Depth-first, which gives page order. The root is depth 0, so a node at depth 256 is still
// visited and one at 257 is not. The page cap and the depth limit end the walk quietly, keeping
// the pages found so far.
void walk(Object node, std::size_t depth, std::set<ObjectId>& seen, std::vector<Object>& pages) {
  if (depth > kMaxPageTreeDepth || pages.size() >= kMaxPages || !node.is_dictionary())
    return;
  // Only indirect objects have an id to remember. Direct nodes skip this test and are bounded by
  // depth alone.
  if (node.is_indirect() && !seen.insert(node.id()).second)
    return;
  Object kids = node.get("Kids");
  Object type = node.get("Type");
  // A node without a Kids array counts as a page whatever its Type, and one typed Page is a leaf
  // even if it has Kids.
  if (!kids.is_array() || (type.is_name() && type.name() == "Page")) {
    pages.push_back(node);
    return;
  }
  const int n = kids.array_size();
  for (int i = 0; i < n; ++i)
    walk(kids.at(i), depth + 1, seen, pages);
}

} // namespace

std::vector<Object> walk_page_tree(Object node) {
  std::vector<Object> pages;
  std::set<ObjectId> seen;
  walk(node, 0, seen, pages);
  return pages;
}

Resources page_resources(Object page) {
  Resources list;
  std::set<ObjectId> seen;
  Object node = page;
  // Nearest dictionaries come first in the list. A Parent loop ends at the first repeated id, or
  // at the level limit when the nodes are direct.
  for (std::size_t level = 0; level < kMaxPageTreeDepth && node.is_dictionary(); ++level) {
    if (node.is_indirect() && !seen.insert(node.id()).second)
      break;
    Object resources = node.get("Resources");
    if (resources.is_dictionary())
      list.push_back(resources);
    node = node.get("Parent");
  }
  return list;
}

// An array entry that is not a stream is skipped and adds no separator. On a failure or an excess,
// out keeps whatever was appended before it, so callers must look at the result first.
StreamRead page_content(Object page, std::size_t limit, std::string& out) {
  Object contents = page.get("Contents");
  if (contents.is_stream())
    return read_stream(contents, limit, out);
  if (!contents.is_array())
    return StreamRead::Ok; // no content: a blank page
  const int n = contents.array_size();
  bool first = true;
  for (int i = 0; i < n; ++i) {
    Object part = contents.at(i);
    if (!part.is_stream())
      continue;
    if (!first) {
      // The separator counts towards the limit too: with a limit of 100 and 100 bytes already in
      // out, a further stream gives TooBig before the line feed is added.
      if (out.size() >= limit)
        return StreamRead::TooBig;
      // Without the line feed, a stream ending in "1" and a next one starting with "2" would read
      // as the number 12.
      out.push_back('\n');
    }
    first = false;
    const StreamRead r = read_stream(part, limit, out);
    if (r != StreamRead::Ok)
      return r;
  }
  return StreamRead::Ok;
}

vemra::expected<std::vector<TextRun>, std::string> extract_page(Object page,
                                                                const PdfLimits& limits) {
  std::string content;
  StreamRead read = StreamRead::Failed;
  try {
    read = page_content(page, limits.max_content_bytes, content);
  } catch (const std::exception&) {
    read = StreamRead::Failed;
  }
  if (read == StreamRead::Failed)
    return vemra::unexpected(std::string(kUnreadableContent));
  if (read == StreamRead::TooBig)
    return vemra::unexpected(std::string(kTooBig));

  Resources resources;
  try {
    // Having no resources at all is not an error: the list is then empty and interpretation goes
    // on. Only an exception fails the page.
    resources = page_resources(page);
  } catch (const std::exception&) {
    return vemra::unexpected(std::string(kUnreadableResources));
  }

  PageInterpreter state(limits);
  const std::size_t yielded =
      interpret_content_stream(state, content, resources, 0, limits.max_ops);
  // Reaching the limit already fails: with max_ops 1000, a yield of 1000 is refused and 999
  // passes. The runs gathered so far are then discarded, not returned as a partial page.
  if (yielded >= limits.max_ops || state.over_budget) {
    return vemra::unexpected(std::string(kTooManyOperations));
  }
  return std::move(state.runs);
}

} // namespace vemra::pdf
