// The body of the .docx preview fuzz target, shared with the corpus replay of the normal suite.
// An input with an even first byte holds the texts of word/document.xml, word/styles.xml,
// word/numbering.xml, the document's relationships, a header part and a picture part (stored as
// both a PNG and an EMF), split at NUL bytes; one with an odd first byte, a whole package.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> docx_preview_zip(const std::array<std::string, 6>& parts) {
  using testing::ZipItem;
  return testing::build_zip({ZipItem("word/document.xml", parts[0], false),
                             ZipItem("word/styles.xml", parts[1], false),
                             ZipItem("word/numbering.xml", parts[2], false),
                             ZipItem("word/_rels/document.xml.rels", parts[3], false),
                             ZipItem("word/header1.xml", parts[4], false),
                             ZipItem("word/media/image1.png", parts[5], false),
                             ZipItem("word/media/image2.emf", parts[5], false)});
}

inline void docx_preview_one(const std::uint8_t* data, std::size_t size) {
  package_preview_one<6>(data, size, docx_preview_zip, render::render_docx);
}

} // namespace vemra::fuzzing
