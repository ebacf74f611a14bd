// Text as PDF files carry it: PDF text strings (titles, ActualText) turned into UTF-8. The
// UTF-8 and UTF-16 rules themselves are base/utf8.h's.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vemra::pdf {

// A PDF text string: UTF-16BE after a FE FF mark, otherwise one character per byte.
std::string decode_text_string(std::string_view bytes);

// Big-endian byte pairs to UTF-8 (a trailing odd byte is dropped).
inline std::string decode_utf16be(std::string_view bytes) {
  return utf16be_to_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

} // namespace vemra::pdf
