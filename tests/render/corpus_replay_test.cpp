// Replays the fuzz targets' seed corpora (each finding of a fuzzer is kept there) through the
// same code the targets run, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cfb/cfb_body.h"
#include "fuzz/xml/xml_body.h"
#include "fuzz/zip/zip_body.h"

namespace {

void replay(const std::string& target,
            const std::function<void(const std::uint8_t*, std::size_t)>& run) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz" / target / "corpus";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    run(bytes.data(), bytes.size());
    ++files;
  }
  EXPECT_GT(files, 0u);
}

TEST(CorpusReplay, CompoundFiles) {
  replay("cfb", vemra::fuzz::exercise_cfb);
}

} // namespace
