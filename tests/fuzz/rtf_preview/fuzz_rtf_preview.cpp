// libFuzzer target: RTF files through the RTF preview reader and the page writer.
#include "fuzz/rtf_preview/rtf_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::rtf_preview_one(data, size);
  return 0;
}
