// The UTF-16 text of compound files and property sets (an odd last byte is dropped there, unlike
// the WHATWG decoders of text_decoding.h), and the trimming of Unicode white space that titles
// need. They never fail: what is not well formed becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/byte_reader.h"

namespace vemra::formats {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// True when c is a Unicode scalar value (at most U+10FFFF and not a surrogate).
constexpr bool is_scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Appends c as UTF-8; a value that is not a scalar value is appended as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// UTF-16 little-endian bytes as UTF-8: an odd last byte is dropped, each unpaired surrogate
// becomes U+FFFD, nothing else changes (NULs are kept).
std::string utf16le_to_utf8(Bytes bytes);
// The same for code units already in memory.
std::string utf16_to_utf8(std::u16string_view units);

// True when the bytes are well-formed UTF-8 (no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(Bytes bytes);

// True for the characters of Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space characters at either end (UTF-8 in, a view of it out).
std::string_view trim_white_space(std::string_view text);

} // namespace vemra::formats
