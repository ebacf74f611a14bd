// One fuzz input for the BIFF reader: the bytes of a "/Workbook" stream.
#pragma once

#include "extract/workbook_text.h"

namespace vemra::fuzzing {

inline void biff_one(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)extract::xls_stream_text(bytes);
  (void)extract::xls_stream_text(bytes, 8);
}

} // namespace vemra::fuzzing
