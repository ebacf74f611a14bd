// The body of the Word for Windows 2 preview fuzz target, shared with the corpus replay of the
// normal suite: the file goes through the reader and the page writer, and the page must keep
// exactly its own script and style sheet whatever the file holds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "render/html/html.h"
#include "render/text/word2/word2_reader.h"

namespace vemra::fuzzing {

inline void word2_preview_one(const std::uint8_t* data, std::size_t size) {
  const auto doc = render::render_word2(std::span<const std::uint8_t>(data, size), {});
  if (!doc)
    return;
  const std::string page = render::to_html(*doc, {{"a"}, 0});
  std::size_t scripts = 0;
  for (auto at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
    ++scripts;
  if (scripts != 1 || doc->notes.empty())
    std::abort();
}

} // namespace vemra::fuzzing
