// libFuzzer target: a whole PDF file through the object reader, pages, fonts and layout.
#include "fuzz/pdf_file/pdf_file_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::pdf::fuzzing::run_file_input(data, size);
  return 0;
}
