// libFuzzer target: RTF bytes through the RTF text reader.
#include "fuzz/rtf/rtf_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::rtf_one(data, size);
  return 0;
}
