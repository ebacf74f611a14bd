// libFuzzer target: Word 2007 packages through the .docx reader and the page writer.
#include "fuzz/docx_preview/docx_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::docx_preview_one(data, size);
  return 0;
}
