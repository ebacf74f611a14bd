// libFuzzer target: OpenDocument parts through the OpenDocument and Office Open XML text walks.
#include "fuzz/odf/odf_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::odf_one(data, size);
  return 0;
}
