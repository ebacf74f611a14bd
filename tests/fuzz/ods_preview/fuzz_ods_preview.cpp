// libFuzzer target: OpenDocument spreadsheets through the OpenDocument reader's table walker and
// the page writer.
#include "fuzz/ods_preview/ods_preview_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzzing::ods_preview_one(data, size);
  return 0;
}
