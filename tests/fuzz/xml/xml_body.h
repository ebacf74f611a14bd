// What the XML fuzz target does with one input; the render suite replays the seed corpus through
// the same function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemra::fuzz {
void exercise_xml(const std::uint8_t* data, std::size_t size);
}
