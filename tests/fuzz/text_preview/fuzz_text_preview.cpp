// libFuzzer target: plain-text and Markdown files through the text reader and the page writer.
#include "fuzz/text_preview/text_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::text_preview_one(data, size);
  return 0;
}
