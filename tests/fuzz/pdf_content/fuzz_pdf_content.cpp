// libFuzzer target: the content-stream tokenizer, interpreter and layout fed page content directly.
#include "fuzz/pdf_content/pdf_content_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::pdf::fuzzing::run_content_input(data, size);
  return 0;
}
