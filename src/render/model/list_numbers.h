// The text of a list or page counter in a list-number format code, as the Word binary format's
// list levels and the sections' page-number formats give the code. Every code has a text.
#pragma once

#include <cstdint>
#include <string>

namespace vemra::render {

// Format codes with a text of their own; every other code writes plain decimal.
inline constexpr std::uint8_t kUpperRoman = 1;
inline constexpr std::uint8_t kLowerRoman = 2;
inline constexpr std::uint8_t kUpperLetter = 3;
inline constexpr std::uint8_t kLowerLetter = 4;
inline constexpr std::uint8_t kOrdinal = 5;
inline constexpr std::uint8_t kTwoDigits = 22;

std::string format_list_number(std::uint32_t value, std::uint8_t code);
// Upper-case roman numerals, greedy; at most 41 characters (0 gives an empty text).
std::string to_roman(std::int64_t value);

} // namespace vemra::render
