// libFuzzer entry of the ZIP adapter.
#include "fuzz/zip/zip_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::exercise_zip(data, size);
  return 0;
}
