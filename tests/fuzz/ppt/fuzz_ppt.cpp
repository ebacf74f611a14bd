// libFuzzer target: PowerPoint document streams through the record walk of the text reader.
#include "fuzz/ppt/ppt_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::ppt_one(data, size);
  return 0;
}
