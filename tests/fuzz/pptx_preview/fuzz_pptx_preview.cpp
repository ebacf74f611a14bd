// libFuzzer target: PowerPoint 2007 packages through the .pptx reader and the page writer.
#include "fuzz/pptx_preview/pptx_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::pptx_preview_one(data, size);
  return 0;
}
