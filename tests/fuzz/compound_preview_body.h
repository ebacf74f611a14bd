// What the fuzz targets of the compound-file formats (.doc, .ppt, .xls) share: a file read from
// its bytes and at positions, as the preview reads a file on disk, must give the same document or
// the same error, and whatever it gives must survive a copy and the page writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/buffer_source.h"
#include "render/html/html.h"
#include "render/package.h"

namespace vemra::fuzzing {

// `read` takes the file's bytes or its opened compound file.
template <typename Read>
void compound_preview_check(const std::vector<std::uint8_t>& file, Read read,
                            const render::HtmlOptions& page_options) {
  const auto doc = read(file);
  const testing::BufferSource source(file);
  auto opened = render::open_ole(source);
  vemra::expected<render::Document, render::RenderError> at_positions =
      vemra::unexpected(opened ? render::RenderError{} : opened.error());
  if (opened)
    at_positions = read(*opened);
  if (doc.has_value() != at_positions.has_value() ||
      (doc ? render::dump_document(*doc) != render::dump_document(*at_positions)
           : doc.error() != at_positions.error()))
    std::abort();
  if (!doc)
    return;
  const render::Document copy = *doc;
  const std::string page = render::to_html(copy, page_options);
  if (!page.starts_with("<!doctype html>") ||
      render::dump_document(*doc) != render::dump_document(copy))
    std::abort();
}

} // namespace vemra::fuzzing
