// The body of the .xlsx preview fuzz target, shared with the corpus replay of the normal suite.
// An input with an even first byte holds the texts of xl/workbook.xml, its relationships,
// xl/styles.xml, xl/sharedStrings.xml, the theme and two worksheet parts, split at NUL bytes;
// one with an odd first byte, a whole package.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/sheets/xlsx/xlsx_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> xlsx_preview_zip(const std::array<std::string, 7>& parts) {
  using testing::ZipItem;
  return testing::build_zip({ZipItem("xl/workbook.xml", parts[0], false),
                             ZipItem("xl/_rels/workbook.xml.rels", parts[1], false),
                             ZipItem("xl/styles.xml", parts[2], false),
                             ZipItem("xl/sharedStrings.xml", parts[3], false),
                             ZipItem("xl/theme/theme1.xml", parts[4], false),
                             ZipItem("xl/worksheets/sheet1.xml", parts[5], false),
                             ZipItem("xl/worksheets/sheet2.xml", parts[6], false)});
}

inline void xlsx_preview_one(const std::uint8_t* data, std::size_t size) {
  package_preview_one<7>(data, size, xlsx_preview_zip, render::render_xlsx);
}

} // namespace vemra::fuzzing
