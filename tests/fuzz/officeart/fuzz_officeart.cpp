// libFuzzer target: bytes through the OfficeArt layer as a drawing group, a blip, a picture
// descriptor stream and a shape-anchor table; every picture must be one the page can embed.
#include "fuzz/officeart/officeart_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vemra::fuzzing::officeart_one(data, size);
  return 0;
}
