// The body of the OpenDocument preview fuzz target, shared with the corpus replay of the normal
// suite. An input with an even first byte holds the texts of content.xml, styles.xml and a
// picture part, split at NUL bytes; one with an odd first byte, a whole package.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> odt_preview_zip(const std::array<std::string, 3>& parts) {
  using testing::ZipItem;
  return testing::build_zip({ZipItem("mimetype", "application/vnd.oasis.opendocument.text", false),
                             ZipItem("content.xml", parts[0], false),
                             ZipItem("styles.xml", parts[1], false),
                             ZipItem("Pictures/p.png", parts[2], false)});
}

inline void odt_preview_one(const std::uint8_t* data, std::size_t size) {
  package_preview_one<3>(data, size, odt_preview_zip, render::render_odf);
}

} // namespace vemra::fuzzing
