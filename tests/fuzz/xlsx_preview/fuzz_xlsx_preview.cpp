// libFuzzer target: Excel 2007 workbooks through the .xlsx reader and the page writer.
#include "fuzz/xlsx_preview/xlsx_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::xlsx_preview_one(data, size);
  return 0;
}
