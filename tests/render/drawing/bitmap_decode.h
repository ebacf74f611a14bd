// Decodes the base64 of a data URI in the tests, independently of the encoder under test.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vemra::test {

inline std::vector<std::uint8_t> decode_base64(std::string_view text) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=')
      break;
    const std::size_t v = kAlphabet.find(c);
    if (v == std::string_view::npos)
      return {};
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

} // namespace vemra::test
