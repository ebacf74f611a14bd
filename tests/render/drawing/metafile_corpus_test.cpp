// Replays the EMF and WMF fuzz targets' seed corpora (each finding of a fuzzer is kept there)
// through the same code the targets run, under the sanitizers of the normal suite: every output
// must be a well-formed SVG document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/emf/emf_entry.h"
#include "fuzz/wmf/wmf_entry.h"

namespace {

// Runs every corpus file; returns how many gave a picture.
template <class Run> std::size_t replay(const std::string& target, Run run) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz" / target / "corpus";
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t files = 0, pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    if (run(bytes.data(), bytes.size()))
      ++pictures;
    ++files;
  }
  EXPECT_GT(files, 0u);
  return pictures;
}

TEST(MetafileCorpusReplay, Emf) {
  EXPECT_GT(replay("emf", vemra::fuzzing::emf_one), 0u);
}

TEST(MetafileCorpusReplay, Wmf) {
  EXPECT_GT(replay("wmf", vemra::fuzzing::wmf_one), 0u);
}

} // namespace
