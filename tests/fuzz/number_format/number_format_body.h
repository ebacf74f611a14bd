// The body of the number-format fuzz target, shared with the corpus replay of the normal suite:
// the first 8 bytes are the value's bits, the next byte the date system, the rest the code. The
// text must stay bounded by the code's length (nothing repeats without limit).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "render/sheets/format/number_format.h"

namespace vemra::fuzzing {

inline void number_format_one(const std::uint8_t* data, std::size_t size) {
  if (size < 9) {
    return;
  }
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  const bool date1904 = (data[8] & 1) != 0;
  const std::string_view code(reinterpret_cast<const char*>(data + 9), size - 9);
  const std::string text = render::format_number(value, code, date1904);
  // Every token writes at most a bounded text (a 400-digit double, a weekday name).
  if (text.size() > 64 * (code.size() + 8)) {
    std::abort();
  }
}

} // namespace vemra::fuzzing
