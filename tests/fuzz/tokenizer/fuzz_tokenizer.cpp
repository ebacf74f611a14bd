// Word lists and texts as a damaged or hostile file could hold them.
#include <cstddef>
#include <cstdint>

#include "fuzz/tokenizer/exercise.h"

namespace {

// The committed tiny word list, beside the seed corpus; absent, only the input's own is used.
const vemra::analysis::Tokenizer* tiny_tokenizer() {
  static std::optional<vemra::analysis::Tokenizer> tiny = [] {
    auto t = vemra::analysis::Tokenizer::from_file(VEMRA_SOURCE_DIR
                                                   "/tests/fixtures/analysis/tokenizer.json");
    return t ? std::optional<vemra::analysis::Tokenizer>(std::move(*t)) : std::nullopt;
  }();
  return tiny ? &*tiny : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::test::exercise_tokenizer(std::string_view(reinterpret_cast<const char*>(data), size),
                                  tiny_tokenizer());
  return 0;
}
