// Text as PDF files carry it, turned into UTF-8: PDF text strings (titles, ActualText), UTF-16BE
// destinations of ToUnicode maps and keyword bytes, plus the white-space trim every caller uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemra::pdf {

// A PDF text string: UTF-16BE after a FE FF mark, otherwise one character per byte.
std::string decode_text_string(std::string_view bytes);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD, and the unit after a lone
// high surrogate is decoded on its own.
void append_utf16(std::string& out, const std::uint16_t* units, std::size_t count);

// Big-endian byte pairs to UTF-8 (a trailing odd byte is dropped).
std::string decode_utf16be(std::string_view bytes);

// Bytes to UTF-8 with each maximal invalid sequence replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Appends one Unicode scalar value as UTF-8.
void append_code_point(std::string& out, std::uint32_t cp);

// Removes characters with the Unicode White_Space property from the ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

} // namespace vemra::pdf
