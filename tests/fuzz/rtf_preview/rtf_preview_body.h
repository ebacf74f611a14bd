// The body of the RTF-preview fuzz target, shared with the corpus replay of the normal suite.
// The fuzzer's bytes follow "{\rtf1 " so that nearly every input reaches the token walk; the
// document goes through the page writer, and the page must keep exactly its own script and
// style sheet whatever the file holds. A small picture limit reaches the too-large path.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/text/rtf/rtf_reader.h"

namespace vemra::fuzzing {

inline std::size_t count_of(const std::string& text, const char* what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

inline void rtf_preview_one(const std::uint8_t* data, std::size_t size) {
  static constexpr char kStart[] = "{\\rtf1 ";
  std::vector<std::uint8_t> file(kStart, kStart + sizeof kStart - 1);
  file.insert(file.end(), data, data + size);
  render::RenderOptions options;
  options.max_picture_bytes = 64;
  const auto doc = render::render_rtf(file, options);
  if (!doc)
    return;
  const std::string page = render::to_html(*doc, {{"a"}, 0});
  if (count_of(page, "<script") != 1 || count_of(page, "</script") != 1 ||
      count_of(page, "<style") != 1 || count_of(page, "</style") != 1 ||
      count_of(page, "</title") != 1) {
    std::abort();
  }
}

} // namespace vemra::fuzzing
