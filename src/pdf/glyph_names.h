// Glyph names (as in an encoding's Differences array) to the characters they stand for.
#pragma once

#include <optional>
#include <string_view>

namespace vemra::pdf {

// uniXXXX and uXXXX[XX] forms, single ASCII letters and a table of 182 common names; a suffix
// after the first full stop (.sc, .alt) is ignored.
std::optional<char32_t> glyph_name_to_char(std::string_view name);

} // namespace vemra::pdf
