// Replays the seed corpus of the number-format fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/number_format/number_format_body.h"

namespace {

TEST(NumberFormatCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/number_format/corpus";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    vemra::fuzzing::number_format_one(bytes.data(), bytes.size());
    ++files;
  }
  EXPECT_GT(files, 0u);
}

} // namespace
