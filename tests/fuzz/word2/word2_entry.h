// One fuzz input for the Word for Windows 2 reader.
#pragma once

#include "extract/word2_text.h"

namespace vemra::fuzzing {

inline void word2_one(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)extract::read_word2(bytes);
  (void)extract::read_word2(bytes, 8);
}

} // namespace vemra::fuzzing
