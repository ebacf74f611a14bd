// Replays the seed corpus of the dispatch fuzz target (tests/fuzz/extract_dispatch/corpus), so
// that every input a fuzzer ever kept runs through sniffing, the readers and the finishing step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/extract_dispatch/extract_dispatch_body.h"

namespace vemra::extract {
namespace {

TEST(DispatchCorpus, EveryInputFinishesWellFormed) {
  const std::filesystem::path corpus =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/extract_dispatch/corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(fuzz::dispatch_and_finish(input)) << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0);
}

} // namespace
} // namespace vemra::extract
