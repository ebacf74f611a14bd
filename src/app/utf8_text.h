// Checking and repairing UTF-8: the JSON writer refuses text that is not UTF-8, and decoded
// scheme paths turn every invalid sequence into U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemra::app {

// The length of the well-formed UTF-8 sequence starting at `i` (1 to 4), or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// The bytes as UTF-8 with each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

} // namespace vemra::app
