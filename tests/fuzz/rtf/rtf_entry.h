// One fuzz input for the RTF reader, shared by the fuzz target and the corpus replay test.
#pragma once

#include "extract/rtf_text.h"

namespace vemra::fuzzing {

inline void rtf_one(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)extract::rtf_to_text(bytes);
  (void)extract::rtf_to_text(bytes, 16);
}

} // namespace vemra::fuzzing
