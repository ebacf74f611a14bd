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
#include <vector>

#include "formats/cfb_builder.h"
#include "fuzz/compound_preview_body.h"
#include "render/text/word97/word97_reader.h"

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
  compound_preview_check(
      file,
      [&](const auto& input) { return render::render_legacy_doc(input, render::RenderOptions{}); },
      render::HtmlOptions{{"a"}, 0});
}

} // namespace vemra::fuzzing
