// The body of the PowerPoint 97-2003 preview fuzz target, shared with the corpus replay of the
// normal suite. The first byte chooses the form of the rest: odd, a whole compound file as it
// stands; even, a 32-bit length L and a 32-bit edit offset, then L bytes of
// "/PowerPoint Document" and the rest as "/Pictures", put into a compound file here with a
// "/Current User" naming that edit, so the fuzzer reaches the edit chain, the drawings and the
// text records without having to forge sector chains. Whatever the reader returns must survive a
// copy and the page writer (every slide), and the file read at positions, as the preview reads
// it, must give the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/cfb_builder.h"
#include "fuzz/compound_preview_body.h"
#include "render/slides/ppt/ppt_reader.h"

namespace vemra::fuzzing {

inline std::uint32_t fuzz_u32(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && at + i < size; ++i)
    v |= std::uint32_t{data[at + i]} << (8 * i);
  return v;
}

inline std::vector<std::uint8_t> ppt_preview_file(const std::uint8_t* data, std::size_t size) {
  if ((data[0] & 1) != 0)
    return std::vector<std::uint8_t>(data + 1, data + size);
  const std::size_t rest = size > 9 ? size - 9 : 0;
  const std::size_t main_size = std::min<std::size_t>(fuzz_u32(data, size, 1), rest);
  const std::uint32_t edit = fuzz_u32(data, size, 5);
  const std::uint8_t* main = data + std::min<std::size_t>(size, 9);
  const std::vector<std::uint8_t> stream(main, main + main_size);
  const std::vector<std::uint8_t> pictures(main + main_size, main + rest);
  std::vector<std::uint8_t> user(20, 0);
  for (int i = 0; i < 4; ++i)
    user[16 + i] = static_cast<std::uint8_t>(edit >> (8 * i));
  using testing::CfbNode;
  return testing::build_cfb({CfbNode::stream(u"PowerPoint Document", stream),
                             CfbNode::stream(u"Current User", user),
                             CfbNode::stream(u"Pictures", pictures)})
      .bytes;
}

inline void ppt_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return;
  const std::vector<std::uint8_t> file = ppt_preview_file(data, size);
  compound_preview_check(
      file,
      [&](const auto& input) { return render::render_legacy_ppt(input, render::RenderOptions{}); },
      render::HtmlOptions{{"a"}, 0});
}

} // namespace vemra::fuzzing
