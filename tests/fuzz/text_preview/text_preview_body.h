// The body of the text-preview fuzz target, shared with the corpus replay of the normal suite:
// the first byte chooses plain text or Markdown and a search term, the rest is the file. The
// file goes through the reader and the page writer; the page must keep exactly its own script
// and style sheet whatever the file holds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/text/text_reader.h"

namespace vemra::fuzzing {

inline std::size_t count_in(const std::string& text, const char* what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

inline void text_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const bool markdown = (data[0] & 1) != 0;
  static const char* const kTerms[] = {"a", "the", "<", "&", "\xc3\xa4", "script", "", "  "};
  render::HtmlOptions options;
  options.terms = {kTerms[(data[0] >> 1) & 7]};
  const std::vector<std::uint8_t> file(data + 1, data + size);
  const render::Document doc = render::read_text(file, markdown);
  const render::Document copy = doc;
  const std::string page = render::to_html(copy, options);
  if (count_in(page, "<script") != 1 || count_in(page, "</script") != 1 ||
      count_in(page, "<style") != 1 || count_in(page, "</style") != 1 ||
      count_in(page, "</title") != 1 || render::page_count(doc) != 1 ||
      render::dump_document(doc) != render::dump_document(copy)) {
    std::abort();
  }
}

} // namespace vemra::fuzzing
