// libFuzzer target: OpenDocument presentations through the OpenDocument reader and the page
// writer.
#include "fuzz/odp_preview/odp_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::odp_preview_one(data, size);
  return 0;
}
