// Replays a fuzz target's seed corpus (tests/fuzz/<target>/corpus: the seeds and every input a
// fuzzer once failed on) through the normal suite, under its sanitizers: each file is handed to
// `run` as bytes, traced by its name. A missing or empty corpus fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::test {

// `run(bytes)` takes a std::span<const std::uint8_t>; text() views the same bytes as characters.
template <class Run> void replay_corpus(std::string_view target, Run&& run) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz" / target / "corpus";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    SCOPED_TRACE(std::string(target) + "/" + entry.path().filename().string());
    run(std::span<const std::uint8_t>(bytes));
    ++files;
  }
  EXPECT_GT(files, 0) << target;
}

// The corpus bytes as the text inputs of text targets see them.
inline std::string_view text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace vemra::test
