// libFuzzer entry of the XML pull tokenizer and the package-part helpers.
#include "fuzz/xml/xml_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::exercise_xml(data, size);
  return 0;
}
