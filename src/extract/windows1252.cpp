// One table of 256 characters, built from the windows-1252 decoder on first use.
#include "extract/windows1252.h"

#include <array>
#include <string>

#include "formats/text_decoding.h"

namespace vemra::extract {

namespace {

char32_t first_char(const std::string& utf8) {
  // A byte the decoder yields nothing for still gets a table entry, U+FFFD.
  if (utf8.empty())
    return U'\uFFFD';
  auto b0 = static_cast<unsigned char>(utf8[0]);
  if (b0 < 0x80)
    return b0;
  std::size_t length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // The shift leaves only the lead byte's payload bits: for E2 82 AC, length 3 gives mask 0x0F and
  // c = 2, then 0x82, then 0x20AC.
  char32_t c = b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length && k < utf8.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
  }
  return c;
}

std::array<char32_t, 256> build_table() {
  std::array<char32_t, 256> table{};
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    std::uint8_t byte = static_cast<std::uint8_t>(b);
    table[b] = first_char(formats::decode(formats::Encoding::Windows1252, {&byte, 1}));
  }
  return table;
}

} // namespace

char32_t windows1252_char(std::uint8_t byte) {
  // Initialisation of a function-local static runs once even when several threads arrive together;
  // later calls only index the table.
  static const std::array<char32_t, 256> table = build_table();
  return table[byte];
}

} // namespace vemra::extract
