// Reads a committed fixture of tests/fixtures/ whole.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vemra::testing {

inline std::vector<std::uint8_t> read_fixture(const std::string& relative) {
  std::ifstream in(std::string(VEMRA_FIXTURES_DIR) + "/" + relative, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

} // namespace vemra::testing
