// libFuzzer target: the WHATWG decoders and the plain-text decoding on arbitrary bytes.
#include <cstdlib>

#include "fuzz/text_decoding/text_decoding_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!vemra::fuzz::decode_every_way({data, size}))
    std::abort();
  return 0;
}
