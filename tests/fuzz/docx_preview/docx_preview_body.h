// The body of the .docx preview fuzz target, shared with the corpus replay of the normal suite.
// The first byte chooses the form of the rest: odd, a whole package as it stands; even, the texts
// of word/document.xml, word/styles.xml, word/numbering.xml, the document's relationships, a
// header part and a picture part, split at the first five NUL bytes and zipped here, so the
// fuzzer reaches the XML walkers without having to forge ZIP checksums. Whatever the reader
// returns must survive a copy and the page writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "render/html/html.h"
#include "render/text/docx_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> docx_preview_package(const std::uint8_t* data, std::size_t size) {
  if ((data[0] & 1) != 0) {
    return std::vector<std::uint8_t>(data + 1, data + size);
  }
  constexpr std::size_t kParts = 6;
  std::string parts[kParts];
  std::size_t part = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < kParts - 1) {
      ++part;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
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
  if (size == 0) {
    return;
  }
  const std::vector<std::uint8_t> package = docx_preview_package(data, size);
  const auto doc = render::render_docx(package, render::RenderOptions{});
  if (!doc) {
    return;
  }
  const render::Document copy = *doc;
  const std::string page = render::to_html(copy, {});
  if (!page.starts_with("<!doctype html>") ||
      render::dump_document(*doc) != render::dump_document(copy)) {
    std::abort();
  }
}

} // namespace vemra::fuzzing
