// The body of the OpenDocument presentation preview fuzz target, shared with the corpus replay of
// the normal suite. An input with an even first byte holds the texts of content.xml, styles.xml
// and a picture part, split at NUL bytes; one with an odd first byte, a whole package. The page
// writer writes every slide of what the reader returns.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> odp_preview_zip(const std::array<std::string, 3>& parts) {
  using testing::ZipItem;
  return testing::build_zip(
      {ZipItem("mimetype", "application/vnd.oasis.opendocument.presentation", false),
       ZipItem("content.xml", parts[0], false), ZipItem("styles.xml", parts[1], false),
       ZipItem("Pictures/p.png", parts[2], false)});
}

inline void odp_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const std::vector<std::uint8_t> package = (data[0] & 1) != 0
                                                ? std::vector<std::uint8_t>(data + 1, data + size)
                                                : odp_preview_zip(split_parts<3>(data, size));
  const auto doc = render::render_odf(package, render::RenderOptions{});
  if (!doc) {
    return;
  }
  const render::Document copy = *doc;
  if (render::dump_document(*doc) != render::dump_document(copy)) {
    std::abort();
  }
  // Every slide, not only the first the page shows by default.
  const auto* slides = std::get_if<render::Slides>(&copy.content);
  const std::size_t units = slides != nullptr ? std::max<std::size_t>(slides->size(), 1) : 1;
  for (std::size_t unit = 0; unit < units; ++unit) {
    if (!render::to_html(copy, {.terms = {}, .unit = unit}).starts_with("<!doctype html>")) {
      std::abort();
    }
  }
}

} // namespace vemra::fuzzing
