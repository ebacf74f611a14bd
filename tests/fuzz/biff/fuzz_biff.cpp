// libFuzzer target: workbook streams through the BIFF globals, sheets and workbook text.
#include "fuzz/biff/biff_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::biff_one(data, size);
  return 0;
}
