// The body of the Word 97-2003 preview fuzz target, shared with the corpus replay of the normal
// suite. The first byte chooses the form of the rest: odd, a whole compound file as it stands;
// even, a 32-bit length, that many bytes of "/WordDocument" and the rest as the table stream
// (both "/0Table" and "/1Table") and "/Data", put into a compound file here, so the fuzzer reaches
// the FIB, the pieces and the property tables without having to forge sector chains. Whatever
// the reader returns must survive a copy and the page writer, and the file read at positions, as
// the preview reads it, must give the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/buffer_source.h"
#include "formats/cfb_builder.h"
#include "render/html/html.h"
#include "render/package.h"
#include "render/text/word97_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> doc_preview_file(const std::uint8_t* data, std::size_t size) {
  if ((data[0] & 1) != 0)
    return std::vector<std::uint8_t>(data + 1, data + size);
  std::size_t word_size = 0;
  for (std::size_t i = 0; i < 4 && 1 + i < size; ++i)
    word_size |= std::size_t{data[1 + i]} << (8 * i);
  const std::size_t rest = size > 5 ? size - 5 : 0;
  word_size = std::min(word_size, rest);
  const std::uint8_t* word = data + std::min<std::size_t>(size, 5);
  const std::vector<std::uint8_t> document(word, word + word_size);
  const std::vector<std::uint8_t> table(word + word_size, word + rest);
  using testing::CfbNode;
  return testing::build_cfb({CfbNode::stream(u"WordDocument", document),
                             CfbNode::stream(u"0Table", table), CfbNode::stream(u"1Table", table),
                             CfbNode::stream(u"Data", table)})
      .bytes;
}

inline void doc_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return;
  const std::vector<std::uint8_t> file = doc_preview_file(data, size);
  const auto doc = render::render_legacy_doc(file, render::RenderOptions{});
  const testing::BufferSource source(file);
  auto opened = render::open_ole(source);
  vemra::expected<render::Document, render::RenderError> at_positions =
      vemra::unexpected(opened ? render::RenderError{} : opened.error());
  if (opened)
    at_positions = render::render_legacy_doc(*opened, render::RenderOptions{});
  if (doc.has_value() != at_positions.has_value() ||
      (doc ? render::dump_document(*doc) != render::dump_document(*at_positions)
           : doc.error() != at_positions.error()))
    std::abort();
  if (!doc)
    return;
  const render::Document copy = *doc;
  const std::string page = render::to_html(copy, {{"a"}, 0});
  if (!page.starts_with("<!doctype html>") ||
      render::dump_document(*doc) != render::dump_document(copy)) {
    std::abort();
  }
}

} // namespace vemra::fuzzing
