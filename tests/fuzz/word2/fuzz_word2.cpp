// libFuzzer target: file bytes through the Word for Windows 2 reader.
#include "fuzz/word2/word2_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::word2_one(data, size);
  return 0;
}
