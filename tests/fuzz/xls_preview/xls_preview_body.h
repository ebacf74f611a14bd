// The body of the .xls preview fuzz target, shared with the corpus replay of the normal suite.
// The first byte chooses the form of the rest: odd, a whole compound file as it stands; even, the
// "/Workbook" stream itself (a first byte of 2 puts it in "/Book" instead), put into a compound
// file here, so the fuzzer reaches the records without having to forge sector chains. Whatever
// the reader returns must survive a copy and the page writer, and the file read at positions, as
// the preview reads it, must give the same.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/cfb_builder.h"
#include "fuzz/compound_preview_body.h"
#include "render/sheets/xls/xls_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> xls_preview_file(const std::uint8_t* data, std::size_t size) {
  if ((data[0] & 1) != 0)
    return std::vector<std::uint8_t>(data + 1, data + size);
  const std::vector<std::uint8_t> stream(data + 1, data + size);
  using testing::CfbNode;
  return testing::build_cfb({CfbNode::stream(data[0] == 2 ? u"Book" : u"Workbook", stream)}).bytes;
}

inline void xls_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return;
  render::RenderOptions options;
  // A smaller budget than the preview's keeps each run short; the limits are the same code.
  options.cell_budget = 20'000;
  const std::vector<std::uint8_t> file = xls_preview_file(data, size);
  compound_preview_check(
      file, [&](const auto& input) { return render::render_xls(input, options); },
      render::HtmlOptions{});
}

} // namespace vemra::fuzzing
