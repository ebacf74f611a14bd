// Replays the seed corpus of the command-arguments fuzz target (and every finding added to it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/command_args/exercise.h"

namespace vemra::app {
namespace {

TEST(CommandArgsCorpus, EveryInputIsReadOrRefusedCleanly) {
  const std::filesystem::path corpus =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/command_args/corpus";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    test::exercise_command_args(bytes.str());
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace vemra::app
