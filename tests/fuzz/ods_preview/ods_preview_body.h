// The body of the OpenDocument spreadsheet preview fuzz target, shared with the corpus replay of
// the normal suite. An input with an even first byte holds the texts of content.xml and
// styles.xml, split at the first NUL byte, zipped here as a spreadsheet; one with an odd first
// byte, a whole package.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> ods_preview_zip(const std::array<std::string, 2>& parts) {
  using testing::ZipItem;
  return testing::build_zip(
      {ZipItem("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false),
       ZipItem("content.xml", parts[0], false), ZipItem("styles.xml", parts[1], false)});
}

inline void ods_preview_one(const std::uint8_t* data, std::size_t size) {
  package_preview_one<2>(data, size, ods_preview_zip,
                         [](std::span<const std::uint8_t> bytes, render::RenderOptions options) {
                           // A smaller budget keeps each run short; the limits are the same code.
                           options.cell_budget = 20'000;
                           return render::render_odf(bytes, options);
                         });
}

} // namespace vemra::fuzzing
