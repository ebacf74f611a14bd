// libFuzzer target: OpenDocument packages through the OpenDocument reader and the page writer.
#include "fuzz/odt_preview/odt_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::odt_preview_one(data, size);
  return 0;
}
