// Replays the seed corpus of the tokenizer fuzz target (and every finding added to it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/https_server.h"
#include "fuzz/tokenizer/exercise.h"

namespace vemra::analysis {
namespace {

TEST(TokenizerCorpus, EveryInputIsReadOrRefusedCleanly) {
  auto tiny = Tokenizer::from_file(test::analysis_fixture("tokenizer.json"));
  ASSERT_TRUE(tiny.has_value());
  const std::filesystem::path corpus =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/tokenizer/corpus";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    test::exercise_tokenizer(bytes.str(), &*tiny);
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace vemra::analysis
