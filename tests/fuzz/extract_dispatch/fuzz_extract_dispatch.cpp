// libFuzzer target: format sniffing, the dispatch to the readers and the finishing step on
// arbitrary bytes (no file is read).
#include <cstdlib>

#include "fuzz/extract_dispatch/extract_dispatch_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!vemra::fuzz::dispatch_and_finish({data, size}))
    std::abort();
  return 0;
}
