// What the ZIP fuzz target does with one input; the render suite replays the seed corpus through
// the same function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemra::fuzz {
void exercise_zip(const std::uint8_t* data, std::size_t size);
}
