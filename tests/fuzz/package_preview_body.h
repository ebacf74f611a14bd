// What the fuzz targets of the zipped word processor formats (.docx, .odt) share. The first byte
// of an input chooses the form of the rest: odd, a whole package as it stands; even, the texts of
// the package's parts, split at the first NUL bytes and zipped by the target, so the fuzzer
// reaches the XML walkers without having to forge ZIP checksums. Whatever the reader returns must
// survive a copy and the page writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/render_options.h"

namespace vemra::fuzzing {

// The texts of `N` parts: the bytes after the first, split at the first N - 1 NUL bytes (later
// NULs stay in the last part).
template <std::size_t N>
std::array<std::string, N> split_parts(const std::uint8_t* data, std::size_t size) {
  std::array<std::string, N> parts;
  std::size_t part = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < N - 1) {
      ++part;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  return parts;
}

// Runs one input through `read` and the page writer; `zip_parts` builds the package from the
// texts of its `N` parts.
template <std::size_t N, typename ZipParts, typename Read>
void package_preview_one(const std::uint8_t* data, std::size_t size, ZipParts zip_parts,
                         Read read) {
  if (size == 0) {
    return;
  }
  const std::vector<std::uint8_t> package = (data[0] & 1) != 0
                                                ? std::vector<std::uint8_t>(data + 1, data + size)
                                                : zip_parts(split_parts<N>(data, size));
  const auto doc = read(std::span<const std::uint8_t>(package), render::RenderOptions{});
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
