// The three base encodings of simple PDF fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vemra::pdf {

enum class BaseEncoding { WinAnsi, MacRoman, Standard };

// "WinAnsiEncoding", "MacRomanEncoding" or "StandardEncoding", exactly; none for any other name.
std::optional<BaseEncoding> encoding_from_name(std::string_view name);

std::optional<char32_t> base_encoding_char(BaseEncoding encoding, std::uint8_t byte);

} // namespace vemra::pdf
