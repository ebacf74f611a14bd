// Replays the seed corpus of the text-decoding fuzz target (tests/fuzz/text_decoding/corpus),
// so that every input a fuzzer ever kept is decoded by the normal suite too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/text_decoding/text_decoding_body.h"

namespace vemra::formats {
namespace {

TEST(TextDecodingCorpus, EveryInputDecodesToWellFormedText) {
  const std::filesystem::path corpus =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/text_decoding/corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(fuzz::decode_every_way(input)) << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0);
}

} // namespace
} // namespace vemra::formats
