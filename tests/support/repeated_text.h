// Long texts for tests of bounds: `n` copies of a piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemra::test {

inline std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i)
    out += piece;
  return out;
}

} // namespace vemra::test
