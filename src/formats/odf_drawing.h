// The OpenDocument drawing elements a text may anchor, by local name: the preview draws them as
// boxes of their own, and neither side takes their titles and descriptions as the document's text.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace vemra::formats {

// Every drawing shape besides draw:frame (dr3d:scene included).
inline constexpr std::array<std::string_view, 16> kOdfDrawingShapes = {
    "rect",           "line",        "polyline", "polygon", "regular-polygon", "path",    "circle",
    "ellipse",        "g",           "caption",  "measure", "connector",       "control", "scene",
    "page-thumbnail", "custom-shape"};

// The letters the shapes' names begin with: readers ask about every element, and one look at the
// first letter rules out nearly all that are no shape.
inline constexpr std::array<bool, 256> kOdfDrawingShapeInitials = [] {
  std::array<bool, 256> initials{};
  for (std::string_view shape : kOdfDrawingShapes)
    initials[static_cast<unsigned char>(shape.front())] = true;
  return initials;
}();

inline bool is_odf_drawing_shape(std::string_view local) {
  return !local.empty() && kOdfDrawingShapeInitials[static_cast<unsigned char>(local.front())] &&
         std::ranges::find(kOdfDrawingShapes, local) != kOdfDrawingShapes.end();
}

} // namespace vemra::formats
