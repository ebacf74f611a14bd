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

void walk(Object node, std::size_t depth, std::set<QPDFObjGen>& seen, std::vector<Object>& pages) {
  if (depth > kMaxPageTreeDepth || pages.size() >= kMaxPages || !node.isDictionary())
    return;
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
    return;
  Object kids = node.getKey("/Kids");
  Object type = node.getKey("/Type");
  if (!kids.isArray() || (type.isName() && type.getName() == "/Page")) {
    pages.push_back(node);
    return;
  }
  const int n = kids.getArrayNItems();
  for (int i = 0; i < n; ++i)
    walk(kids.getArrayItem(i), depth + 1, seen, pages);
}

} // namespace

std::vector<Object> walk_page_tree(Object node) {
  std::vector<Object> pages;
  std::set<QPDFObjGen> seen;
  walk(node, 0, seen, pages);
  return pages;
}

Resources page_resources(Object page) {
  Resources list;
  std::set<QPDFObjGen> seen;
  Object node = page;
  for (std::size_t level = 0; level < kMaxPageTreeDepth && node.isDictionary(); ++level) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
      break;
    Object resources = node.getKey("/Resources");
    if (resources.isDictionary())
      list.push_back(resources);
    node = node.getKey("/Parent");
  }
  return list;
}

StreamRead page_content(Object page, std::size_t limit, std::string& out) {
  Object contents = dict_get(page, "/Contents");
  if (contents.isStream())
    return read_stream(contents, limit, out);
  if (!contents.isArray())
    return StreamRead::Ok; // no content: a blank page
  const int n = contents.getArrayNItems();
  bool first = true;
  for (int i = 0; i < n; ++i) {
    Object part = contents.getArrayItem(i);
    if (!part.isStream())
      continue;
    if (!first) {
      if (out.size() >= limit)
        return StreamRead::TooBig;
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
    resources = page_resources(page);
  } catch (const std::exception&) {
    return vemra::unexpected(std::string(kUnreadableResources));
  }

  PageInterpreter state(limits);
  const std::size_t yielded =
      interpret_content_stream(state, content, resources, 0, limits.max_ops);
  if (yielded >= limits.max_ops || state.over_budget) {
    return vemra::unexpected(std::string(kTooManyOperations));
  }
  return std::move(state.runs);
}

} // namespace vemra::pdf
