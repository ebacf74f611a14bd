// A colour as three bytes, red, green and blue: what package parts, themes and the rendered
// document model carry.
#pragma once

#include <cstdint>

namespace vemra::formats {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

} // namespace vemra::formats
