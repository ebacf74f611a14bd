// One fuzz input for the EMF converter, shared by the fuzz target and the corpus replay: the
// input converts (or gives nothing) and any output is a well-formed SVG document.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "render/drawing/metafile.h"
#include "render/drawing/svg_check.h"

namespace vemra::fuzzing {

// The output of one input, or nothing; aborts when the output is not well-formed.
inline std::optional<std::string> emf_one(const std::uint8_t* data, std::size_t size) {
  auto svg = render::emf_to_svg(formats::Bytes(data, size));
  if (svg) {
    const std::string fault = test::svg_fault(*svg);
    if (!fault.empty()) {
      std::fprintf(stderr, "EMF output is not well-formed: %s\n", fault.c_str());
      std::abort();
    }
  }
  return svg;
}

} // namespace vemra::fuzzing
