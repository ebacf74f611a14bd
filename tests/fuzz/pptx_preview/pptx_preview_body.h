// The body of the .pptx preview fuzz target, shared with the corpus replay of the normal suite.
// An input with an even first byte holds the texts of the presentation, one slide and its
// relationships, a layout, a master, the theme and a picture part (stored as a PNG and as an
// EMF that the master names), split at NUL bytes; the presentation's relationships name the
// slide twice. One with an odd first byte is a whole package. Every slide read is written.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "formats/zip_builder.h"
#include "fuzz/package_preview_body.h"
#include "render/html/html.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::fuzzing {

inline std::vector<std::uint8_t> pptx_preview_zip(const std::array<std::string, 7>& parts) {
  using testing::ZipItem;
  const std::string rels_head = "<Relationships>";
  return testing::build_zip(
      {ZipItem("ppt/presentation.xml", parts[0], false),
       ZipItem("ppt/_rels/presentation.xml.rels",
               rels_head + "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/>"
                           "<Relationship Id=\"rId2\" Target=\"/ppt/slides/slide1.xml\"/>"
                           "</Relationships>",
               false),
       ZipItem("ppt/slides/slide1.xml", parts[1], false),
       ZipItem("ppt/slides/_rels/slide1.xml.rels", parts[2], false),
       ZipItem("ppt/slideLayouts/slideLayout1.xml", parts[3], false),
       ZipItem("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
               rels_head + "<Relationship Id=\"rId1\" Target=\"../slideMasters/slideMaster1.xml\"/>"
                           "</Relationships>",
               false),
       ZipItem("ppt/slideMasters/slideMaster1.xml", parts[4], false),
       ZipItem("ppt/slideMasters/_rels/slideMaster1.xml.rels",
               rels_head + "<Relationship Id=\"rIdP\" Target=\"../media/image1.png\"/>"
                           "<Relationship Id=\"rIdE\" Target=\"../media/image2.emf\"/>"
                           "</Relationships>",
               false),
       ZipItem("ppt/theme/theme1.xml", parts[5], false),
       ZipItem("ppt/media/image1.png", parts[6], false),
       ZipItem("ppt/media/image2.emf", parts[6], false)});
}

inline void pptx_preview_one(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const std::vector<std::uint8_t> package = (data[0] & 1) != 0
                                                ? std::vector<std::uint8_t>(data + 1, data + size)
                                                : pptx_preview_zip(split_parts<7>(data, size));
  const auto doc = render::render_pptx(std::span<const std::uint8_t>(package), {});
  if (!doc) {
    return;
  }
  const render::Document copy = *doc;
  const auto* slides = std::get_if<render::Slides>(&copy.content);
  if (slides == nullptr || slides->empty() ||
      render::dump_document(*doc) != render::dump_document(copy)) {
    std::abort();
  }
  for (std::size_t unit = 0; unit < slides->size(); ++unit) {
    const std::string page = render::to_html(copy, {.terms = {"a"}, .unit = unit});
    if (!page.starts_with("<!doctype html>")) {
      std::abort();
    }
  }
}

} // namespace vemra::fuzzing
