// Replays the search-terms fuzz corpus: every saved search text keeps FTS5 and SQLite content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/search_terms/search_terms_check.h"

namespace vemra::index {
namespace {

TEST(SearchTermsCorpus, EverySavedTextIsAccepted) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz/search_terms/corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(test::check_search_text(text), "") << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0);
}

} // namespace
} // namespace vemra::index
