// libFuzzer target: Word 97 streams through the Word 97-2003 and Word 6/95 text reader.
#include "fuzz/word97/word97_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::word97_one(data, size);
  return 0;
}
