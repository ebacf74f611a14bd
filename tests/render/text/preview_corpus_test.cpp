// Replays the seed corpora of the RTF and Word for Windows 2 preview fuzz targets (each finding
// of the fuzzers is kept there) through the same bodies, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/rtf_preview/rtf_preview_body.h"
#include "fuzz/word2_preview/word2_preview_body.h"

namespace {

template <class Body> void replay(const char* folder, Body body) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_SOURCE_DIR) / folder;
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    body(bytes.data(), bytes.size());
    ++files;
  }
  EXPECT_GT(files, 0u);
}

TEST(RtfPreviewCorpus, Replay) {
  replay("tests/fuzz/rtf_preview/corpus", vemra::fuzzing::rtf_preview_one);
}

TEST(Word2PreviewCorpus, Replay) {
  replay("tests/fuzz/word2_preview/corpus", vemra::fuzzing::word2_preview_one);
}

} // namespace
