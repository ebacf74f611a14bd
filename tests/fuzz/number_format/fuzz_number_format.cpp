// libFuzzer target: number-format codes and values through format_number.
#include "fuzz/number_format/number_format_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::number_format_one(data, size);
  return 0;
}
