// libFuzzer target: Word for Windows 2 files through their preview reader and the page writer.
#include "fuzz/word2_preview/word2_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::word2_preview_one(data, size);
  return 0;
}
