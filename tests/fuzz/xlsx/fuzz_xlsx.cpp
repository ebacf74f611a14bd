// libFuzzer target: workbook, shared-string and worksheet XML through the XLSX workbook text.
#include "fuzz/xlsx/xlsx_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::xlsx_one(data, size);
  return 0;
}
