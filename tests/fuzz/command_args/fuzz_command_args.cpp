// Command arguments as a page could send them. Nothing may crash, hang or grow without bound; a
// refusal is a fine answer.
#include <cstddef>
#include <cstdint>

#include "fuzz/command_args/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::test::exercise_command_args(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
