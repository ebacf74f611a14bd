// libFuzzer target: WMF bytes through the WMF converter; every output must be well-formed SVG.
#include "fuzz/wmf/wmf_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vemra::fuzzing::wmf_one(data, size);
  return 0;
}
