// The characters of single windows-1252 bytes, taken once from the shared decoder, for the Word
// readers that map their 8-bit text byte by byte.
#pragma once

#include <cstdint>

namespace vemra::extract {

char32_t windows1252_char(std::uint8_t byte);

} // namespace vemra::extract
