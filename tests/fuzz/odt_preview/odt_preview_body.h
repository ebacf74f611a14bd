// The body of the OpenDocument preview fuzz target, shared with the corpus replay of the normal
// suite. The first byte chooses the form of the rest: odd, a whole package as it stands; even,
// the texts of content.xml, styles.xml and a picture part, split at the first two NUL bytes and
// zipped here, so the fuzzer reaches the XML walkers without having to forge ZIP checksums.
// Whatever the reader returns must survive a copy and the page writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/zip_builder.h"
#include "render/html/html.h"
#include "render/text/odf_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> odt_preview_package(const std::uint8_t* data, std::size_t size) {
  if ((data[0] & 1) != 0) {
    return std::vector<std::uint8_t>(data + 1, data + size);
  }
  std::string parts[3];
  std::size_t part = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  using testing::ZipItem;
  return testing::build_zip({ZipItem("mimetype", "application/vnd.oasis.opendocument.text", false),
                             ZipItem("content.xml", parts[0], false),
                             ZipItem("styles.xml", parts[1], false),
                             ZipItem("Pictures/p.png", parts[2], false)});
}

inline void odt_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const std::vector<std::uint8_t> package = odt_preview_package(data, size);
  const auto doc = render::render_odf(package, render::RenderOptions{});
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
