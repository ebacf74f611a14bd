// libFuzzer target: Excel 97-2003 workbooks through their preview reader and the page writer.
#include "fuzz/xls_preview/xls_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::xls_preview_one(data, size);
  return 0;
}
