// libFuzzer target: Word 97-2003 and Word 6/95 files through their preview reader and the page
// writer.
#include "fuzz/doc_preview/doc_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::doc_preview_one(data, size);
  return 0;
}
