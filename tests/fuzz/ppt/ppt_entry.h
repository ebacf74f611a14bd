// One fuzz input for the PowerPoint reader: the bytes of a "/PowerPoint Document" stream.
#pragma once

#include "extract/ppt_text.h"

namespace vemra::fuzzing {

inline void ppt_one(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)extract::ppt_stream_text(bytes);
  (void)extract::ppt_stream_text(bytes, 8);
}

} // namespace vemra::fuzzing
