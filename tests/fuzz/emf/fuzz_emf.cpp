// libFuzzer target: EMF bytes through the EMF converter; every output must be well-formed SVG.
#include "fuzz/emf/emf_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vemra::fuzzing::emf_one(data, size);
  return 0;
}
