// libFuzzer entry of the compound-file reader.
#include "fuzz/cfb/cfb_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::exercise_cfb(data, size);
  return 0;
}
