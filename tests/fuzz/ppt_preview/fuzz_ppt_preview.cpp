// libFuzzer target: PowerPoint 97-2003 files through their preview reader and the page writer.
#include "fuzz/ppt_preview/ppt_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::ppt_preview_one(data, size);
  return 0;
}
